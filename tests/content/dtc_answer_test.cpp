// What a typed code or text is answered without a window: a code's structure at the edges of the
// standard's ranges, malformed input, the word search in the descriptions, and the lines shown.
#include "content/dtc_answer.h"
#include "content/dtc_code.h"
#include "content/dtc_search.h"

#include <gtest/gtest.h>

namespace {

TEST(DtcCode, StructureOfEverySystemAtTheEdgesOfItsRanges) {
    using G = DtcGroup;
    using R = DtcRange;
    using S = DtcSystem;
    // One row per typed code: the system, the range kind, every range of that kind joined by
    // single spaces, and the subsystem group.
    struct Case {
        std::u16string typed;
        S system;
        R range;
        std::u16string ranges;
        G group;
    };
    // Manufacturer powertrain codes span two ranges, so both are listed for every P1 and
    // P3000-P33FF code.
    const std::u16string pMakers = u"P1000-P1FFF P3000-P33FF";
    // Each pair of rows brackets the start and end of one range, so an off-by-one at a range edge
    // changes a row. P3400 starts a generic range right after P33FF. C3 and B3 are Reserved, but
    // U3000 is Generic.
    const Case cases[] = {
        {u"P0000", S::Powertrain, R::Generic, u"P0000-P0FFF", G::FuelAirAuxEmission},
        {u"P0FFF", S::Powertrain, R::Generic, u"P0000-P0FFF", G::None}, // P0D-P0F in reserve
        {u"P1000", S::Powertrain, R::Manufacturer, pMakers, G::None},
        {u"P1FFF", S::Powertrain, R::Manufacturer, pMakers, G::None},
        {u"P2000", S::Powertrain, R::Generic, u"P2000-P2FFF", G::FuelAirAuxEmission},
        {u"P2FFF", S::Powertrain, R::Generic, u"P2000-P2FFF", G::None},
        {u"P3000", S::Powertrain, R::Manufacturer, pMakers, G::None},
        {u"P33FF", S::Powertrain, R::Manufacturer, pMakers, G::None},
        {u"P3400", S::Powertrain, R::Generic, u"P3400-P3FFF", G::CylinderDeactivation},
        {u"P3FFF", S::Powertrain, R::Generic, u"P3400-P3FFF", G::None},
        {u"C0FFF", S::Chassis, R::Generic, u"C0000-C0FFF", G::None},
        {u"C1000", S::Chassis, R::Manufacturer, u"C1000-C2FFF", G::None},
        {u"C2FFF", S::Chassis, R::Manufacturer, u"C1000-C2FFF", G::None},
        {u"C3000", S::Chassis, R::Reserved, u"C3000-C3FFF", G::None},
        {u"B0FFF", S::Body, R::Generic, u"B0000-B0FFF", G::None},
        {u"B1000", S::Body, R::Manufacturer, u"B1000-B2FFF", G::None},
        {u"B3FFF", S::Body, R::Reserved, u"B3000-B3FFF", G::None},
        {u"U0FFF", S::Network, R::Generic, u"U0000-U0FFF", G::None},
        {u"U1000", S::Network, R::Manufacturer, u"U1000-U2FFF", G::None},
        {u"U2FFF", S::Network, R::Manufacturer, u"U1000-U2FFF", G::None},
        {u"U3000", S::Network, R::Generic, u"U3000-U3FFF", G::None},
        // Typed as a mechanic may: lower case, blanks around.
        {u"  p0301 ", S::Powertrain, R::Generic, u"P0000-P0FFF", G::IgnitionMisfire},
        {u"u0100", S::Network, R::Generic, u"U0000-U0FFF", G::LostCommunication},
    };
    for (const Case& c : cases) {
        const auto code = ParseDtcCode(c.typed);
        // ASSERT stops the test at the first code that does not parse, since code-> below would
        // then be invalid. The char-by-char narrowing is readable only for ASCII input.
        ASSERT_TRUE(code) << std::string(c.typed.begin(), c.typed.end());
        std::u16string ranges;
        for (const std::u16string& range : code->Ranges)
            ranges += (ranges.empty() ? u"" : u" ") + range;
        EXPECT_EQ(code->System, c.system) << std::string(c.typed.begin(), c.typed.end());
        EXPECT_EQ(code->Range, c.range) << std::string(c.typed.begin(), c.typed.end());
        EXPECT_EQ(ranges, c.ranges) << std::string(c.typed.begin(), c.typed.end());
        EXPECT_EQ(code->Group, c.group) << std::string(c.typed.begin(), c.typed.end());
    }
    // The parsed Code is trimmed and upper-cased, hexadecimal letters included.
    EXPECT_EQ(ParseDtcCode(u" b002a")->Code, u"B002A");
}

TEST(DtcCode, TheThirdCharacterNamesTheSubsystemOfGenericPowertrainAndNetworkCodes) {
    // P2 codes share the P0 subsystems for the third digit 2 (FuelAir), but P2A is
    // FuelAirAuxEmission. P3500 and U0600 have no group, and neither does any U3 code.
    const std::pair<const char16_t*, DtcGroup> cases[] = {
        {u"P0100", DtcGroup::FuelAir},
        {u"P0200", DtcGroup::FuelAirInjector},
        {u"P2200", DtcGroup::FuelAir},
        {u"P0420", DtcGroup::AuxEmission},
        {u"P0500", DtcGroup::SpeedIdleInputs},
        {u"P0600", DtcGroup::ComputerOutputs},
        {u"P0700", DtcGroup::Transmission},
        {u"P2900", DtcGroup::Transmission},
        {u"P0A00", DtcGroup::HybridPropulsion},
        {u"P0C00", DtcGroup::HybridPropulsion},
        {u"P2A00", DtcGroup::FuelAirAuxEmission},
        {u"P3500", DtcGroup::None},
        {u"U0001", DtcGroup::NetworkWiring},
        {u"U0200", DtcGroup::LostCommunication},
        {u"U0300", DtcGroup::SoftwareIncompatibility},
        {u"U0500", DtcGroup::InvalidData},
        {u"U0600", DtcGroup::None},
        {u"U3003", DtcGroup::None},
    };
    for (const auto& [typed, group] : cases)
        EXPECT_EQ(ParseDtcCode(typed)->Group, group) << std::string(typed, typed + 5);
}

TEST(DtcCode, MalformedInputIsNoCodeAndOnlyCodeLikeWordsAreCalledMalformed) {
    struct Case {
        std::u16string typed;
        bool looksLikeCode;
    };
    // Every row fails to parse. looksLikeCode tells whether it is reported as a mistyped code or
    // left to the word search: wrong letter O, out-of-range second digit, a non-hex digit and one
    // character too many are mistyped codes, while a short entry, a blank inside, words and a
    // non-Latin first letter are not.
    const Case cases[] = {
        {u"PO420", true},                            // the letter O for the digit 0
        {u"P4000", true},                            // second character above 3
        {u"P0G00", true},                            // not hexadecimal
        {u"X0100", false},                           // no system letter: words
        {u"P04200", true},                           // one character too many
        {u"P042", false},                            // still being typed
        {u"P 0420", false},                          // two words
        {u"misfire", false}, {u"bank1", false},      // a word
        {u"", false},        {u"\u04200420", false}, // a Cyrillic letter is no P
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ParseDtcCode(c.typed)) << std::string(c.typed.begin(), c.typed.end());
        EXPECT_EQ(LooksLikeDtcCode(c.typed), c.looksLikeCode)
            << std::string(c.typed.begin(), c.typed.end());
    }
}

