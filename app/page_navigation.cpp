// Ways to the pages: the third tab's caption, the keyboard shortcuts, and the menu of the top
// band (right click) with the pages that have no tab.  Every way goes through the page switch,
// so its rules hold for all of them.
#include "app/controls.h"
#include "app/form_main.h"
#include "app/qt_ports.h"
#include "core/text_fill.h"
#include "quillon_version.h"

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>

#include <utility>

namespace {

constexpr int kTopBand = 75; // the band that moves the window and carries the menu

struct PageShortcut {
    QKeyCombination keys;
    int page;
};

const PageShortcut kShortcuts[] = {
    {Qt::CTRL | Qt::Key_1, 0},
    {Qt::CTRL | Qt::Key_2, 1},
    {Qt::CTRL | Qt::Key_3, 2},
    {Qt::CTRL | Qt::Key_L, TFormMain::kPageLocalUpgrade},
    {QKeyCombination(Qt::Key_F1), TFormMain::kPageManual},
};

} // namespace

void TFormMain::CreateNavigation() {
    connect(Control<TClickLabel>("Label_DtcLookup"), &TClickLabel::clicked, this,
            [this] { SwitchTabImgBtn(2); });
    for (const PageShortcut& shortcut : kShortcuts) {
        auto* key = new QShortcut(QKeySequence(shortcut.keys), this);
        key->setObjectName(QStringLiteral("Shortcut_") + QKeySequence(shortcut.keys).toString());
        const int page = shortcut.page;
        connect(key, &QShortcut::activated, this, [this, page] {
            SwitchTabImgBtn(page);
            // The DTC page's keys lead straight to its search box.
            if (page == 2 && state_.CurrentTab == 2)
                Control("EditSearch")->setFocus(Qt::ShortcutFocusReason);
        });
    }
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &TFormMain::ShowPageMenu);
}

// The settings button's tooltip names the page keys with the pages' captions in the program's
// language, and the version.
void TFormMain::ShowShortcutsTip() {
    const UiTexts& texts = state_.Ui;
    const auto caption = [this](const char* label) { return Control<QLabel>(label)->text(); };
    QString tip = ToQString(texts.ButtonSettings) + QStringLiteral("\n\n");
    const std::pair<const char*, QString> lines[] = {
        {"Ctrl+1", caption("Label_InternetUpgrade")},
        {"Ctrl+2", caption("Label_Print")},
        {"Ctrl+3", caption("Label_DtcLookup")},
        {"Ctrl+L", ToQString(texts.LabelLocalUpgrade)},
        {"F1", ToQString(texts.LabelManual)},
    };
    for (const auto& [keys, page] : lines)
        tip += QLatin1String(keys) + QStringLiteral("  ") + page + QLatin1Char('\n');
    tip +=
        ToQString(FillArguments(texts.TipPageMenu, {texts.LabelLocalUpgrade, texts.LabelManual}));
    tip += QStringLiteral("\n\nQUILLON ") + QString::fromLatin1(kQuillonVersion);
    Control<QPushButton>("SpeedButtonSetting")->setToolTip(tip);
}

std::unique_ptr<QMenu> TFormMain::CreatePageMenu() {
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("PageMenu"));
    struct Entry {
        const std::u16string& text;
        int page;
        QKeyCombination keys;
    };
    for (const Entry& entry :
         {Entry{state_.Ui.LabelLocalUpgrade, kPageLocalUpgrade, Qt::CTRL | Qt::Key_L},
          Entry{state_.Ui.LabelManual, kPageManual, QKeyCombination(Qt::Key_F1)}}) {
        QAction* action = menu->addAction(QString::fromStdU16String(entry.text));
        // The shortcut is shown beside the entry; the window's own shortcut does the work.
        action->setShortcut(QKeySequence(entry.keys));
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setCheckable(true);
        action->setChecked(state_.CurrentTab == entry.page);
        // The page switch refuses while an operation runs; the menu says so beforehand.
        action->setEnabled(state_.BusyMode == 0 && state_.CurrentTab != entry.page);
        const int page = entry.page;
        connect(action, &QAction::triggered, this, [this, page] { SwitchTabImgBtn(page); });
    }
    return menu;
}

void TFormMain::ShowPageMenu(const QPoint& position) {
    if (position.y() >= kTopBand)
        return;
    const std::unique_ptr<QMenu> menu = CreatePageMenu();
    menu->exec(mapToGlobal(position));
}
