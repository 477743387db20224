// PNG, JPEG and BMP decoding: pixel layout, key colour and alpha, colour-type conversion and
// refusal of damaged data.
#include "graphics/image_decoders.h"
#include "tests/graphics/image_fixtures.h"

#include <gtest/gtest.h>
#include <memory>
#include <png.h>

namespace {

// DecodePng hands the raw pointer from LoadPNGfromStream to a unique_ptr, so a refused picture
// becomes an empty pointer that ASSERT_TRUE and EXPECT_FALSE can test directly. The stream lives
// only for the one call.
std::unique_ptr<Bitmap> DecodePng(const Bytes& bytes, TColor key = kDefaultKeyColor) {
    MemoryReadStream stream(bytes);
    return std::unique_ptr<Bitmap>(LoadPNGfromStream(stream, key));
}

std::unique_ptr<Bitmap> DecodeJpeg(const Bytes& bytes) {
    MemoryReadStream stream(bytes);
    return std::unique_ptr<Bitmap>(LoadJPGfromStream(stream));
}

std::unique_ptr<Bitmap> DecodeBmp(const Bytes& bytes) {
    MemoryReadStream stream(bytes);
    return std::unique_ptr<Bitmap>(LoadBMPfromStream(stream));
}

// Each case is a single pixel whose word holds red, green, blue and alpha from the high byte down.
// For example, 0x0A141E80 is 10, 20, 30 with alpha 0x80. Only alpha 0 is replaced by the key;
// alpha 1 and 0x80 keep their colour at full opacity.
TEST(PngDecoder, KeyColourReplacesOnlyFullyTransparentPixels) {
    struct Case {
        std::uint32_t Rgba;
        TColor Key;
        Pixel Expected;
    } cases[] = {
        {0x0A141E00, kDefaultKeyColor, {239, 205, 171, 255}}, // alpha 0: the key colour
        {0x0A141E01, kDefaultKeyColor, {10, 20, 30, 255}},    // alpha 1: its own colour
        {0x0A141E80, kDefaultKeyColor, {10, 20, 30, 255}},    // half: not blended
        {0x0A141EFF, kDefaultKeyColor, {10, 20, 30, 255}},
        {0x0A141E00, 0x0000FF, {255, 0, 0, 255}}, // another key: red in the low byte
        {0x0A141E00, static_cast<TColor>(0xFF00000F), {240, 240, 240, 255}}, // system colour
    };
    for (const Case& c : cases) {
        auto bitmap = DecodePng(EncodeRgbaPng(1, 1, {c.Rgba}), c.Key);
        ASSERT_TRUE(bitmap);
        // The keyed variant folds alpha into the key, so its result is always 24 bits per pixel
        // whatever the source had.
        EXPECT_EQ(bitmap->BitsPerPixel, 24);
        // std::hex prints the failing input word, because the cases are not otherwise named.
        EXPECT_EQ(PixelAt(*bitmap, 0, 0), c.Expected) << std::hex << c.Rgba;
    }
}

// The stride rounds 3w up to a multiple of four. Width 1 gives 3+1=4, width 2 gives 6+2=8, width 3
// gives 9+3=12, width 4 gives 12+0=12 and width 5 gives 15+1=16.
TEST(PngDecoder, RowsAreBottomUpAndPaddedToFourBytes) {
    // Width w gives 3w pixel bytes and w mod 4 filler bytes.
    for (int width : {1, 2, 3, 4, 5}) {
        // Pixels are given row by row from the top, so index 0 is the top-left pixel and index
        // width is the first pixel of the second, bottom row.
        std::vector<std::uint32_t> pixels(width * 2, 0x112233FF);
        pixels[0] = 0xFF0000FF;     // top-left red
        pixels[width] = 0x0000FFFF; // bottom-left blue
        auto bitmap = DecodePng(EncodeRgbaPng(width, 2, pixels));
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->Stride, width * 3 + width % 4) << width;
        // The buffer holds exactly Stride times Height bytes, with no slack after the last row.
        EXPECT_EQ(bitmap->Pixels.size(), std::size_t(bitmap->Stride) * 2);
        // The first stored row is the bottom one: blue, green, red bytes of the blue pixel.
        EXPECT_EQ(bitmap->Pixels[0], 0xFF);
        EXPECT_EQ(bitmap->Pixels[2], 0x00);
        // Row(1) counts stored rows, not picture rows: with bottom-up storage it is the top row,
        // and byte 2 is the red of the top-left pixel.
        EXPECT_EQ(bitmap->Row(1)[2], 0xFF); // red of the top-left pixel
    }
}

