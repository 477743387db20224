#pragma once
// Loads the user's language from lang.ini once, while the main window is being built: the
// language number, the label captions, fonts and placements, and the StringTable.
#include "core/main_state.h"
#include "i18n/language_keys.h"
#include "i18n/language_view.h"
#include "platform/ini_file.h"

#include <array>
#include <memory>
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

// LoadLanguage's work on a lang.ini already read.
void ApplyLanguage(MainState& state, ILanguageView& view, const IniFile& ini);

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
// `section` of `ini`, its English default when absent (Into: over the members' memory; every
// member of the table has a key).
template <class Texts, class Key, std::size_t N>
void ReadTextTableInto(Texts& texts, const IniFile& ini, std::string_view section,
                       const std::array<Key, N>& keys) {
    for (const Key& entry : keys)
        ini.ReadStringInto(section, entry.key, entry.englishDefault, texts.*entry.field);
}
template <class Texts, class Key, std::size_t N>
Texts ReadTextTable(const IniFile& ini, std::string_view section, const std::array<Key, N>& keys) {
    Texts texts{};
    ReadTextTableInto(texts, ini, section, keys);
    return texts;
}

// The same from the section of `languageNumber` in the lang.ini at `iniPath`, through
// ReadLanguageTexts so that a LanguageFileSession's parsed copy serves it.
template <class Texts, class Key, std::size_t N>
Texts ReadTextTable(const std::string& iniPath, int languageNumber,
                    const std::array<Key, N>& keys) {
    std::vector<LanguageTextKey> plain;
    plain.reserve(N);
    for (const Key& entry : keys)
        plain.push_back({entry.key, entry.englishDefault});
    std::vector<std::u16string> values = ReadLanguageTexts(iniPath, languageNumber, plain);
    Texts texts{};
    for (std::size_t i = 0; i < N; ++i)
        texts.*keys[i].field = std::move(values[i]);
    return texts;
}

// The texts that operations show: the StringTable's window texts into state.Texts, the
// download-status texts into ProgressTexts and the refusals of the firmware channel into
// state.Security, from `section` of `ini`.
void ReadMessageTexts(const IniFile& ini, std::string_view section, MainState& state);

// While an instance lives, LoadLanguage and ReadLanguageTexts read and parse each lang.ini once
// between them (start-up asks the file for the texts of several subsystems).  An instance made
// while another lives leaves the outer one in charge.
class LanguageFileSession {
public:
    LanguageFileSession();
    ~LanguageFileSession();
    LanguageFileSession(const LanguageFileSession&) = delete;
    LanguageFileSession& operator=(const LanguageFileSession&) = delete;

    struct Cache;

private:
    std::unique_ptr<Cache> cache_;
};

// The per-language adjustments that LoadLanguage applies; the last one is also called by the
// internet indicator each time it switches the state label.
void ApplyChineseFonts(ILanguageView& view, int languageNumber);
void SetLabelInternetUpgradePostion(ILanguageView& view, int languageNumber);
void SetLabelPrintPostion(ILanguageView& view, int languageNumber);
void PlaceCheckUpdateLabel(ILanguageView& view, int languageNumber);
void PlaceInternetStateLabel(ILanguageView& view, int languageNumber, bool connected);
