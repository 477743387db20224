#include "platform/text_codec.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <set>

namespace {

TEST(TextCodec, Utf8ToUtf16AcceptsOnlyValidUtf8) {
    const struct {
        std::string bytes;
        std::optional<std::u16string> expected;
    } cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"Fran\xC3\xA7"
         "ais",
         u"Français"},
        {"\xE5\xAE\x8B\xE4\xBD\x93", u"宋体"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xE7", std::nullopt},             // Latin-1 byte
        {"\xC3", std::nullopt},             // cut sequence
        {"\xC0\xAF", std::nullopt},         // overlong
        {"\xED\xA0\x80", std::nullopt},     // surrogate
        {"\xF4\x90\x80\x80", std::nullopt}, // above U+10FFFF
        {"\x80", std::nullopt},             // lone continuation byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::Utf8ToUtf16(c.bytes), c.expected) << c.bytes;
}

TEST(TextCodec, Utf16ToUtf8RoundTripsAndReplacesLoneSurrogates) {
    for (std::u16string text : {u"", u"Русский язык", u"中文 \U0001F600 end"})
        EXPECT_EQ(platform::Utf8ToUtf16(platform::Utf16ToUtf8(text)), text);
    EXPECT_EQ(platform::Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}

TEST(TextCodec, CodePagesDecodeToUtf16) {
    const struct {
        std::uint32_t codePage;
        std::string bytes;
        std::u16string expected;
    } cases[] = {
        {28605, "\xA4 5", u"€ 5"}, // ISO-8859-15 euro sign
        {28591, "\xA4", u"¤"},
        {936, "\xCB\xCE\xCC\xE5", u"宋体"},
        {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", u"Привет"},
        {65001, "\xC3\xA9", u"é"},
        {1252,
         "a\x81"
         "b",
         u"a\uFFFD"
         "b"},                        // undefined in the code page
        {936, "ok\xCB", u"ok\uFFFD"}, // cut double-byte character
        {12345, "\xE9", u"é"},        // unknown code page: bytes kept as Latin-1
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::ToUtf16(c.codePage, c.bytes), c.expected) << c.codePage;
}

// `text` (UTF-8) in the iconv character set `name`, by iconv itself.
std::string Encode(const std::string& name, const std::string& text) {
    const iconv_t cd = iconv_open(name.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string out(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    const bool ok = iconv(cd, &in, &inLeft, &to, &toLeft) != static_cast<std::size_t>(-1) &&
                    iconv(cd, nullptr, nullptr, &to, &toLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    out.resize(out.size() - toLeft);
    return ok ? out : std::string();
}

// Every code page of the table, with a text in it that ends in a letter (what a converter that
// waits for a combining mark keeps back), decoded whole and cut into three pieces at every pair
// of positions: the pieces give the whole text, whatever the cuts split.
TEST(TextCodec, EveryCodePageDecodesTextCutAnywhere) {
    const struct {
        std::uint32_t codePage;
        const char* text; // UTF-8
    } samples[] = {
        {28591, "Fran\u00E7ais d\u00E9j\u00E0"},
        {28592, "Za\u017C\u00F3\u0142\u0107 g\u0119\u015Bl\u0105"},
        {28593, "\u0126a\u0121ar Qim"},
        {28594, "R\u012Bga \u0137\u0113\u0137is"},
        {28595, "\u041F\u0440\u0438\u0432\u0435\u0442"},
        {28596, "\u0645\u0631\u062D\u0628\u0627"},
        {28597, "\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1"},
        {28598, "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"},
        {28599, "T\u00FCrk\u00E7e \u0130\u011Fne"},
        {28603, "Lietuvi\u0173 \u0105\u010D\u0119"},
        {28605, "\u20AC \u0152uvre"},
        {1250, "Za\u017C\u00F3\u0142\u0107 g\u0119\u015Bl\u0105"},
        {1251, "\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440"},
        {1252, "Fran\u00E7ais \u20AC"},
        {1253, "\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1"},
        {1254, "T\u00FCrk\u00E7e \u0130\u011Fne"},
        {1255, "Hello \u05E9\u05DC\u05D5\u05DD"},
        {1256, "\u0645\u0631\u062D\u0628\u0627 abc"},
        {1257, "Lietuvi\u0173 \u0105\u010D\u0119"},
        {1258, "C\u01A1m g\u00E0 \u0110\u00E0 abc"},
        {936, "\u4E2D\u6587\u62A5\u544A ok"},
        {932, "\u65E5\u672C\u8A9E\u30C6\u30AD\u30B9\u30C8"},
        {949, "\uD55C\uAD6D\uC5B4 ok"},
        {950, "\u7E41\u9AD4\u4E2D\u6587"},
        {874, "\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22"},
        {866, "\u041F\u0440\u0438\u0432\u0435\u0442 \u2591"},
        {437, "Gr\u00F6\u00DFe \u00BD \u2592x"},
        {850, "Fran\u00E7ais \u00FF"},
        {20866, "\u041F\u0440\u0438\u0432\u0435\u0442"},
        {21866, "\u041F\u0440\u0438\u0432\u0456\u0442 \u0457\u0454"},
        {65001, "Gr\u00FC\u00DFe \u4E2D\u6587 \U0001F600 a"},
    };
    std::set<std::uint32_t> covered;
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.codePage);
        covered.insert(sample.codePage);
        const std::u16string expected = *platform::Utf8ToUtf16(sample.text);
        const std::string bytes =
            Encode(platform::IconvNameOfCodePage(sample.codePage), sample.text);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(platform::ToUtf16(sample.codePage, bytes), expected);
        for (std::size_t i = 0; i <= bytes.size(); ++i) {
            for (std::size_t j = i; j <= bytes.size(); ++j) {
                platform::CodePageDecoder decoder(28605);
                std::u16string out;
                decoder.Decode(sample.codePage, bytes.substr(0, i), true, out);
                decoder.Decode(sample.codePage, bytes.substr(i, j - i), true, out);
                decoder.Decode(sample.codePage, bytes.substr(j), true, out);
                ASSERT_EQ(out, expected) << "cut at " << i << " and " << j;
                EXPECT_EQ(decoder.HeldBytes(), 0u);
            }
        }
    }
    for (std::uint32_t codePage = 0; codePage <= 65535; ++codePage) {
        if (!platform::IconvNameOfCodePage(codePage).empty()) {
            EXPECT_TRUE(covered.count(codePage)) << codePage << " has no sample";
        }
    }
}

TEST(TextCodec, CombiningMarksFollowTheirLetterWhereverTheReadCuts) {
    // A report in 1255 read as "Hello" and " world", and a Vietnamese letter with its mark
    // (U+0301) in the next read: no letter is lost or moved behind what follows.
    platform::CodePageDecoder decoder(28605);
    std::u16string out;
    decoder.Decode(1255, "Hello", true, out);
    EXPECT_EQ(out, u"Hello");
    decoder.Decode(1255, " world", true, out);
    EXPECT_EQ(out, u"Hello world");
    out.clear();
    decoder.Decode(1258, "\xEA", true, out);
    decoder.Decode(1258, "\xEC!", true, out);
    EXPECT_EQ(out, u"\u00EA\u0301!");
    EXPECT_EQ(platform::ToUtf16(1258, "\xEA\xEC!"), u"\u1EBF!"); // composed when read whole
    EXPECT_EQ(platform::ToUtf16(1258, "abc"), u"abc");
}

} // namespace
