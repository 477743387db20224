#include "content/ui/dtc_page.h"

#include "content/dtc_database.h"
#include "content/dtc_search.h"
#include "content/ui/dtc_list_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QShortcut>

DtcPage::DtcPage(TDtcListView* list, QLineEdit* search, QLabel* answer, IMessageBox* messageBox,
                 std::string executableDir, QObject* parent)
    : QObject(parent), list_(list), search_(search), answer_(answer), messageBox_(messageBox),
      executableDir_(std::move(executableDir)) {
    connect(search_, &QLineEdit::textChanged, this, &DtcPage::EditSearchChange);
    connect(search_, &QLineEdit::returnPressed, this, &DtcPage::NextMatch);
    // F3 wherever the page's focus is: in the search box or in the list.
    for (QWidget* widget : {static_cast<QWidget*>(search_), static_cast<QWidget*>(list_)}) {
        auto* next = new QShortcut(QKeySequence(Qt::Key_F3), widget);
        next->setContext(Qt::WidgetShortcut);
        connect(next, &QShortcut::activated, this, &DtcPage::NextMatch);
    }
    answer_->setWordWrap(true);
    answer_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    answer_->setTextFormat(Qt::PlainText);
    QFont font = answer_->font();
    font.setPixelSize(13);
    answer_->setFont(font);
    answer_->setStyleSheet(QStringLiteral("QLabel { color: rgb(228, 255, 0); }"));
}

void DtcPage::LoadDtcList() {
    list_->SetUpLook();
    connect(list_, &TDtcListView::DoubleClicked, this, &DtcPage::DTCLookupListDblClick,
            Qt::UniqueConnection);
    DtcDatabase database = LoadDtcDatabase(executableDir_);
    databasePath_ = database.Path;
    list_->SetEntries(std::move(database.Entries));
}

void DtcPage::SetTexts(DtcTexts texts) {
    texts_ = std::move(texts);
    ShowAnswer();
}

void DtcPage::EditSearchChange() {
    const std::u16string text = TrimSearchText(QLocale().toUpper(search_->text()).toStdU16String());
    lookup_ = LookUpDtc(list_->Entries(), search_->text().toStdU16String());
    current_ = 0;
    // Codes and parts of codes are found among the captions, as they always were; words are
    // looked for in the descriptions only when no caption holds the text.
    matches_ = FindAllContaining(list_->UpperCaptions(), text);
    if (!matches_.empty()) {
        if (lookup_.Type == DtcAnswer::Kind::Words)
            lookup_.Type = DtcAnswer::Kind::Nothing;
    } else if (lookup_.Type == DtcAnswer::Kind::Words) {
        matches_ = lookup_.Rows;
    }
    ShowAnswer();
    // No match leaves the selection as it was.
    if (!matches_.empty())
        ShowRow(matches_.front());
}

void DtcPage::NextMatch() {
    if (matches_.empty())
        return;
    current_ = (current_ + 1) % matches_.size();
    ShowRow(matches_[current_]);
    ShowAnswer();
}

void DtcPage::ShowRow(int row) {
    // Selecting first: making a row current scrolls just enough to show it, and the scroll
    // below is what places it.
    list_->SelectRow(row);
    list_->ScrollBy(list_->RowTop(row) - kFoundRowTop);
    list_->EnsureRowVisible(row);
}

void DtcPage::ShowAnswer() {
    answer_->setText(
        QString::fromStdU16String(DtcAnswerLine(lookup_, texts_, static_cast<int>(current_))));
}

void DtcPage::DTCLookupListDblClick() {
    const int row = list_->SelectedRow();
    if (row < 0)
        return;
    messageBox_->ShowTextMessage(list_->SubItem(row).toStdU16String());
}
