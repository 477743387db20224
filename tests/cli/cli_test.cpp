// The command line's own pieces: which port a name stands for, which language it speaks, how
// the report reaches a file or a terminal, and its texts in the shipped lang.ini.
#include "cli/capture_outputs.h"
#include "cli/cli_texts.h"
#include "cli/session.h"
#include "i18n/language_keys.h"
#include "platform/ini_file.h"
#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using quillon::test::ScopedEnv;

// Reads back everything the test wrote through the same handle. The rewind is needed because the
// write position sits at the end after the writer's output, and the loop stops as soon as fread
// returns 0.
std::string ReadAll(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[256];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, file))
        text.append(buffer, n);
    return text;
}

// Each case pairs a port name with the number expected back. COM names give their own number
// whatever the case, and COM0 and COM257 give 0. ttyACM names give their index plus one, so
// ttyACM3 gives 4, whether bare or as a path in the devices folder (even through a "/./" step).
// Other folders, ttyUSB, a missing or trailing non-digit and the empty name all give 0.
TEST(CliPortName, NamesTheNodeOfItsPortInTheDevicesFolderOnly) {
    const std::filesystem::path dev = std::filesystem::temp_directory_path() / "quillon-cli-dev";
    std::filesystem::create_directories(dev);
    // Points the devices folder at the scratch folder for this test only; the full-path cases are
    // built from the same path.
    ScopedEnv devDir("QUILLON_DEV_DIR", dev.string());
    const struct {
        std::string name;
        int com;
    } cases[] = {
        {"COM1", 1},
        {"com12", 12},
        {"COM0", 0},
        {"COM257", 0},
        {"ttyACM0", 1},
        {"ttyACM3", 4},
        {(dev / "ttyACM1").string(), 2},
        {dev.string() + "/./ttyACM1", 2},
        {"/elsewhere/ttyACM1", 0},
        {"ttyUSB0", 0},
        {"ttyACM", 0},
        {"ttyACM1x", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComNumberOfPortName(c.name), c.com) << c.name;
    std::filesystem::remove_all(dev);
}

TEST(CliLanguage, LocaleWhenLangIniHasItElseTheWindowsChoice) {
    IniFile ini;
    // The ini holds the sections en, jp and de, and [set] val=9 stands for the window's own
    // choice.
    ini.Load("[set]\r\nval=9\r\n[en]\r\n[jp]\r\n[de]\r\n");
    // Empty LC_ALL and LC_MESSAGES leave LANG alone to decide in the table below, so an empty
    // variable must count as unset.
    ScopedEnv all("LC_ALL", "");
    ScopedEnv messages("LC_MESSAGES", "");
    const struct {
        const char* lang;
        const char* requested;
        int number;
    } cases[] = {
        {"ja_JP.UTF-8", "", 3},    // the locale's language, in lang.ini
        {"fr_FR.UTF-8", "", 9},    // not in this lang.ini: the window's [set] val
        {"C", "", 9},              // no language at all
        {"ja_JP.UTF-8", "it", 12}, // --lang wins, section name
        {"C", "zh_CN", 1},         // ... or locale form
        {"C", "kr", 4},
    };
    for (const auto& c : cases) {
        ScopedEnv lang("LANG", c.lang);
        // ja_JP picks 3 because lang.ini has [jp]. The requested values "it", "zh_CN" and "kr"
        // still pick a number although this lang.ini has no such section.
        EXPECT_EQ(ChooseLanguage(ini, c.requested), c.number) << c.lang << " " << c.requested;
    }
    // LC_ALL before LC_MESSAGES before LANG.
    ScopedEnv lang("LANG", "en_US.UTF-8");
    ScopedEnv lcMessages("LC_MESSAGES", "ja_JP.UTF-8");
    EXPECT_EQ(ChooseLanguage(ini, ""), 3);
    ScopedEnv lcAll("LC_ALL", "de_AT.UTF-8@euro");
    // LC_ALL now overrides the LC_MESSAGES of the step before. The region, the encoding and the
    // @euro modifier do not keep de from being found.
    EXPECT_EQ(ChooseLanguage(ini, ""), 6);
}

TEST(CliReport, LineBreaksAsLfColoursOnATerminalAndNoControlCharacters) {
    for (const bool colours : {false, true}) {
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        ReportWriter writer(file, colours);
        // A CR at the end of an append must be held until the next append shows whether an LF
        // follows; otherwise the cut pair would give two line breaks.
        writer.AppendText(u"one\r", 0xEE00);
        writer.AppendText(u"\ntwo\rthree\n", 0xEE00); // a CR LF pair cut between two appends
        // ESC and BEL must each come out as the replacement character's three UTF-8 bytes, so
        // "[2Jred" is left as plain text and cannot act on a terminal.
        writer.AppendText(u"\u0645\u0642\u062F\u0627\u0631 \x1b[2Jred\u0007", 0x0000FF);
        EXPECT_EQ(writer.Finish(), 0);
        const std::string text = ReadAll(file);
        // A file from tmpfile is removed when it is closed.
        std::fclose(file);
        const std::string body = "one\ntwo\nthree\n\xD9\x85\xD9\x82\xD8\xAF\xD8\xA7\xD8\xB1 "
                                 "\xEF\xBF\xBD[2Jred\xEF\xBF\xBD";
        if (!colours) {
            EXPECT_EQ(text, body);
            continue;
        }
        // 0x00BBGGRR: green 238, then red; the terminal's own colour back at the end.
        EXPECT_EQ(text, "\x1b[38;2;0;238;0mone\ntwo\nthree\n\x1b[38;2;255;0;0m" +
                            body.substr(std::string("one\ntwo\nthree\n").size()) + "\x1b[0m");
    }
}

TEST(CliTexts, EveryLanguageOfTheShippedLangIniHasThemWithTheirPlaceholders) {
    // Read in binary so the file's bytes reach IniFile exactly as shipped.
    std::ifstream in(QUILLON_SOURCE_DIR "/i18n/lang.ini", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    IniFile ini;
    ini.Load(bytes.str());
    auto placeholders = [](std::u16string_view text) {
        std::string found;
        // Stopping at i + 1 < size means a '%' in the last position counts as no placeholder. The
        // sort lets a translation put %1 and %2 in another order.
        for (std::size_t i = 0; i + 1 < text.size(); ++i)
            if (text[i] == u'%' && text[i + 1] >= u'1' && text[i + 1] <= u'9')
                found += static_cast<char>(text[i + 1]);
        std::sort(found.begin(), found.end());
        return found;
    };
    for (const LanguageEntry& language : kLanguages) {
        int translated = 0;
        for (const CliTextKey& entry : kCliTextKeys) {
            const std::u16string text = ini.ReadString(language.section, entry.key, u"<absent>");
            ASSERT_NE(text, u"<absent>") << language.section << " lacks " << entry.key;
            EXPECT_EQ(placeholders(text), placeholders(entry.englishDefault))
                << language.section << " " << entry.key;
            if (std::string(language.section) == "en") {
                EXPECT_EQ(text, entry.englishDefault) << entry.key;
            }
            // A text counts as translated only if it differs from the English default.
            translated += text != entry.englishDefault;
        }
        if (std::string(language.section) != "en") {
            // Each non-English language must have more than 20 CLI texts that differ from English,
            // so a language copied wholesale from English fails.
            EXPECT_GT(translated, 20) << language.section;
        }
    }
}

} // namespace
