// The lang.ini that ships with the program: every key in every language section, English equal to
// the built-in defaults, nothing that the reader would change.
#include "core/security_texts.h"
#include "core/string_table.h"
#include "i18n/language_keys.h"
#include "i18n/ui_text_keys.h"
#include "platform/ini_file.h"
#include "tests/i18n/ini_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

struct KeyDefault {
    std::string key;
    std::u16string englishDefault;
};

// Collects every key with its English default, from all the text tables in turn.
std::vector<KeyDefault> AllKeys() {
    std::vector<KeyDefault> keys;
    for (const auto& entry : kCaptionKeys)
        keys.push_back({entry.key, entry.englishDefault});
    for (const auto& entry : kWindowTextKeys)
        keys.push_back({entry.key, entry.englishDefault});
    // Progress texts are named MsgInfo12 onward, so n=1 gives MsgInfo12 with the default at index
    // 1.
    for (int n = 1; n <= kProgressTextCount; ++n)
        keys.push_back({"MsgInfo" + std::to_string(n + 11), kProgressTextDefaults[n]});
    for (const auto& entry : kDialogKeys)
        keys.push_back({entry.key, entry.englishDefault});
    for (const auto& entry : kSecurityTextKeys)
        keys.push_back({entry.key, entry.englishDefault});
    for (const auto& entry : kUiTextKeys)
        keys.push_back({entry.key, EnglishDefault(entry)});
    return keys;
}

IniFile ShippedLangIni() {
    IniFile ini;
    ini.Load(testutil::ReadFile(QUILLON_SOURCE_DIR "/i18n/lang.ini"));
    return ini;
}

TEST(ShippedLangIni, IsUtf16WithLanguageTwo) {
    const IniFile ini = ShippedLangIni();
    EXPECT_EQ(ini.Encoding(), IniEncoding::Utf16Le);
    // val 2 selects English.
    EXPECT_EQ(ini.ReadInteger("set", "val", 0), 2);
}

TEST(ShippedLangIni, EnglishIsExactlyTheDefaults) {
    const IniFile ini = ShippedLangIni();
    // The sentinel tells a missing key apart from an empty text.
    const std::u16string absent = u"<absent>";
    for (const KeyDefault& k : AllKeys())
        EXPECT_EQ(ini.ReadString("en", k.key, absent), k.englishDefault) << k.key;
}

TEST(ShippedLangIni, EveryLanguageHasEveryKeyTranslated) {
    const IniFile ini = ShippedLangIni();
    const std::u16string absent = u"<absent>";
    const std::vector<KeyDefault> keys = AllKeys();
    // The fixed counts make any change to a table's size fail here until the expectation is
    // updated.
    ASSERT_EQ(keys.size(), 15u + 41u + 33u + 3u + 13u + kUiTextKeys.size());
    for (const LanguageEntry& language : kLanguages) {
        std::set<std::u16string> distinctFromEnglish;
        for (const KeyDefault& k : keys) {
            const std::u16string text = ini.ReadString(language.section, k.key, absent);
            EXPECT_NE(text, absent) << language.section << " lacks " << k.key;
            // A set counts each differing text once, so repeated copies cannot reach the 70.
            if (text != k.englishDefault)
                distinctFromEnglish.insert(text);
        }
        // A real translation, not a copy of the English texts.
        if (std::string(language.section) != "en") {
            EXPECT_GT(distinctFromEnglish.size(), 70u) << language.section;
        }
    }
}

TEST(ShippedLangIni, SecurityTextsKeepTheirPlaceholders) {
    const IniFile ini = ShippedLangIni();
    // Collects the digit after each %, sorted. For example, "%2 of %1" gives "12".
    const auto placeholders = [](const std::u16string& text) {
        std::string found;
        for (std::size_t i = 0; i + 1 < text.size(); ++i)
            if (text[i] == u'%' && text[i + 1] >= u'1' && text[i + 1] <= u'9')
                found += static_cast<char>(text[i + 1]);
        std::sort(found.begin(), found.end()); // the order may change with the grammar
        return found;
    };
    for (const LanguageEntry& language : kLanguages) {
        for (const SecurityTextKey& entry : kSecurityTextKeys) {
            const std::u16string text = ini.ReadString(language.section, entry.key, u"");
            EXPECT_EQ(placeholders(text), placeholders(entry.englishDefault))
                << language.section << " " << entry.key;
        }
    }
}

TEST(ShippedLangIni, StatusTextsEndWhereThePortNumberFollows) {
    const IniFile ini = ShippedLangIni();
    for (const LanguageEntry& language : kLanguages) {
        for (const char* key : {"LabelStatus1", "LabelStatus2"}) {
            const std::u16string text = ini.ReadString(language.section, key, u"");
            // The port number is appended after these texts, so each must end in "COM".
            EXPECT_TRUE(text.ends_with(u"COM")) << language.section << " " << key;
        }
    }
}

} // namespace
