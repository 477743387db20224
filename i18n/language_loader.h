#pragma once
// Loads the user's language from lang.ini once, while the main window is being built: the
// language number, the label captions, fonts and placements, and the StringTable.
#include "core/main_state.h"
#include "i18n/language_keys.h"
#include "i18n/language_view.h"
#include "platform/ini_file.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

// lang.ini of the running program: beside the executable, or the user's copy of an installed
// program (i18n/lang_ini_location.h).
std::string LangIniPath();

// The whole loading run.  Fills state.LanguageNumber, state.Texts, state.Security and
// ProgressTexts and applies the captions, fonts and placements through `view`.  Creates lang.ini
// (BOM and one empty line) when it is missing.  Returns an empty text on success, or "Cannot create
// file <path>" when the file is missing and cannot be created; nothing is applied then and the
// caller ends start-up.
[[nodiscard]] std::string LoadLanguage(MainState& state, ILanguageView& view,
                                       const std::string& iniPath);

// Texts that other subsystems own, read like the StringTable's from the section of
// `languageNumber` in lang.ini: a key that is missing (or a file that cannot be read) gives the
// English default.
struct LanguageTextKey {
    const char* key;
    const char16_t* englishDefault;
};
std::vector<std::u16string> ReadLanguageTexts(const std::string& iniPath, int languageNumber,
                                              const std::vector<LanguageTextKey>& keys);

// A subsystem's table of texts (core/text_table.h): each member named by `keys` read from
// `section` of `ini`, its English default when absent.
template <class Texts, class Key, std::size_t N>
Texts ReadTextTable(const IniFile& ini, std::string_view section, const std::array<Key, N>& keys) {
    Texts texts{};
    for (const Key& entry : keys)
        texts.*entry.field = ini.ReadString(section, entry.key, entry.englishDefault);
    return texts;
}

// The same from the section of `languageNumber` in the lang.ini at `iniPath`.
template <class Texts, class Key, std::size_t N>
Texts ReadTextTable(const std::string& iniPath, int languageNumber,
                    const std::array<Key, N>& keys) {
    IniFile ini;
    ini.Open(iniPath, nullptr); // a file that cannot be read gives the defaults
    return ReadTextTable<Texts>(ini, LanguageSection(languageNumber), keys);
}

// The texts that operations show: the StringTable's window texts into state.Texts, the
// download-status texts into ProgressTexts and the refusals of the firmware channel into
// state.Security, from `section` of `ini`.
void ReadMessageTexts(const IniFile& ini, std::string_view section, MainState& state);

// The per-language adjustments that LoadLanguage applies; the last one is also called by the
// internet indicator each time it switches the state label.
void ApplyChineseFonts(ILanguageView& view, int languageNumber);
void SetLabelInternetUpgradePostion(ILanguageView& view, int languageNumber);
void SetLabelPrintPostion(ILanguageView& view, int languageNumber);
void PlaceCheckUpdateLabel(ILanguageView& view, int languageNumber);
void PlaceInternetStateLabel(ILanguageView& view, int languageNumber, bool connected);
