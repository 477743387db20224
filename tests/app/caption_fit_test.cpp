// The captions on the check button, the internet plate and the third tab stay on their plates
// in every shipped language and both connectivity states.  Each case also leaves a screenshot
// of the Internet Upgrade page under artifacts/ to be looked at.
#include "app/form_look.h"
#include "app/form_main.h"
#include "i18n/language_keys.h"
#include "tests/app/form_test_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/sim_harness.h"
#include "upgrade/internet_indicator.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

using namespace formtest;

// The text's rectangle lies inside `area` and its middle within 2 pixels of the area's middle
// line.
::testing::AssertionResult OnPlate(const QLabel* label, const QRect& area) {
    const QRect text = CaptionTextRect(label);
    // Compares sums of top and bottom, halving once: text rows 10 ... 29 (sum 39) against area
    // rows 0 ... 49 (sum 49) are 5 apart and fail.
    const int offCentre = std::abs((text.top() + text.bottom()) - (area.top() + area.bottom())) / 2;
    if (area.contains(text) && offCentre <= 2)
        return ::testing::AssertionSuccess();
    // The message names the label and its text, both rectangles and the font's pixel size, so a
    // failing language can be found from the log alone.
    return ::testing::AssertionFailure()
           << label->objectName().toStdString() << " \"" << label->text().toStdString()
           << "\" text at " << text.x() << "," << text.y() << " " << text.width() << "x"
           << text.height() << " outside " << area.x() << "," << area.y() << " " << area.width()
           << "x" << area.height() << " (" << QFontInfo(label->font()).pixelSize() << " px)";
}

QRect Area(const QWidget* plate, int left, int right) {
    const QRect g = plate->geometry();
    // `left` and `right` are inclusive offsets from the plate's left edge over its full height: a
    // plate at x = 100 with 49 ... 195 gives x 149 ... 295, 147 pixels wide.
    return QRect(g.left() + left, g.top(), right - left + 1, g.height());
}

TEST(CaptionFitTest, CaptionsStayOnTheirPlatesInEveryLanguage) {
    ScratchDir scratch;
    quillon::test::ScopedSimEnvironment env((scratch.Path() / "dev").string(),
                                            (scratch.Path() / "sys").string());
    const QString artifacts = QStringLiteral(QUILLON_BINARY_DIR "/artifacts/upgrade_page");
    QDir().mkpath(artifacts);
    RecordingMessageBox messages;
    // The ini is rewritten before each form is built; languages 1 to 12 index kLanguages from 0.
    for (int language = 1; language <= 12; ++language) {
        const std::string section = kLanguages[static_cast<std::size_t>(language - 1)].section;
        SCOPED_TRACE(section);
        const std::string ini = (scratch.Path() / "lang.ini").string();
        std::ofstream(ini, std::ios::binary) << ShippedLangIni(language);
        TFormMain form(TestFormOptions(scratch, &messages));
        form.show();
        // ASSERT ends the test, since every later check would measure the wrong language.
        ASSERT_EQ(form.State().LanguageNumber, language);

        EXPECT_TRUE(OnPlate(form.Control<QLabel>("Label_CheckUpdate"),
                            Area(form.Control("Button_InternetUpdate"), 49, 195)));
        // The three tab captions: one line each, on their tabs above the current tab's
        // underline, one size and one baseline.
        QRect first;
        // The first tab's text rectangle and pixel size become the reference for the other two.
        int pixels = 0;
        const char* tabs[][2] = {{"Label_InternetUpgrade", "TabImgBtn0"},
                                 {"Label_Print", "TabImgBtn1"},
                                 {"Label_DtcLookup", "TabImgBtn2"}};
        for (const auto& [caption, tab] : tabs) {
            auto* label = form.Control<QLabel>(caption);
            EXPECT_TRUE(OnPlate(label, Area(form.Control(tab), 84, 296)));
            const QRect text = CaptionTextRect(label);
            // No taller than one line of its font, so the caption did not wrap.
            EXPECT_LE(text.height(), QFontMetrics(label->font()).height()) << caption;
            // Bottom above the row 48 pixels below the tab's top, clear of the current tab's
            // underline.
            EXPECT_LT(text.bottom(), form.Control(tab)->geometry().top() + 48) << caption;
            if (first.isNull()) {
                first = text;
                pixels = QFontInfo(label->font()).pixelSize();
            }
            EXPECT_EQ(text.top(), first.top()) << caption;
            EXPECT_EQ(QFontInfo(label->font()).pixelSize(), pixels) << caption;
        }
        EXPECT_EQ(QFontInfo(form.Control("Label_Upgrade")->font()).pixelSize(), 24);
        // Both states on the same form; each leaves a screenshot named after the language section
        // and the state.
        for (bool online : {false, true}) {
            form.ShowInternetState(online);
            auto* state = form.Control<QLabel>("Label_InternetConnected");
            EXPECT_EQ(state->text().toStdU16String(),
                      online ? form.State().Texts.LabelInternetConnected
                             : form.State().Texts.LabelInternetDisconnected);
            EXPECT_TRUE(OnPlate(state, Area(form.Control("img_internet_status_text"), 10, 189)))
                << (online ? "online" : "offline");
            const QString name =
                QStringLiteral("%1/%2_%3.png")
                    .arg(artifacts, QString::fromStdString(section),
                         online ? QStringLiteral("online") : QStringLiteral("offline"));
            // The result of save is not checked, so a failed screenshot does not fail the test.
            form.grab().save(name);
        }
    }
}