TEST(PngDecoder, KeepAlphaVariantHas32BitsAndUnchangedAlpha) {
    // The first pixel has alpha 0 but must keep its colour 1, 2, 3, because kKeepAlpha applies no
    // key.
    auto bitmap = DecodePng(EncodeRgbaPng(3, 1, {0x01020300, 0x04050601, 0x070809FE}), kKeepAlpha);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->BitsPerPixel, 32);
    // Four bytes times three pixels is 12, already a multiple of four, so no filler follows.
    EXPECT_EQ(bitmap->Stride, 12);
    const Bytes expected = {0x03, 0x02, 0x01, 0x00, 0x06, 0x05, 0x04, 0x01, 0x09, 0x08, 0x07, 0xFE};
    EXPECT_EQ(Bytes(bitmap->Pixels.begin(), bitmap->Pixels.end()), expected);
}

// Each layout is decoded with alpha kept, and its first and last pixel are checked. Worked cases:
// grey 1-bit byte 0x80 gives bit 1 (white) then bit 0 (black). Palette 4-bit byte 0x10 gives index
// 1 (40, 50, 60) then index 0. In RGB 16 the sample 0x1234 keeps its high byte 0x12. A palette
// tRNS of {0x00} makes entry 0 transparent. A grey tRNS of 0x00, 0x40 marks grey 0x40 transparent.
TEST(PngDecoder, OtherColourTypesAreConvertedToRgba) {
    struct Case {
        const char* What;
        PngLayout Layout;
        Pixel First;  // top-left, read from the 32-bit variant
        Pixel Second; // the next pixel
    } cases[] = {
        {"grey 8",
         {2, 1, PNG_COLOR_TYPE_GRAY, 8, {0x40, 0xC0}, {}, {}, false},
         {0x40, 0x40, 0x40, 255},
         {0xC0, 0xC0, 0xC0, 255}},
        {"grey 1",
         {2, 1, PNG_COLOR_TYPE_GRAY, 1, {0x80}, {}, {}, false},
         {255, 255, 255, 255},
         {0, 0, 0, 255}},
        {"grey 8 with tRNS",
         {2, 1, PNG_COLOR_TYPE_GRAY, 8, {0x40, 0xC0}, {}, {0x00, 0x40}, false},
         {0x40, 0x40, 0x40, 0},
         {0xC0, 0xC0, 0xC0, 255}},
        {"grey + alpha",
         {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0x40, 0x00, 0xC0, 0x7F}, {}, {}, false},
         {0x40, 0x40, 0x40, 0},
         {0xC0, 0xC0, 0xC0, 0x7F}},
        {"palette + tRNS",
         {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {10, 20, 30, 40, 50, 60}, {0x00}, false},
         {40, 50, 60, 255},
         {10, 20, 30, 0}},
        {"palette 4 bit",
         {2, 1, PNG_COLOR_TYPE_PALETTE, 4, {0x10}, {10, 20, 30, 40, 50, 60}, {}, false},
         {40, 50, 60, 255},
         {10, 20, 30, 255}},
        {"rgb 8",
         {2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}, {}, {}, false},
         {1, 2, 3, 255},
         {4, 5, 6, 255}},
        {"rgb 16",
         {2,
          1,
          PNG_COLOR_TYPE_RGB,
          16,
          {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF, 0, 0, 0x80, 0x00},
          {},
          {},
          false},
         {0x12, 0x56, 0x9A, 255},
         {0xFF, 0x00, 0x80, 255}},
        {"rgba 16",
         {1, 1, PNG_COLOR_TYPE_RGBA, 16, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, {}, {}, false},
         {255, 0, 0, 0},
         {255, 0, 0, 0}},
        {"rgb with tRNS",
         {2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}, {}, {0, 4, 0, 5, 0, 6}, false},
         {1, 2, 3, 255},
         {4, 5, 6, 0}},
        {"interlaced",
         {2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}, {}, {}, true},
         {1, 2, 3, 255},
         {4, 5, 6, 255}},
    };
    for (const Case& c : cases) {
        Bytes bytes = EncodePng(c.Layout);
        auto alpha = DecodePng(bytes, kKeepAlpha);
        ASSERT_TRUE(alpha) << c.What;
        EXPECT_EQ(PixelAt(*alpha, 0, 0), c.First) << c.What;
        // For a one-pixel-wide layout, as in "rgba 16", the last pixel is the first, so First is
        // expected twice.
        EXPECT_EQ(PixelAt(*alpha, c.Layout.Width - 1, 0), c.Layout.Width > 1 ? c.Second : c.First)
            << c.What;
        // The keyed variant gives transparent pixels the key colour.
        auto keyed = DecodePng(bytes);
        ASSERT_TRUE(keyed) << c.What;
        // The keyed expectation is derived from First. For example, "grey + alpha" starts with
        // alpha 0 and becomes the key {239, 205, 171}, while "grey 8" stays 0x40 grey, opaque.
        Pixel expected = c.First.Alpha == 0 ? Pixel{239, 205, 171, 255}
                                            : Pixel{c.First.Red, c.First.Green, c.First.Blue, 255};
        EXPECT_EQ(PixelAt(*keyed, 0, 0), expected) << c.What;
    }
}

