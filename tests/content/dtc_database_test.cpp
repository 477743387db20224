// Reading the trouble-code database: the file format, the encodings, where the file is found, and
// the database that ships with the program.
#include "content/dtc_code.h"
#include "content/dtc_database.h"
#include "platform/text_codec.h"
#include "tests/content/scoped_working_dir.h"
#include "tests/i18n/ini_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

std::string Utf8(const std::u16string& text) {
    return platform::Utf16ToUtf8(text);
}

// Converts parsed entries to UTF-8 pairs so the expected cases can be written as narrow literals.
Entries Parse(std::string_view bytes) {
    Entries entries;
    for (const DtcEntry& entry : ParseDtcDatabase(bytes))
        entries.emplace_back(Utf8(entry.Code), Utf8(entry.Description));
    return entries;
}

struct FormatCase {
    const char* name;
    std::string bytes;
    Entries expected;
};

TEST(DtcDatabaseFormat, ScansEntriesAsTheFileFormatSays) {
    const std::string longCode(130, 'C');
    const std::string longText = "D" + std::string(140, 'x');
    // A line ends at CR LF, a lone LF or a lone CR. Blank lines and white space before a code are
    // skipped. Any run of white space, vertical tab and form feed included, separates the code
    // from the description, while blanks inside or after the description stay. A line with only a
    // code takes the whole next line as its description, and a final code-only line is dropped. A
    // leading byte-order mark is skipped, and each field is cut to 127 bytes.
    const FormatCase cases[] = {
        {"CR LF", "P0100 Air flow\r\nP0101 Range\r\n", {{"P0100", "Air flow"}, {"P0101", "Range"}}},
        {"LF only", "P0100 Air flow\nP0101 Range\n", {{"P0100", "Air flow"}, {"P0101", "Range"}}},
        {"CR only", "P0100 Air flow\rP0101 Range\r", {{"P0100", "Air flow"}, {"P0101", "Range"}}},
        {"blank lines between and around",
         "\r\n\n  \r\nP0100 A\r\n\r\n\n\nP0101 B\n\n",
         {{"P0100", "A"}, {"P0101", "B"}}},
        {"any white space after the code",
         "P0100\t \v\fAir  flow\tcircuit\n",
         {{"P0100", "Air  flow\tcircuit"}}},
        {"leading white space before the code", " \t P0100 A\n", {{"P0100", "A"}}},
        {"trailing blanks stay",
         "P0100 Air flow  \nP0101 B \t\r\n",
         {{"P0100", "Air flow  "}, {"P0101", "B \t"}}},
        {"no line break at the end", "P0100 A\nP0101 B", {{"P0100", "A"}, {"P0101", "B"}}},
        {"code-only line takes the next line whole",
         "P0100\nP0101 Range\nP0102 Low\n",
         {{"P0100", "P0101 Range"}, {"P0102", "Low"}}},
        {"last code-only line ends the load", "P0100 A\nP0101\n", {{"P0100", "A"}}},
        {"last code-only line without line break", "P0100 A\nP0101", {{"P0100", "A"}}},
        {"empty file", "", {}},
        {"white space only", " \r\n\t\n", {}},
        {"byte-order mark skipped", "\xEF\xBB\xBFP0100 A\n", {{"P0100", "A"}}},
        {"127-byte fields",
         longCode + " " + longText + "\nP0101 B\n",
         {{std::string(127, 'C'), longText.substr(0, 127)}, {"P0101", "B"}}},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(Parse(c.bytes), c.expected) << c.name;
}

TEST(DtcDatabaseFormat, ReadsUtf8AndFallsBackToWindows1252LineByLine) {
    // UTF-8 lines and Windows-1252 lines in one file: each line keeps its own characters.
    const std::string bytes = "P0100 D\xC3\xA9"
                              "bit d'air\r\n" // UTF-8 é
                              "P0101 D\xE9"
                              "bit \x96 plage \x80\r\n"              // 1252 é, en dash, euro
                              "P0102 \xE2\x80\x93 tension basse\r\n" // UTF-8 en dash
                              "P\xD6"
                              "103 \xC4nderung\r\n"; // 1252 in the code
    // The last entry shows that parsing does not check the code's form, so a code with a non-ASCII
    // letter is still kept.
    const Entries expected = {{"P0100", "D\u00e9bit d'air"},
                              {"P0101", "D\u00e9bit \u2013 plage \u20ac"},
                              {"P0102", "\u2013 tension basse"},
                              {"P\u00d6"
                               "103",
                               "\u00c4nderung"}};
    EXPECT_EQ(Parse(bytes), expected);
}

TEST(DtcDatabaseFormat, CutsUtf8BeforeAWholeCharacter) {
    // 126 ASCII bytes, then a two-byte character across the 127-byte limit.
    const std::string text = "D" + std::string(125, 'x') +
                             "\xC3\xA9"
                             "tail";
    const Entries entries = Parse("P0100 " + text + "\n");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].second, text.substr(0, 126));
}

