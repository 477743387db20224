#include "content/ui/manual_page.h"

#include "content/manual_library.h"

#include <QDesktopServices>
#include <QFile>
#include <QListWidget>
#include <QUrl>

#include <utility>

namespace {

void OpenWithDesktop(const std::string& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(path.c_str())));
}

} // namespace

ManualPage::ManualPage(QListWidget* list, std::string folder, Opener opener, QObject* parent)
    : ManualPage(ListMaker([list] { return list; }), std::move(folder), std::move(opener), parent) {
    List();
}

ManualPage::ManualPage(ListMaker makeList, std::string folder, Opener opener, QObject* parent)
    : QObject(parent), makeList_(std::move(makeList)), folder_(std::move(folder)),
      opener_(opener ? std::move(opener) : Opener(OpenWithDesktop)) {}

QListWidget* ManualPage::List() {
    if (list_ == nullptr && makeList_) {
        list_ = makeList_();
        makeList_ = nullptr;
        if (list_ != nullptr) {
            connect(list_, &QListWidget::itemDoubleClicked, this,
                    &ManualPage::ManualListBoxDblClick);
            ShowNames();
        }
    }
    return list_;
}

void ManualPage::LoadManualList() {
    names_ = ListManualFolder(folder_);
    if (list_ != nullptr)
        ShowNames();
}

void ManualPage::ShowNames() {
    list_->clear();
    for (const std::string& name : names_)
        list_->addItem(QFile::decodeName(name.c_str()));
}

void ManualPage::ManualListBoxDblClick() {
    if (list_ == nullptr)
        return;
    const int row = list_->currentRow();
    if (row < 0 || row >= static_cast<int>(names_.size()) || !list_->item(row)->isSelected())
        return;
    // The stored name, not the shown text: a name that is not valid in the locale's encoding
    // still opens.
    opener_(folder_ + names_[static_cast<std::size_t>(row)]);
}