TEST(PngDecoder, DamagedDataGivesNoBitmap) {
    std::vector<std::uint32_t> pixels(40 * 30);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) | 0xFF;
    Bytes good = EncodeRgbaPng(40, 30, pixels);
    // The undamaged encoding must decode; otherwise each refusal below would prove nothing.
    ASSERT_TRUE(DecodePng(good));
    Bytes badCrc = good;
    // Flipping bits in the middle keeps the file's length and chunk layout but changes data that
    // its checksum covers.
    badCrc[good.size() / 2] ^= 0x55; // inside the image data
    Bytes zeroWidth = good;
    // By the PNG layout, the width field follows the 8-byte signature and the IHDR length and
    // type, at offsets 16 to 19. That is also why 33 bytes (8 plus a 25-byte IHDR chunk) is
    // "header only", and why dropping 12 bytes removes the empty end chunk.
    zeroWidth[16] = zeroWidth[17] = zeroWidth[18] = zeroWidth[19] = 0;
    const std::pair<const char*, Bytes> cases[] = {
        {"empty", {}},
        {"signature only", Bytes(good.begin(), good.begin() + 8)},
        {"header only", Bytes(good.begin(), good.begin() + 33)},
        {"cut in the image data", Bytes(good.begin(), good.begin() + good.size() / 2)},
        {"no end chunk", Bytes(good.begin(), good.end() - 12)},
        {"image data changed", badCrc},
        {"zero width", zeroWidth},
        {"not a PNG", Bytes(64, 0x42)},
    };
    // Both variants must refuse each case, since they return different pixel formats.
    for (const auto& [what, bytes] : cases) {
        EXPECT_FALSE(DecodePng(bytes)) << what;
        EXPECT_FALSE(DecodePng(bytes, kKeepAlpha)) << what;
    }
}

// Rows the test owns, with a wider stride than the picture needs.
struct OwnRows {
    // Rows as written by the decoder, kStride bytes apart.
    std::vector<std::uint8_t> Bytes;
    // Dimensions the decoder reported, recorded even when the request is refused.
    int Width = 0, Height = 0;
    // When set, For returns null so the loader has nowhere to write.
    bool Refuse = false;
    // 64 bytes is far more than the 8 a two-pixel row needs, so any byte written past a row shows
    // as a changed 0xEE filler.
    static constexpr std::size_t kStride = 64;
    // Row-buffer callback. The loader passes back self, asks for width by height, and receives the
    // stride through the out-parameter. The 0xEE filling happens only when the buffer is granted.
    static std::uint8_t* For(void* self, int width, int height, std::size_t* stride) {
        auto& rows = *static_cast<OwnRows*>(self);
        rows.Width = width;
        rows.Height = height;
        if (rows.Refuse)
            return nullptr;
        rows.Bytes.assign(kStride * height, 0xEE);
        *stride = kStride;
        return rows.Bytes.data();
    }
};

