// Screenshots of every page in every shipped language, to be looked at: with
// QUILLON_SCREENSHOT_DIR set, each page of the main window goes to <dir>/<section>-<page>.png
// (tools/docs/language_screens.sh).  Without it the test has nothing to do.
#include "app/form_main.h"
#include "i18n/language_keys.h"
#include "tests/app/form_test_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/sim_harness.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

using namespace formtest;

TEST(LanguageScreens, EveryPageInEveryLanguage) {
    const char* out = std::getenv("QUILLON_SCREENSHOT_DIR");
    if (out == nullptr)
        GTEST_SKIP() << "QUILLON_SCREENSHOT_DIR not set";
    QDir().mkpath(QString::fromLocal8Bit(out));
    ScratchDir scratch;
    quillon::test::ScopedSimEnvironment env((scratch.Path() / "dev").string(),
                                            (scratch.Path() / "sys").string());
    RecordingMessageBox messages;
    const char* pages[] = {"upgrade", "print", "dtc", "manual", "local"};
    for (int language = 1; language <= 12; ++language) {
        const std::string section = kLanguages[static_cast<std::size_t>(language - 1)].section;
        std::ofstream((scratch.Path() / "lang.ini").string(), std::ios::binary)
            << ShippedLangIni(language);
        FormMainOptions options = TestFormOptions(scratch, &messages);
        options.DataDir = QUILLON_SOURCE_DIR "/content/";
        TFormMain form(options);
        form.show();
        for (int page = 0; page < TFormMain::kPageCount; ++page) {
            form.SwitchTabImgBtn(page);
            const std::string file = std::string(out) + "/" + section + "-" + pages[page] + ".png";
            EXPECT_TRUE(form.grab().save(QString::fromStdString(file))) << file;
        }
    }
}

} // namespace
