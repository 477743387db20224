#pragma once
// A subsystem's texts as a struct with one member per text, each named in lang.ini by an entry
// of the subsystem's key table: {key, englishDefault, field}.  i18n/language_loader.h reads such
// a table from lang.ini; here is the table of English defaults.
#include <array>
#include <cstddef>
#include <string>

// One entry of a key table: the lang.ini key, the English default and the member it fills.
template <class Texts> struct TextKey {
    const char* key;
    const char16_t* englishDefault;
    std::u16string Texts::*field;
};

template <class Texts, class Key, std::size_t N>
Texts EnglishTextTable(const std::array<Key, N>& keys) {
    Texts texts{};
    for (const Key& entry : keys)
        texts.*entry.field = entry.englishDefault;
    return texts;
}