TEST(DtcDatabaseFormat, CaptionsCarryTheirPrefixes) {
    // The caption puts a space before the code, and the sub-item puts U+3000 before the
    // description.
    const DtcEntry entry{u"P0420", u"Catalyst"};
    EXPECT_EQ(DtcCaption(entry), u" P0420");
    EXPECT_EQ(DtcSubItem(entry), u"\u3000Catalyst");
}

// Creates the DtcLookup folder under dir before writing the file at kDtcDatabaseRelativePath
// there.
void PutDatabase(const fs::path& dir, const std::string& content) {
    fs::create_directories(dir / "DtcLookup");
    testutil::WriteFile(dir / kDtcDatabaseRelativePath, content);
}

TEST(DtcDatabaseLookup, WorkingFolderFirstThenBesideTheExecutable) {
    testutil::ScratchDir scratch;
    const fs::path work = scratch.path() / "work";
    const fs::path exe = scratch.path() / "exe";
    fs::create_directories(work);
    fs::create_directories(exe);
    // The trailing slash matters because the expected Path is this string with the relative path
    // appended.
    const std::string exeDir = exe.string() + "/";
    // The working folder is switched to work for the rest of the test, so the relative path is
    // looked up there first.
    testutil::ScopedWorkingDir inWork(work);

    // Neither folder has one: an empty list, no path.
    DtcDatabase none = LoadDtcDatabase(exeDir);
    EXPECT_TRUE(none.Path.empty());
    EXPECT_TRUE(none.Entries.empty());

    // Only beside the executable (a desktop start in the home folder).
    PutDatabase(exe, "P0100 Beside the executable\n");
    DtcDatabase beside = LoadDtcDatabase(exeDir);
    EXPECT_EQ(beside.Path, exeDir + kDtcDatabaseRelativePath);
    ASSERT_EQ(beside.Entries.size(), 1u);
    EXPECT_EQ(beside.Entries[0].Description, u"Beside the executable");

    // A folder in the working folder's place is no database: still the executable's.
    fs::create_directories(work / kDtcDatabaseRelativePath);
    EXPECT_EQ(LoadDtcDatabase(exeDir).Path, exeDir + kDtcDatabaseRelativePath);
    // Removed so the next step can place a file at the same path.
    fs::remove(work / kDtcDatabaseRelativePath);

    // Both: the working folder's wins, even when it holds no entry.
    PutDatabase(work, "");
    DtcDatabase working = LoadDtcDatabase(exeDir);
    // The working folder's database is reported by its relative path alone. The empty file still
    // wins, because existence, not content, decides the choice.
    EXPECT_EQ(working.Path, kDtcDatabaseRelativePath);
    EXPECT_TRUE(working.Entries.empty());
}

// The database that ships with the program.
class ShippedDatabase : public ::testing::Test {
protected:
    // The shipped file is read once for every test in the suite and freed after the last one.
    static void SetUpTestSuite() {
        content_ =
            new std::string(testutil::ReadFile(QUILLON_SOURCE_DIR "/content/DtcLookup/OBDII.txt"));
    }
    static void TearDownTestSuite() { delete content_; }
    static std::string* content_;
};
std::string* ShippedDatabase::content_ = nullptr;