// Unlike Bitmap, the rows arrive top-down as blue, green, red, 0xFF, so the top row starts at
// offset 0.
TEST(PngDecoder, IntoRowsGivesOpaqueTopDownPixelsWithTheKeyColour) {
    const std::vector<std::uint32_t> pixels = {0x0A141E00, 0x0A141E80, 0xFF0000FF, 0x0000FFFF};
    const Bytes png = EncodeRgbaPng(2, 2, pixels);
    OwnRows rows;
    MemoryReadStream stream(png);
    ASSERT_TRUE(
        LoadPNGintoRows(stream, kDefaultKeyColor, PngOrigin::Embedded, OwnRows::For, &rows));
    EXPECT_EQ(rows.Width, 2);
    EXPECT_EQ(rows.Height, 2);
    const std::uint8_t* top = rows.Bytes.data();
    const std::uint8_t* bottom = top + OwnRows::kStride;
    // Blue, green, red, 0xFF: the key colour for alpha 0, the own colour unblended otherwise.
    EXPECT_EQ(std::vector<std::uint8_t>(top, top + 8),
              (std::vector<std::uint8_t>{171, 205, 239, 255, 30, 20, 10, 255}));
    EXPECT_EQ(std::vector<std::uint8_t>(bottom, bottom + 8),
              (std::vector<std::uint8_t>{0, 0, 255, 255, 255, 0, 0, 255}));
    // Offset 8 is the first byte after two 4-byte pixels.
    EXPECT_EQ(top[8], 0xEE) << "nothing written past the row";

    rows.Refuse = true;
    MemoryReadStream again(png);
    // A refused row buffer must make the whole load fail.
    EXPECT_FALSE(LoadPNGintoRows(again, kDefaultKeyColor, PngOrigin::Outside, OwnRows::For, &rows));
    rows.Refuse = false;
    const Bytes cut(png.begin(), png.begin() + png.size() / 2);
    MemoryReadStream damaged(cut);
    // Half the file ends inside the image data, so the load must fail even though rows may already
    // have been granted.
    EXPECT_FALSE(
        LoadPNGintoRows(damaged, kDefaultKeyColor, PngOrigin::Outside, OwnRows::For, &rows));
}

TEST(JpegDecoder, DecodesColourAndGreyTo24Bits) {
    auto colour = DecodeJpeg(SolidJpeg(17, 9, 200, 40, 90));
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->Width, 17);
    EXPECT_EQ(colour->Height, 9);
    EXPECT_EQ(colour->BitsPerPixel, 24);
    // 17 times 3 is 51 bytes, padded to 52.
    EXPECT_EQ(colour->Stride, 17 * 3 + 1);
    // The bottom-right pixel checks that padding does not shift the last row. JPEG is lossy, hence
    // the tolerance of 3.
    Pixel p = PixelAt(*colour, 16, 8);
    EXPECT_NEAR(p.Red, 200, 3);
    EXPECT_NEAR(p.Green, 40, 3);
    EXPECT_NEAR(p.Blue, 90, 3);

    auto grey = DecodeJpeg(SolidJpeg(8, 8, 77, 0, 0, 1));
    ASSERT_TRUE(grey);
    // The grey picture is expanded to three equal channels with no tolerance.
    EXPECT_EQ(PixelAt(*grey, 3, 3), (Pixel{77, 77, 77, 255}));
}

TEST(JpegDecoder, DamagedDataGivesNoBitmap) {
    Bytes good = SolidJpeg(64, 64, 10, 200, 30);
    Bytes badMarker = good;
    // Bytes 0 and 1 are the start-of-image marker, so byte 2 is the 0xFF that must open the next
    // marker.
    badMarker[2] = 0x00; // the first marker after the start of image
    const std::pair<const char*, Bytes> cases[] = {
        {"empty", {}},
        {"start of image only", Bytes(good.begin(), good.begin() + 2)},
        {"cut in the headers", Bytes(good.begin(), good.begin() + 100)},
        {"cut in the scan", Bytes(good.begin(), good.begin() + good.size() - 40)},
        {"bad marker", badMarker},
        {"not a JPEG", Bytes(200, 0x42)},
    };
    // Each damage case must give no bitmap.
    for (const auto& [what, bytes] : cases)
        EXPECT_FALSE(DecodeJpeg(bytes)) << what;
}

