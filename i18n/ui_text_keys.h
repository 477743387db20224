#pragma once
// The lang.ini keys of UiTexts with their English defaults.
#include "core/ui_texts.h"

#include <array>
#include <string>

struct UiTextKey {
    const char* key;
    const char16_t* englishDefault;
    std::u16string UiTexts::*field;
};
extern const std::array<UiTextKey, 41> kUiTextKeys;

// Every text at its English default.
UiTexts EnglishUiTexts();
// The texts of language `languageNumber` from `iniPath` (a missing key: its default).
UiTexts ReadUiTexts(const std::string& iniPath, int languageNumber);
