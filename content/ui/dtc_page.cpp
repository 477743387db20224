#include "content/ui/dtc_page.h"

#include "content/dtc_database.h"
#include "content/dtc_search.h"
#include "content/ui/dtc_list_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QShortcut>

namespace {

// F3 wherever the page's focus is: in the search box or in the list.
void AddNextMatchKey(QWidget* widget, DtcPage* page) {
    auto* next = new QShortcut(QKeySequence(Qt::Key_F3), widget);
    next->setContext(Qt::WidgetShortcut);
    QObject::connect(next, &QShortcut::activated, page, &DtcPage::NextMatch);
}

} // namespace

DtcPage::DtcPage(TDtcListView* list, QLineEdit* search, QLabel* answer, IMessageBox* messageBox,
                 std::string executableDir, QObject* parent)
    : DtcPage(std::function<TDtcListView*()>(), search, answer, messageBox,
              std::move(executableDir), parent) {
    list_ = list;
    SetUpList();
}

DtcPage::DtcPage(std::function<TDtcListView*()> makeList, QLineEdit* search, QLabel* answer,
                 IMessageBox* messageBox, std::string executableDir, QObject* parent)
    : QObject(parent), makeList_(std::move(makeList)), search_(search), answer_(answer),
      messageBox_(messageBox), executableDir_(std::move(executableDir)) {
    connect(search_, &QLineEdit::textChanged, this, &DtcPage::EditSearchChange);
    connect(search_, &QLineEdit::returnPressed, this, &DtcPage::NextMatch);
    AddNextMatchKey(search_, this);
    answer_->setWordWrap(true);
    answer_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    answer_->setTextFormat(Qt::PlainText);
    QFont font = answer_->font();
    font.setPixelSize(13);
    answer_->setFont(font);
    answer_->setStyleSheet(QStringLiteral("QLabel { color: rgb(228, 255, 0); }"));
}

void DtcPage::SetUpList() {
    AddNextMatchKey(list_, this);
    list_->SetUpLook();
    connect(list_, &TDtcListView::DoubleClicked, this, &DtcPage::DTCLookupListDblClick,
            Qt::UniqueConnection);
}

TDtcListView* DtcPage::List() {
    if (list_ == nullptr && makeList_) {
        list_ = makeList_();
        SetUpList();
        list_->SetEntries(std::move(pending_));
        pending_.clear();
    }
    return list_;
}

void DtcPage::LoadDtcList() {
    DtcDatabase database = LoadDtcDatabase(executableDir_);
    databasePath_ = database.Path;
    if (list_ != nullptr)
        list_->SetEntries(std::move(database.Entries));
    else
        pending_ = std::move(database.Entries);
}

void DtcPage::SetTexts(DtcTexts texts) {
    texts_ = std::move(texts);
    ShowAnswer();
}

void DtcPage::EditSearchChange() {
    const std::u16string text = TrimSearchText(QLocale().toUpper(search_->text()).toStdU16String());
    TDtcListView* list = List();
    DtcSearch found = SearchDtcList(list->Entries(), list->UpperCaptions(),
                                    search_->text().toStdU16String(), text);
    lookup_ = std::move(found.Answer);
    matches_ = std::move(found.Matches);
    current_ = 0;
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
    TDtcListView* list = List();
    list->SelectRow(row);
    list->ScrollBy(list->RowTop(row) - kFoundRowTop);
    list->EnsureRowVisible(row);
}

void DtcPage::ShowAnswer() {
    answer_->setText(
        QString::fromStdU16String(DtcAnswerLine(lookup_, texts_, static_cast<int>(current_))));
}

void DtcPage::DTCLookupListDblClick() {
    TDtcListView* list = List();
    const int row = list->SelectedRow();
    if (row < 0)
        return;
    messageBox_->ShowTextMessage(list->SubItem(row).toStdU16String());
}