// Row indices in the tests below are positions in this list: P0420 is row 5, and the four misfire
// texts are rows 0 to 3.
const std::vector<DtcEntry> kEntries = {
    {u"P0300", u"Random or multiple cylinder misfire detected"},
    {u"P0301", u"Cylinder 1 misfire detected"},
    {u"P0303", u"Cylinder 3 misfire detected"},
    {u"P0313", u"Cylinder 13 misfire detected"},
    {u"P0201", u"Injector circuit/open, cylinder 1"},
    {u"P0420", u"Catalyst system efficiency below threshold, bank 1"},
};

// Fails the test when the text is not answered as a word search, then returns the matching row
// indices.
std::vector<int> WordRows(std::u16string_view text) {
    const DtcAnswer answer = LookUpDtc(kEntries, text);
    EXPECT_EQ(answer.Type, DtcAnswer::Kind::Words);
    return answer.Rows;
}

TEST(DtcWordSearch, FindsDescriptionsHoldingEveryWordInAnyOrderAndCase) {
    // Row 3 holds "13", which does not match "3": a number must match a whole word.
    EXPECT_EQ(WordRows(u"misfire cylinder 3"), std::vector<int>{2}); // "3" is not "13"
    EXPECT_EQ(WordRows(u"3 CYLINDER  Misfire"), std::vector<int>{2});
    EXPECT_EQ(WordRows(u"misfire"), (std::vector<int>{0, 1, 2, 3}));
    // "cyl" matches the start of "Cylinder" in rows 1 and 4. Row 0 has no 1, and row 5 has "bank
    // 1" but no cylinder.
    EXPECT_EQ(WordRows(u"cyl 1"), (std::vector<int>{1, 4}));    // a word's start, a whole number
    EXPECT_EQ(WordRows(u"open injector"), std::vector<int>{4}); // "/" starts a word
    EXPECT_EQ(WordRows(u"misfire bank"), std::vector<int>{});
    EXPECT_EQ(WordRows(u"sfire"), std::vector<int>{}); // not inside a word
    // Case folding covers non-ASCII letters, so "ZÜND" matches the start of "Zündsystem".
    EXPECT_TRUE(HoldsAllWords(u"Zündsystem oder Fehlzündung", SearchWords(u"ZÜND fehl")));
    // An empty word list matches nothing rather than everything.
    EXPECT_FALSE(HoldsAllWords(u"Any text", {}));
}

