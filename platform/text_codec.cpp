/*
 * Converts text between UTF-8, Latin-1, Windows code pages and UTF-16; the code-page conversion
 * goes through iconv, whose output is always requested as UTF-16LE and rebuilt into char16_t by
 * AppendUtf16Le. Utf8OrLatin1ToUtf16 tries strict UTF-8 first and falls back to Latin-1 byte by
 * byte. CodePageDecoder keeps one iconv descriptor open across calls. Decode puts bytes held back
 * from the previous call in front of the new input. Open reuses or replaces the descriptor for the
 * requested code page or the fallback. Convert feeds iconv into 4096-byte slices, turns bad bytes
 * into U+FFFD and flushes iconv's kept state at the end of every call.
 */
#include "platform/text_codec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace platform {

namespace {

// Appends the UTF-16LE code units in `bytes` to `out`.
void AppendUtf16Le(const char* bytes, std::size_t size, std::u16string& out) {
    // Combines each byte pair low byte first; a lone trailing byte of an odd `size` is ignored.
    for (std::size_t k = 0; k + 1 < size; k += 2)
        out += static_cast<char16_t>(static_cast<unsigned char>(bytes[k]) |
                                     (static_cast<unsigned char>(bytes[k + 1]) << 8));
}

} // namespace

std::optional<std::u16string> Utf8ToUtf16(std::string_view bytes) {
    std::u16string out;
    // The UTF-16 length never exceeds the byte count, since sequences of 1 to 3 bytes yield one
    // unit and 4-byte ones yield two, so this reservation is enough.
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        char32_t cp = 0;
        std::size_t extra = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F, extra = 1, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F, extra = 2, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07, extra = 3, minimum = 0x10000;
        } else {
            return std::nullopt;
        }
        // A lead byte that promises `extra` continuation bytes needs all of them inside `bytes`:
        // for caf followed by E9, the E9 lead at i = 3 wants two more bytes but only index 3
        // exists, so the whole text is rejected and Utf8OrLatin1ToUtf16 shows it as Latin-1 é.
        if (i + extra >= bytes.size() && extra > 0)
            return std::nullopt;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Rejects overlong forms (C0 80 gives cp 0, below the minimum 0x80), values past U+10FFFF
        // and encoded surrogates.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        // Splits a supplementary code point into a surrogate pair: F0 9F 98 80 gives 0x1F600, less
        // 0x10000 is 0xF600, so 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += extra + 1;
    }
    // An empty input gives an empty string, not nullopt.
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // Only a high surrogate followed by a low one combines: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600, and ++i consumes the second unit.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::u16string Latin1ToUtf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (const char c : bytes)
        out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

std::u16string Utf8OrLatin1ToUtf16(std::string_view bytes) {
    auto utf16 = Utf8ToUtf16(bytes);
    return utf16 ? *utf16 : Latin1ToUtf16(bytes);
}

// Ranges are mapped arithmetically, so 28592 gives ISO-8859-2 and 1252 gives CP1252; an empty name
// makes Open skip iconv_open for this code page.
std::string IconvNameOfCodePage(std::uint32_t codePage) {
    if (codePage >= 28591 && codePage <= 28599)
        return "ISO-8859-" + std::to_string(codePage - 28590);
    if (codePage >= 1250 && codePage <= 1258)
        return "CP" + std::to_string(codePage);
    switch (codePage) {
    case 28603:
        return "ISO-8859-13";
    case 28605:
        return "ISO-8859-15";
    case 936:
        return "GBK";
    case 932:
        return "CP932";
    case 949:
        return "CP949";
    case 950:
        return "BIG5";
    case 874:
        return "CP874";
    case 866:
        return "CP866";
    case 437:
        return "CP437";
    case 850:
        return "CP850";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 65001:
        return "UTF-8";
    default:
        return {};
    }
}

// A fresh decoder per call, with nothing held back, so a character cut off at the end becomes
// U+FFFD.
std::u16string ToUtf16(std::uint32_t codePage, std::string_view bytes) {
    CodePageDecoder decoder(28591);
    std::u16string out;
    decoder.Decode(codePage, bytes, false, out);
    return out;
}

