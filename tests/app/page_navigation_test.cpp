// The ways to the pages: the third tab and its caption, the shortcuts, the top band's menu, and
// the page switch's rules on all of them.
#include "app/form_look.h"
#include "app/form_main.h"
#include "app/local_upgrade_page.h"
#include "quillon_version.h"
#include "tests/app/form_test_support.h"
#include "tests/support/sim_harness.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace formtest;

class PageNavigationTest : public ::testing::Test {
protected:
    // The scratch folder exists before env_ is built from its dev and sys paths because members
    // are initialised in declaration order and scratch_ is declared first; reordering the fields
    // would hand env_ paths of a folder not yet made.
    PageNavigationTest()
        : env_((scratch_.Path() / "dev").string(), (scratch_.Path() / "sys").string()) {
        FormMainOptions options = TestFormOptions(scratch_, &messages_);
        options.DataDir = QUILLON_SOURCE_DIR "/content/"; // the shipped manual, to be seen
        form_ = std::make_unique<TFormMain>(std::move(options));
        form_->show();
        // The window is made active and waited on so that the key clicks sent by Press reach its
        // shortcuts; the constructor only records a failed wait and goes on.
        QApplication::setActiveWindow(form_.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    }

    // QTest::keyClick wants the key and its modifiers apart, so Ctrl+3 is split into Key_3 and
    // ControlModifier.
    void Press(QKeyCombination keys) {
        QTest::keyClick(form_.get(), keys.key(), keys.keyboardModifiers());
    }

    // Which polling timers run.
    std::string Timers() const {
        // Names of the running timers, joined by single spaces in the fixed order listed, or an
        // empty string when none runs; on the first tab that gives "TimerCheckInternet
        // TimerAnimator UartReadDebugTimer".
        std::string on;
        for (QTimer* t : {form_->TimerCheckInternet, form_->TimerAnimator,
                          form_->UartPrintReadTimer, form_->UartReadDebugTimer})
            if (t->isActive())
                on += (on.empty() ? "" : " ") + t->objectName().toStdString();
        return on;
    }

    ScratchDir scratch_;
    quillon::test::ScopedSimEnvironment env_;
    RecordingMessageBox messages_;
    std::unique_ptr<TFormMain> form_;
};

// Visits pages 2, 4, 3, 1, 4 and back to 0, so each shortcut is met at least once and the local
// page is reached from two different pages.
TEST_F(PageNavigationTest, ShortcutsReachEveryPageWithItsTimersAndLooks) {
    TFormMain& form = *form_;
    form.State().InternetConnected = true;
    struct Step {
        QKeyCombination keys;
        int page;
        std::array<std::string, 3> looks;
        std::string timers;
    };
    // Each step's looks are the three tab images: only the tab of the current page among 0 to 2
    // shows its "b" image, and the manual and local pages, which have no tab, leave all three at
    // "a".
    const Step steps[] = {
        {Qt::CTRL | Qt::Key_3, 2, {"png:mbutton_1a", "png:mbutton_2a", "png:mbutton_3b"}, ""},
        {Qt::CTRL | Qt::Key_L, 4, {"png:mbutton_1a", "png:mbutton_2a", "png:mbutton_3a"}, ""},
        {QKeyCombination(Qt::Key_F1),
         3,
         {"png:mbutton_1a", "png:mbutton_2a", "png:mbutton_3a"},
         ""},
        {Qt::CTRL | Qt::Key_2,
         1,
         {"png:mbutton_1a", "png:mbutton_2b", "png:mbutton_3a"},
         "UartPrintReadTimer"},
        {Qt::CTRL | Qt::Key_L, 4, {"png:mbutton_1a", "png:mbutton_2a", "png:mbutton_3a"}, ""},
        // Back to the first tab: its timers run again.
        {Qt::CTRL | Qt::Key_1,
         0,
         {"png:mbutton_1b", "png:mbutton_2a", "png:mbutton_3a"},
         "TimerCheckInternet TimerAnimator UartReadDebugTimer"},
    };
    for (const Step& step : steps) {
        // Failures carry the shortcut's text, such as "Ctrl+L", so a broken step can be told
        // apart.
        SCOPED_TRACE(QKeySequence(step.keys).toString().toStdString());
        Press(step.keys);
        EXPECT_EQ(form.State().CurrentTab, step.page);
        EXPECT_EQ(form.TabLooks(), step.looks);
        EXPECT_EQ(Timers(), step.timers);
        // One control that stands for each page.
        const char* pages[] = {"PanelGauge", "RichEdit", "DTCLookupList", "TabSheet_Manual",
                               "TabSheet_LocalUpgrade"};
        // Exactly the control standing for the reached page is shown; every other page's control
        // must be hidden.
        for (int page = 0; page < TFormMain::kPageCount; ++page)
            EXPECT_EQ(Shown(form.Control(pages[page])), page == step.page) << pages[page];
        // A look at each page as reached, under artifacts/pages/.
        QDir().mkpath(QStringLiteral(QUILLON_BINARY_DIR "/artifacts/pages"));
        form.grab().save(
            QStringLiteral(QUILLON_BINARY_DIR "/artifacts/pages/page%1.png").arg(step.page));
    }
}

// The caption beside the third tab switches pages just as the tab image does, and the current
// page's caption takes the window colour while the others take the scroll bar colour.
TEST_F(PageNavigationTest, ThirdTabAndItsCaptionSwitchLikeTheOthers) {
    TFormMain& form = *form_;
    QTest::mouseClick(form.Control("Label_DtcLookup"), Qt::LeftButton);
    EXPECT_EQ(form.State().CurrentTab, 2);
    EXPECT_TRUE(ShowsImage(form, "TabImgBtn2", "png:mbutton_3b"));
    EXPECT_EQ(FontColor(form.Control("Label_DtcLookup")), SystemWindowColor());
    EXPECT_EQ(FontColor(form.Control("Label_InternetUpgrade")), SystemScrollBarColor());
    EXPECT_TRUE(Shown(form.Control("DTCLookupList")));

    QTest::mouseClick(form.Control("TabImgBtn0"), Qt::LeftButton);
    EXPECT_EQ(form.State().CurrentTab, 0);
    EXPECT_EQ(FontColor(form.Control("Label_DtcLookup")), SystemScrollBarColor());
    QTest::mouseClick(form.Control("TabImgBtn2"), Qt::LeftButton);
    EXPECT_EQ(form.State().CurrentTab, 2);
}

// With BusyMode nonzero every route is refused: the four shortcuts, the caption click and the page
// menu, which stays on the first tab.
TEST_F(PageNavigationTest, NothingSwitchesWhileBusyOrWhileAToolTalksToTheScanTool) {
    TFormMain& form = *form_;
    form.State().BusyMode = 1;
    for (QKeyCombination keys : {Qt::CTRL | Qt::Key_2, Qt::CTRL | Qt::Key_3, Qt::CTRL | Qt::Key_L,
                                 QKeyCombination(Qt::Key_F1)})
        Press(keys);
    QTest::mouseClick(form.Control("Label_DtcLookup"), Qt::LeftButton);
    EXPECT_EQ(form.State().CurrentTab, 0);
    // The menu shows its entries greyed out.
    const auto menu = form.CreatePageMenu();
    for (QAction* action : menu->actions())
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    // Idle again so that the switch to the local page just below is allowed.
    form.State().BusyMode = 0;

    // Query Version holds the page while it waits for the (absent) ScanTool's answer.
    form.SwitchTabImgBtn(TFormMain::kPageLocalUpgrade);
    int tabDuringQuery = -1;
    // The message box is shown while the query is still running, so the switch tried here falls
    // inside the query and must leave the local page in place.
    messages_.onShow = [&](const std::u16string&) {
        form.SwitchTabImgBtn(1);
        tabDuringQuery = form.State().CurrentTab;
    };
    form.LocalUpgrade().Button_QueryVersionClick();
    EXPECT_EQ(messages_.shown, std::vector<std::u16string>{u"Fail to request device version!"});
    EXPECT_EQ(tabDuringQuery, TFormMain::kPageLocalUpgrade);
    // Cleared so the switch after the query is not attempted inside a later message.
    messages_.onShow = nullptr;
    form.SwitchTabImgBtn(1);
    EXPECT_EQ(form.State().CurrentTab, 1);
}

// The menu holds only the two pages without a tab, local upgrade first and then the manual, each
// with its shortcut.
TEST_F(PageNavigationTest, TopBandMenuOffersThePagesWithoutATab) {
    TFormMain& form = *form_;
    auto menu = form.CreatePageMenu();
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Local Upgrade");
    EXPECT_EQ(menu->actions()[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    EXPECT_EQ(menu->actions()[1]->text(), "Manual");
    EXPECT_EQ(menu->actions()[1]->shortcut(), QKeySequence(Qt::Key_F1));
    menu->actions()[1]->trigger();
    EXPECT_EQ(form.State().CurrentTab, TFormMain::kPageManual);
    // On its own page an entry is ticked and greyed out.
    menu = form.CreatePageMenu();
    EXPECT_TRUE(menu->actions()[1]->isChecked());
    EXPECT_FALSE(menu->actions()[1]->isEnabled());
    EXPECT_TRUE(menu->actions()[0]->isEnabled());

    // A right click on the top band opens it; lower down it does not.
    for (int y : {40, 74, 75, 300}) {
        QStringList entries;
        // The single shot runs inside the popup's own event loop, copies its entries and closes
        // it; when no popup opened, entries stay empty.
        QTimer::singleShot(50, [&entries] {
            if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : popup->actions())
                    entries << action->text();
                popup->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(500, y),
                                form.mapToGlobal(QPoint(500, y)));
        QApplication::sendEvent(&form, &event);
        // Gives the 50 ms shot time to fire even when no popup holds the event loop.
        QTest::qWait(100);
        EXPECT_EQ(entries, y < 75 ? QStringList({"Local Upgrade", "Manual"}) : QStringList()) << y;
    }
}

// The settings button's tooltip lists every shortcut and the pages without a tab, then ends with a
// blank line and the version.
TEST_F(PageNavigationTest, SettingsButtonNamesTheShortcutsAndTheVersion) {
    const QString tip = form_->Control<QPushButton>("SpeedButtonSetting")->toolTip();
    for (const char* part :
         {"Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+L", "F1", "Local Upgrade", "Manual"})
        EXPECT_TRUE(tip.contains(QLatin1String(part))) << part;
    EXPECT_TRUE(tip.endsWith(QStringLiteral("\n\nQUILLON ") + QLatin1String(kQuillonVersion)))
        << tip.toStdString();
    // The version string must start with a number, a dot and a number, such as "1.4".
    EXPECT_TRUE(QString::fromLatin1(kQuillonVersion).contains(QRegularExpression("^\\d+\\.\\d+")));
}

// The tooltip speaks the program's language: the shipped German texts.
TEST(PageNavigationTipTest, SettingsButtonTipInTheProgramsLanguage) {
    // Built outside the fixture so that lang.ini holds the shipped file with language 6 chosen
    // before the window reads it.
    ScratchDir scratch;
    quillon::test::ScopedSimEnvironment env((scratch.Path() / "dev").string(),
                                            (scratch.Path() / "sys").string());
    std::ofstream((scratch.Path() / "lang.ini").string(), std::ios::binary) << ShippedLangIni(6);
    TFormMain form(TestFormOptions(scratch));
    const QString tip = form.Control<QPushButton>("SpeedButtonSetting")->toolTip();
    for (const char* part :
         {"Spracheinstellungen\n\n", "Ctrl+3  Fehlercode-Suche\n", "Ctrl+L  Lokales Update\n",
          "Rechtsklick auf die Titelleiste: Lokales Update, Handbuch\n\n"})
        EXPECT_TRUE(tip.contains(QString::fromUtf8(part))) << part << "\n" << tip.toStdString();
    // No English text is left in the tooltip once another language is chosen.
    EXPECT_FALSE(tip.contains(QStringLiteral("Right click"))) << tip.toStdString();
}

} // namespace
