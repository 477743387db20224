/*
 * Tables of the twelve lang.ini sections with their button names, and of the label and dialog keys
 * with English defaults, plus lookups between them. Language numbers are 1-based positions in
 * kLanguages, with 0 meaning no match. LocaleLanguageNumber passes the environment's locale name
 * through LanguageNumberOfName.
 */
#include "i18n/language_keys.h"

#include <cstdlib>
#include <string_view>

const std::array<LanguageEntry, 12> kLanguages = {{
    {"cn", u"中文"},
    {"en", u"English"},
    {"jp", u"にほんご"},
    {"kr", u"한국어"},
    {"pl", u"Polsk"},
    {"de", u"Deutsch"},
    {"ru", u"Русский язык"},
    {"fr", u"Français"},
    {"nl", u"Nederlands"},
    {"pt", u"Português"},
    {"es", u"Español"},
    {"it", u"Italiano"},
}};

std::string LanguageSection(int languageNumber) {
    // Out-of-range numbers, 0 for no match included, fall back to English.
    if (languageNumber < 1 || languageNumber > 12)
        return "en";
    return kLanguages[static_cast<std::size_t>(languageNumber - 1)].section;
}

int LanguageNumberOfName(std::string_view name) {
    // The language part of a locale name: before its territory, code set and modifier.
    const std::size_t end = name.find_first_of("_.@-");
    std::string language(name.substr(0, end));
    // ASCII-only lowering, unaffected by the current C locale.
    for (char& c : language)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    // Locale names use these ISO codes where the sections use their own two letters.
    if (language == "zh")
        language = "cn";
    else if (language == "ja")
        language = "jp";
    else if (language == "ko")
        language = "kr";
    // Position i in the table is language i + 1.
    for (std::size_t i = 0; i < kLanguages.size(); ++i)
        if (language == kLanguages[i].section)
            return static_cast<int>(i) + 1;
    return 0;
}

int LocaleLanguageNumber() {
    // The first set, non-empty variable decides even when it names no known language: LC_ALL=C
    // gives 0 without looking at LANG.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return LanguageNumberOfName(value);
    }
    return 0;
}

const std::array<CaptionKey, 15> kCaptionKeys = {{
    {"Label_InternetUpgrade", "LabelInternetUpgrade", u"Internet Upgrade"},
    {"Label_Print", "LabelPrint", u"Print"},
    {"Label_DtcLookup", "LabelDtcLookup", u"DTC Lookup"},
    {"Label_CheckUpdate", "LabelCheckUpdate", u"Check Update"},
    {"Label_Upgrade", "LabelUpgrade", u"Upgrade"},
    {"Label_Step1Part1", "LabelStep1Part1",
     u"Step 1: Press and hold down the \"OK\" key on the Scan Tool"},
    {"Label_Step1Part2", "LabelStep1Part2", u"while plugging in the usb cable from the PC"},
    {"Label_Step2", "LabelStep2",
     u"Step 2: Verify that the Scan Tool's screen indicates \"Update Mode\""},
    {"Label_Step2Part2", "LabelStep2Part2", u""},
    {"Label_Step3", "LabelStep3", u"Step 3: Click \"Check Update\" to start the upgrade process"},
    {"Label_Step3Part2", "LabelStep3Part2", u""},
    {"Label_PrintPrint", "LabelPrintPrint", u"Print"},
    {"Label_Clear", "LabelClear", u"Clear"},
    {"Label_Copy", "LabelCopy", u"Copy"},
    {"Label_Edit", "LabelEdit", u"Edit"},
}};

const std::array<CaptionKey, 3> kDialogKeys = {{
    {"Label_Confirm", "ConfirmButton", u"Confirm"},
    {"Label_Cancel", "CancelButton", u"Cancel"},
    {"Label_LanguageSettings", "LanguageSettings", u"Language Settings"},
}};

// Matches the lang.ini key, not the control name; caption keys are searched before the dialog's.
const CaptionKey& CaptionKeyOf(const char* key) {
    for (const auto& entry : kCaptionKeys)
        if (std::string_view(entry.key) == key)
            return entry;
    for (const auto& entry : kDialogKeys)
        if (std::string_view(entry.key) == key)
            return entry;
    return kCaptionKeys.front();
}