TEST(ImageDecoders, RefusePicturesOverThePixelLimit) {
    const Bytes png = SolidPng(3, 2, 1, 2, 3);
    const Bytes jpeg = SolidJpeg(3, 2, 1, 2, 3);
    const Bytes bmp = Bmp24(3, 2, std::vector<std::uint32_t>(6));
    // The pictures have 3 times 2, that is 6, pixels. A limit of 5 refuses every decoder and both
    // PNG variants, and 6 accepts, so the limit is an inclusive pixel count.
    for (auto [limit, decodes] : {std::pair{5, false}, std::pair{6, true}}) {
        SetDecodedPixelLimit(limit);
        EXPECT_EQ(DecodePng(png) != nullptr, decodes) << limit;
        EXPECT_EQ(DecodePng(png, kKeepAlpha) != nullptr, decodes) << limit;
        EXPECT_EQ(DecodeJpeg(jpeg) != nullptr, decodes) << limit;
        EXPECT_EQ(DecodeBmp(bmp) != nullptr, decodes) << limit;
    }
    // The limit persists between calls, so it is set back to kMaxBitmapPixels before the next
    // check.
    SetDecodedPixelLimit(kMaxBitmapPixels);
    // Wider than any bitmap may be, whatever the limit.
    PngLayout wide{kMaxBitmapSide + 1,
                   1,
                   PNG_COLOR_TYPE_GRAY,
                   1,
                   Bytes((kMaxBitmapSide + 8) / 8),
                   {},
                   {},
                   false};
    EXPECT_FALSE(DecodePng(EncodePng(wide)));
}

TEST(BmpDecoder, Decodes24BitAndRefusesWhatItCannotRead) {
    auto bitmap =
        DecodeBmp(Bmp24(3, 2, {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112}));
    ASSERT_TRUE(bitmap);
    // The word 0x010203 reads as red 1, green 2, blue 3, and (2, 1) is the last pixel of the six.
    EXPECT_EQ(PixelAt(*bitmap, 0, 0), (Pixel{1, 2, 3, 255}));
    EXPECT_EQ(PixelAt(*bitmap, 2, 1), (Pixel{0x10, 0x11, 0x12, 255}));

    Bytes good = Bmp24(3, 2, std::vector<std::uint32_t>(6));
    Bytes rle = good;
    // By the BMP layout, offset 30 is the compression field: 14 file-header bytes plus 16 into the
    // info header.
    rle[30] = 1; // run-length compression
    // Rows of 9 bytes pad to 12, so dropping 4 bytes cuts into the last row's data.
    EXPECT_FALSE(DecodeBmp(Bytes(good.begin(), good.end() - 4)));
    EXPECT_FALSE(DecodeBmp(rle));
    // Twenty bytes end before the info header does.
    EXPECT_FALSE(DecodeBmp(Bytes(good.begin(), good.begin() + 20)));
}

TEST(BmpDecoder, PaletteAndTopDownRows) {
    // 8-bit, 2 x 2, top-down (negative height), palette {red, blue}.
    Bytes b = {'B', 'M', 0, 0, 0, 0, 0, 0,    0,    0,    62,   0, 0, 0, 40,
               0,   0,   0, 2, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 8, 0};
    // The data offset 62 is 14 plus 40 header bytes plus two 4-byte palette entries. The height
    // 0xFFFFFFFE is -2, meaning top-down, and the depth is 8 bits.
    b.resize(54, 0);
    b[46] = 2; // colours used
    // Palette entries are blue, green, red, reserved: index 0 is red and index 1 is blue.
    const Bytes palette = {0, 0, 255, 0, 255, 0, 0, 0};
    b.insert(b.end(), palette.begin(), palette.end());
    // Each 2-byte row of indices is padded to 4 bytes. The top row is {1, 0}, blue then red, and
    // the next is {0, 1}.
    const Bytes rows = {1, 0, 0, 0, 0, 1, 0, 0};
    b.insert(b.end(), rows.begin(), rows.end());
    auto bitmap = DecodeBmp(b);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(PixelAt(*bitmap, 0, 0), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(PixelAt(*bitmap, 1, 0), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(*bitmap, 1, 1), (Pixel{0, 0, 255, 255}));
}

} // namespace