TEST(DtcAnswer, CodesAreLookedUpWholeAndAnsweredByTheirStructure) {
    const DtcTexts english = EnglishDtcTexts();
    DtcAnswer answer = LookUpDtc(kEntries, u"p0420");
    ASSERT_EQ(answer.Type, DtcAnswer::Kind::Code);
    // Row is the index of the matching entry in kEntries.
    EXPECT_EQ(answer.Row, 5);
    EXPECT_EQ(DtcAnswerLine(answer, english),
              u"P0420: Powertrain code, generic (P0000-P0FFF), subsystem: auxiliary emission "
              u"controls.");

    answer = LookUpDtc(kEntries, u"P0730");
    // A well-formed code missing from the list gets Row -1 but is still described by its
    // structure.
    EXPECT_EQ(answer.Row, -1);
    EXPECT_EQ(DtcAnswerLine(answer, english),
              u"P0730 is not in the list. Powertrain code, generic (P0000-P0FFF), subsystem: "
              u"transmission.");
    // The manufacturer line lists both ranges, here joined by a comma, unlike the single spaces of
    // Ranges.
    EXPECT_EQ(DtcAnswerLine(LookUpDtc(kEntries, u"P1234"), english),
              u"P1234 is not in the list. Powertrain code, manufacturer-specific (the standard "
              u"leaves P1000-P1FFF, P3000-P33FF to the makers): consult the vehicle maker's "
              u"documentation.");
    EXPECT_EQ(DtcAnswerLine(LookUpDtc(kEntries, u"B3000"), english),
              u"B3000 is not in the list. Body code in a range the standard keeps in reserve "
              u"(B3000-B3FFF): it has no meaning yet.");
    // C0999 has no group, so the line ends after the range with no subsystem part.
    EXPECT_EQ(DtcAnswerLine(LookUpDtc(kEntries, u"C0999"), english),
              u"C0999 is not in the list. Chassis code, generic (C0000-C0FFF).");

    answer = LookUpDtc(kEntries, u" PO420 ");
    EXPECT_EQ(answer.Type, DtcAnswer::Kind::NotACode);
    // The echoed code is trimmed of its blanks.
    EXPECT_EQ(DtcAnswerLine(answer, english),
              u"PO420 is not a trouble code: a code is P, C, B or U, a digit 0 to 3 and three "
              u"characters 0 to 9 or A to F.");

    // The third argument is the zero-based match being shown, so 1 reads as "2 of 4".
    EXPECT_EQ(DtcAnswerLine(LookUpDtc(kEntries, u"misfire"), english, 1),
              u"Description 2 of 4 with these words (Enter or F3: next).");
    EXPECT_EQ(DtcAnswerLine(LookUpDtc(kEntries, u"misfire bank"), english),
              u"No description contains all of these words.");
    EXPECT_EQ(LookUpDtc(kEntries, u"  ").Type, DtcAnswer::Kind::Nothing);
    // Blank input is Nothing, and an empty input yields an empty line.
    EXPECT_EQ(DtcAnswerLine(LookUpDtc(kEntries, u""), english), u"");
}

TEST(DtcAnswer, TextsComeInTheOrderOfTheirKeysAndMissingOnesStayEnglish) {
    std::vector<std::u16string> values;
    for (const DtcTextKey& key : kDtcTextKeys)
        values.push_back(std::u16string(u"[") + key.englishDefault + u"]");
    // Dropping the last value shows that a short list leaves the trailing keys at their English
    // defaults; DtcGroupInvalidData is the key that loses its value.
    values.resize(values.size() - 1);
    const DtcTexts texts = DtcTextsFromValues(values);
    EXPECT_EQ(texts.DtcNotInList, u"[%1 is not in the list.]");
    EXPECT_EQ(texts.DtcSystemNetwork, u"[Network code]");
    EXPECT_EQ(texts.DtcGroupInvalidData, u"invalid data received");
    // The brackets show which texts build the line. The outer pair comes from the sentence
    // template, and the system and group texts are inserted bracketed.
    EXPECT_EQ(DescribeDtcStructure(*ParseDtcCode(u"U0100"), texts),
              u"[[Network code], generic (U0000-U0FFF), subsystem: [lost communication with a "
              u"module].]");
}

} // namespace
