// Closing while an operation owns the port, and the window driven by the keyboard alone.
#include "app/controls.h"
#include "tests/app/form_main_fixture.h"
#include "tests/support/modal_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace formtest;

// While an operation owns the port, the close button, the window manager's close and Alt+F4
// ask first: declining leaves the operation alone, confirming takes the close-request path.
TEST_F(FormMainTest, ClosingDuringAnOperationAsksFirst) {
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "close anyway" : "keep working");
        int asked = 0;
        confirmClose_ = [&] {
            ++asked;
            return answer;
        };
        terminations_ = 0;
        auto form = MakeForm();
        form->State().BusyMode = 10;
        QTest::mouseClick(form->Control("SpeedButton4"), Qt::LeftButton);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(terminations_, 0); // never the immediate exit mid-operation
        EXPECT_EQ(form->State().CloseRequested, answer);
        EXPECT_TRUE(form->isVisible()); // the operation ends first either way
        if (!answer) {
            EXPECT_FALSE(form->close());
            EXPECT_EQ(asked, 2);
            EXPECT_FALSE(form->State().CloseRequested);
            continue;
        }
        // Asked once: the window closes by itself when the operation has ended.
        form->State().BusyMode = 0;
        QTest::qWait(200);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(asked, 1);
    }
}

// The real question speaks the program's language, and Escape keeps the operation going.
TEST_F(FormMainTest, TheCloseQuestionIsInTheProgramsLanguageAndEscapeKeepsWorking) {
    auto form = MakeForm("[set]\r\nval=6\r\n[de]\r\nButtonKeepWorking=Weiterarbeiten\r\n");
    form->State().BusyMode = 10;
    QStringList buttons;
    quillon::test::WhenModalDialogShows([&](QDialog* box) {
        for (auto* button : box->findChildren<QPushButton*>())
            buttons << button->text();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QTest::mouseClick(form->Control("SpeedButton4"), Qt::LeftButton);
    EXPECT_TRUE(buttons.contains(QStringLiteral("Weiterarbeiten")));
    EXPECT_FALSE(form->State().CloseRequested);
    EXPECT_EQ(terminations_, 0);
    EXPECT_TRUE(form->isVisible());
}

// The keyboard alone: Tab reaches the tabs first with a visible ring, Space presses, Ctrl+3
// leads to the search box, and a disabled picture button looks disabled.
TEST_F(FormMainTest, TheKeyboardReachesAndPressesTheSkinnedControls) {
    auto form = MakeForm();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto* firstTab = form->Control<TClickLabel>("TabImgBtn0");
    auto* printTab = form->Control<TClickLabel>("TabImgBtn1");
    EXPECT_FALSE(firstTab->ShowsFocusRing()); // not before the keyboard moves the focus
    for (int i = 0; i < 40 && QApplication::focusWidget() != printTab; ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(),
                        Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), printTab);
    EXPECT_TRUE(printTab->ShowsFocusRing());
    QTest::keyClick(printTab, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), firstTab); // the tabs come first
    EXPECT_TRUE(firstTab->ShowsFocusRing());
    QTest::keyClick(firstTab, Qt::Key_Tab);
    QTest::keyClick(printTab, Qt::Key_Space);
    EXPECT_EQ(form->State().CurrentTab, 1);
    QTest::keyClick(form.get(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(form->State().CurrentTab, 2);
    EXPECT_EQ(QApplication::focusWidget(), form->Control("EditSearch"));

    // Without a ScanTool Check Update is disabled, and its picture shows it.
    auto* check = form->Control<QWidget>("Button_InternetUpdate");
    ASSERT_FALSE(check->isEnabled());
    const QImage disabled = check->grab().toImage();
    check->setEnabled(true);
    EXPECT_NE(check->grab().toImage(), disabled);
}

} // namespace
