#pragma once
// The twelve languages and the lang.ini keys besides the StringTable's: the label captions of
// the main window and the texts of the language dialog, with their English defaults.
#include <array>
#include <string>
#include <string_view>

struct LanguageEntry {
    const char* section;  // lang.ini section
    const char16_t* name; // caption of the language's button, in the language itself
};
// Index n - 1 for language n = 1 ... 12.
extern const std::array<LanguageEntry, 12> kLanguages;

// The lang.ini section of a language number: "cn" for 1 ... "it" for 12, "en" for any other.
std::string LanguageSection(int languageNumber);

// The language number of a section name ("cn" ... "it", either case) or of a locale name
// ("zh_CN.UTF-8", "ja", "pt_BR", "de_DE@euro"): zh is cn, ja jp, ko kr, the others go by their
// two letters.  0 for anything else ("C", "POSIX", "sv_SE", "").
int LanguageNumberOfName(std::string_view name);

// The language of the user's locale: the first of LC_ALL, LC_MESSAGES and LANG that is set and
// not empty, read by LanguageNumberOfName; 0 when it names none of the twelve.
int LocaleLanguageNumber();

struct CaptionKey {
    const char* control;
    const char* key;
    const char16_t* englishDefault;
};
// Keys whose texts become captions of the main window's labels at once.
extern const std::array<CaptionKey, 15> kCaptionKeys;
// The language dialog's own texts.
extern const std::array<CaptionKey, 3> kDialogKeys;

// The entry of `key` in kCaptionKeys or kDialogKeys; the first caption entry for unknown keys.
const CaptionKey& CaptionKeyOf(const char* key);