CodePageDecoder::CodePageDecoder(std::uint32_t fallbackCodePage) : fallback_(fallbackCodePage) {}

CodePageDecoder::~CodePageDecoder() {
    if (cd_)
        iconv_close(static_cast<iconv_t>(cd_));
}

// Reopens only when the code page changes; a code page whose earlier open failed keeps failing
// without a retry, and Decode then shows its bytes as Latin-1.
bool CodePageDecoder::Open(std::uint32_t codePage) {
    if (opened_ && openCodePage_ == codePage)
        return cd_ != nullptr;
    if (cd_)
        iconv_close(static_cast<iconv_t>(cd_));
    cd_ = nullptr;
    opened_ = true;
    openCodePage_ = codePage;
    const std::string name = IconvNameOfCodePage(codePage);
    iconv_t cd =
        name.empty() ? reinterpret_cast<iconv_t>(-1) : iconv_open("UTF-16LE", name.c_str());
    // The fallback is tried only for a different code page, because reopening the same name would
    // fail again.
    if (cd == reinterpret_cast<iconv_t>(-1) && codePage != fallback_) {
        const std::string fallback = IconvNameOfCodePage(fallback_);
        if (!fallback.empty())
            cd = iconv_open("UTF-16LE", fallback.c_str());
    }
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    cd_ = cd;
    return true;
}

void CodePageDecoder::Decode(std::uint32_t codePage, std::string_view bytes, bool holdIncomplete,
                             std::u16string& out) {
    std::string joined;
    // Held bytes must go in front of this input before conversion; heldCount_ is cleared at once
    // because Convert may hold back new bytes.
    if (heldCount_ > 0) {
        joined.assign(held_, heldCount_);
        joined.append(bytes);
        bytes = joined;
        heldCount_ = 0;
    }
    if (!Open(codePage)) {
        // Not even the fallback converts: the bytes as Latin-1, so that none is lost.
        out += Latin1ToUtf16(bytes);
        return;
    }
    Convert(bytes.data(), bytes.size(), holdIncomplete, out);
}

void CodePageDecoder::Convert(const char* bytes, std::size_t count, bool holdIncomplete,
                              std::u16string& out) {
    auto* cd = static_cast<iconv_t>(cd_);
    char* in = const_cast<char*>(bytes);
    std::size_t inLeft = count;
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        AppendUtf16Le(buffer, sizeof buffer - outLeft, out);
        // E2BIG only means the 4096-byte buffer filled up; its contents are already appended and
        // the loop goes on with the remaining input.
        if (rc != static_cast<std::size_t>(-1) || errno == E2BIG)
            continue;
        // EINVAL means the input ends inside a character; only up to kMaxHeld (8) bytes fit in
        // held_, so a longer tail is handled as invalid below.
        if (errno == EINVAL && holdIncomplete && inLeft <= kMaxHeld) {
            std::memcpy(held_, in, inLeft);
            heldCount_ = inLeft;
            break;
        }
        // An undefined or cut-off byte sequence: one replacement character, then go on.
        FlushState(out);
        out += u'\uFFFD';
        ++in;
        --inLeft;
    }
    FlushState(out);
}

void CodePageDecoder::FlushState(std::u16string& out) {
    // Some converters (CP1255, CP1258) keep the last letter back in case a combining mark
    // follows; what they keep belongs before whatever comes next.
    char buffer[64];
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    // Null input asks iconv to emit any kept output and return to its initial state; cd_ is open
    // here because Convert runs only after Open succeeded.
    iconv(static_cast<iconv_t>(cd_), nullptr, nullptr, &outPtr, &outLeft);
    AppendUtf16Le(buffer, sizeof buffer - outLeft, out);
}

void CodePageDecoder::Reset() {
    heldCount_ = 0;
    // Null input and output pointers reset the state without writing out the kept character, so
    // that character is dropped.
    if (cd_)
        iconv(static_cast<iconv_t>(cd_), nullptr, nullptr, nullptr, nullptr);
}

} // namespace platform