TEST_F(ShippedDatabase, EveryLineIsOneWellFormedGenericCode) {
    const std::string& content = *content_;
    ASSERT_FALSE(content.empty());
    const std::vector<DtcEntry> entries = ParseDtcDatabase(content);
    std::vector<std::string> lines;
    // Every line must end with LF; a missing final break stops the test at once.
    for (std::size_t start = 0, end; start < content.size(); start = end + 1) {
        end = content.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "the last line has no line break";
        lines.push_back(content.substr(start, end - start));
    }
    // One entry per line means there are no blank lines, no code-only lines and no lone CR breaks
    // in the file.
    ASSERT_EQ(entries.size(), lines.size()) << "a line did not parse as an entry";

    const std::regex code("[PBCU][0-3][0-9A-F]{3}");
    std::set<std::string> seen;
    std::set<std::string> ranges;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string c = Utf8(entries[i].Code);
        const std::string d = Utf8(entries[i].Description);
        EXPECT_TRUE(std::regex_match(c, code)) << lines[i];
        const auto structure = ParseDtcCode(entries[i].Code);
        EXPECT_TRUE(structure && structure->Range == DtcRange::Generic)
            << "not generic: " << lines[i];
        EXPECT_TRUE(seen.insert(c).second) << "twice: " << c;
        // Plain text that reads back exactly as written.
        EXPECT_EQ(lines[i], c + " " + d);
        EXPECT_FALSE(d.empty());
        EXPECT_LE(d.size(), kDtcFieldMaxBytes) << c;
        // P0A and P3 codes are keyed by three characters, so the expected "P34" shows that every
        // P3 code lies in P34 and above. All other codes are keyed by their first two characters.
        const bool threeLetters = c.starts_with("P0A") || c.starts_with("P3");
        ranges.insert(c.substr(0, threeLetters ? 3 : 2));
    }
    // Exactly these generic ranges must appear, each at least once.
    EXPECT_EQ(ranges, (std::set<std::string>{"P0", "P0A", "P2", "P34", "B0", "C0", "U0", "U3"}));
}

TEST_F(ShippedDatabase, WellKnownCodesReadAsTheirMeaning) {
    std::map<std::u16string, std::u16string> byCode;
    for (DtcEntry& entry : ParseDtcDatabase(*content_))
        byCode[entry.Code] = entry.Description;
    // One code from each generated family and a few written out.
    const std::pair<const char16_t*, const char16_t*> known[] = {
        {u"P0101", u"Mass or volume air flow sensor A circuit range/performance"},
        // Invalid-data codes count in hexadecimal: the sunroof's lies at U0169 + 0x301.
        {u"U046A", u"Invalid data received from sunroof control module"},
        {u"U0480", u"Invalid data received from seat belt pretensioner module B"},
        {u"U3003", u"Battery voltage"},
        {u"B0051", u"First row center seat belt sensor"},
        {u"P0137", u"O2 sensor circuit low voltage, bank 1 sensor 2"},
        {u"P0171", u"System too lean, bank 1"},
        {u"P0207", u"Injector circuit/open, cylinder 7"},
        {u"P0294", u"Cylinder 12 injector circuit low"},
        {u"P0300", u"Random or multiple cylinder misfire detected"},
        {u"P0304", u"Cylinder 4 misfire detected"},
        {u"P0420", u"Catalyst system efficiency below threshold, bank 1"},
        {u"P0442", u"EVAP system leak detected (small leak)"},
        {u"P0A0F", u"Engine failed to start"},
        {u"P2335", u"Ignition coil L secondary circuit"},
        {u"P3425", u"Cylinder 4 deactivation/intake valve control circuit/open"},
        {u"U0100", u"Lost communication with ECM/PCM A"},
        {u"U0415", u"Invalid data received from anti-lock brake system (ABS) control module"},
        {u"U0003", u"High speed CAN communication bus (+) open"},
        {u"P02F2", u"Cylinder 5 injector circuit range/performance"},
        {u"P066D", u"Cylinder 2 glow plug control circuit high"},
        {u"P0A63", u"Drive motor A phase W current"},
        {u"P0B9C", u"Hybrid battery voltage sense T circuit low"},
        {u"P0BF3", u"Drive motor B phase U current sensor circuit low"},
        {u"P20BB", u"Reductant heater A control circuit low"},
        {u"C0034", u"Right front wheel speed sensor"},
        // Invalid data from a later module lies 301 above its lost communication code.
        {u"U0447", u"Invalid data received from gateway A"},
        {u"U0433", u"Invalid data received from cruise control front distance range sensor"},
    };
    for (const auto& [code, description] : known)
        EXPECT_EQ(byCode[code], description) << Utf8(code);
}

} // namespace
