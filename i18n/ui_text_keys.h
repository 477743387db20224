#pragma once
// The lang.ini keys of UiTexts; their English defaults are the members' initial values.
#include "core/ui_texts.h"

#include <array>
#include <string>

struct UiTextKey {
    const char* key;
    std::u16string UiTexts::*field;
};
extern const std::array<UiTextKey, 42> kUiTextKeys;

// The English default of a key.
std::u16string EnglishDefault(const UiTextKey& entry);
// The texts of language `languageNumber` from `iniPath` (a missing key: its default).
UiTexts ReadUiTexts(const std::string& iniPath, int languageNumber);