TEST(CaptionFitTest, ALongerStateTextShrinksAndAShorterOneGetsItsSizeBack) {
    ScratchDir scratch;
    quillon::test::ScopedSimEnvironment env((scratch.Path() / "dev").string(),
                                            (scratch.Path() / "sys").string());
    const std::string ini = (scratch.Path() / "lang.ini").string();
    // A long disconnected text forces a smaller font; the short connected text must bring back 20
    // pixels.
    std::ofstream(ini, std::ios::binary)
        << "[set]\r\nval=2\r\n[en]\r\nLabelInternetDisconnected=No connection to the Internet\r\n"
           "LabelInternetConnected=Online\r\n";
    TFormMain form(TestFormOptions(scratch));
    auto* label = form.Control<QLabel>("Label_InternetConnected");
    const QRect area = Area(form.Control("img_internet_status_text"), 10, 189);
    EXPECT_TRUE(OnPlate(label, area));
    // The form starts with the disconnected text, which cannot fit at 20 pixels.
    EXPECT_LT(QFontInfo(label->font()).pixelSize(), 20);
    form.ShowInternetState(true);
    EXPECT_TRUE(OnPlate(label, area));
    EXPECT_EQ(QFontInfo(label->font()).pixelSize(), 20);

    // A text too long even for the smallest font ends in an ellipsis on the plate and keeps its
    // whole wording in the tooltip.
    const QString endless = QStringLiteral("Internet ").repeated(12);
    label->setText(endless);
    // Refits the changed text with the plate's geometry and the text area.
    FitCaptionOnPlate(label, form.Control("img_internet_status_text")->geometry(), area);
    EXPECT_TRUE(OnPlate(label, area));
    // U+2026 is the horizontal ellipsis.
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(label->toolTip(), endless);
}

// With QUILLON_ONLINE=1 the first check after start-up turns the indicator online.
TEST(CaptionFitTest, ForcedOnlineCheckTurnsTheIndicatorOn) {
    ScratchDir scratch;
    quillon::test::ScopedSimEnvironment env((scratch.Path() / "dev").string(),
                                            (scratch.Path() / "sys").string());
    // Set for this test only and restored when it ends.
    quillon::test::ScopedEnv online("QUILLON_ONLINE", std::string("1"));
    TFormMain form(TestFormOptions(scratch));
    form.show();
    // Offline before the first check, which is due after 1 second; after success the interval is
    // 15 seconds.
    EXPECT_FALSE(form.State().InternetConnected);
    EXPECT_EQ(form.TimerCheckInternet->interval(), 1000);
    // Runs the check directly instead of waiting for the timer.
    form.Indicator().TimerCheckInternetTimer();
    EXPECT_TRUE(form.State().InternetConnected);
    EXPECT_EQ(Text(form.Control("Label_InternetConnected")), "Internet Connected");
    EXPECT_EQ(form.TimerCheckInternet->interval(), 15000);
    EXPECT_TRUE(form.TimerAnimator->isActive());
    EXPECT_TRUE(ShowsImage(form, "img_internet_status_text", "png:internet_connected_text2"));
    // The animator's ticks alternate the icon, starting with the third frame.
    form.TimerAnimator->setInterval(1);
    QTest::qWait(50);
    form.TimerAnimator->stop();
    EXPECT_TRUE(ShowsImage(form, "img_internet_status_icon", "png:internet_connected_icon2") ||
                ShowsImage(form, "img_internet_status_icon", "png:internet_connected_icon3"));
}

} // namespace
