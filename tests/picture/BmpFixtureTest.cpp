// Hand-made files: hostile sizes that must be refused without allocating what
// the header claims, RLE streams that reach outside the picture, and the bit
// layouts of the pixel formats.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/BmpDecoder.h"
#include "tests/picture/AllocationProbe.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/FrameFileLoading.h"

namespace quenfrel::picture {
namespace {

using test::BmpLayout;
using test::MakeBmp;

// Colours are 0xBBGGRR: red is the low byte, so the bytes blue 1, green 2, red 3 of a stored pixel
// read as 0x010203.
constexpr std::uint32_t K = 0x000000, W = 0xFFFFFF, R = 0x0000FF, G = 0x00FF00, B = 0xFF0000;

struct RefusalCase {
    const char* what;
    BmpLayout layout;
    const char* reason;  // a part of the error
};

// The pixel bytes are given apart from the size, so a header can claim far more than the file
// holds: 32767 x 32767 over 100000 bytes, for example.
BmpLayout Rgb24(std::int32_t width, std::int32_t height, std::size_t pixelBytes) {
    BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.pixels.assign(pixelBytes, 0x55);
    return layout;
}

// Works on its own copy and returns it, so a case can change one field inside the table.
BmpLayout With(BmpLayout layout, auto change) {
    change(layout);
    return layout;
}

TEST(BmpRefusal, RefusesWithAReasonAndWithoutAllocatingTheClaim) {
    const RefusalCase cases[] = {
        {"width over 32767", Rgb24(32768, 1, 16), "at most 32767"},
        {"height over 32767, top-down", Rgb24(1, -32768, 16), "at most 32767"},
        {"core header 40000 wide",
         With(Rgb24(40000, 2, 16), [](BmpLayout& s) { s.headerSize = 12; }), "at most 32767"},
        {"huge width and height", Rgb24(0x7FFFFFFF, 0x7FFFFFFF, 16), "at most 32767"},
        {"rows past the end", Rgb24(32767, 32767, 100000), "runs past the end of the file"},
        {"last row cut short", Rgb24(2, 2, 8 + 5), "runs past the end of the file"},
        {"pixel offset past the end",
         With(Rgb24(1, 1, 4), [](BmpLayout& s) { s.pixelOffset = 0x40000000; }),
         "lies past the end of the file"},
        {"palette past the end",
         With(Rgb24(1, 1, 0),
              [](BmpLayout& s) {
                  s.bitCount = 8;
                  // 256 entries of 4 bytes would take 1024 bytes, but 8 bytes of palette follow
                  // the header.
                  s.coloursUsed = 256;
                  s.palette = {R, G};
              }),
         "palette runs past the end"},
        {"palette claiming 2^32-1 colours",
         With(Rgb24(1, 1, 4),
              [](BmpLayout& s) {
                  s.bitCount = 8;
                  // Four bytes for each of these colours no longer fits 32 bits: the product wraps
                  // to 0xFFFFFFFC. The palette really holds two entries, so the file is refused
                  // although 8-bit pixels could use no more than 256.
                  s.coloursUsed = 0xFFFFFFFF;
                  s.palette = {R, G};
              }),
         "palette runs past the end"},
        {"zero width", Rgb24(0, 1, 4), "width is not positive"},
        {"negative width", Rgb24(-5, 1, 16), "width is not positive"},
        {"zero height", Rgb24(1, 0, 4), "height is zero"},
        {"unknown header size", With(Rgb24(1, 1, 4), [](BmpLayout& s) { s.headerSize = 44; }),
         "unknown size (44 bytes)"},
        {"OS/2 2.x header", With(Rgb24(1, 1, 4), [](BmpLayout& s) { s.headerSize = 64; }),
         "OS/2 2.x"},
        {"3 bits per pixel", With(Rgb24(1, 1, 4), [](BmpLayout& s) { s.bitCount = 3; }),
         "bits per pixel (3)"},
        {"RLE8 at 24 bits", With(Rgb24(1, 1, 4), [](BmpLayout& s) { s.compression = 1; }),
         "not 8 bits per pixel"},
        {"masks at 8 bits",
         With(Rgb24(1, 1, 4),
              [](BmpLayout& s) {
                  s.bitCount = 8;
                  s.compression = 3;
              }),
         "not 16 or 32 bits"},
        {"top-down RLE",
         With(Rgb24(1, -1, 4),
              [](BmpLayout& s) {
                  s.bitCount = 8;
                  s.compression = 1;
              }),
         "top-down"},
        {"embedded PNG", With(Rgb24(1, 1, 4), [](BmpLayout& s) { s.compression = 5; }), "PNG"},
        {"unknown compression", With(Rgb24(1, 1, 4), [](BmpLayout& s) { s.compression = 9; }),
         "unknown compression (9)"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Built before the probe starts, so the file's own buffer does not count as an allocation
        // of the decoder.
        auto file = MakeBmp(c.layout);
        test::AllocationProbe probe;
        DecodeResult result = DecodeBmp(file);
        EXPECT_FALSE(result.ok());
        EXPECT_NE(ReasonOf(result).find(c.reason), std::string::npos) << ReasonOf(result);
        EXPECT_TRUE(result.image.pixels.empty());
        // The probe also sees the strings made by the checks above, so the limit leaves room for
        // small allocations while staying far below the large claims in the table.
        EXPECT_LT(probe.Largest(), 4096u);
    }
    // The probe does see a picture's allocation.
    auto file = MakeBmp(Rgb24(64, 64, 64 * 64 * 3));
    test::AllocationProbe probe;
    EXPECT_TRUE(DecodeBmp(file).ok());
    // 64 x 64 pixels of 4 bytes are 16384 bytes, more than the 12288 stored in the file. Without
    // this check a probe that recorded nothing would pass all the cases above.
    EXPECT_GE(probe.Largest(), 64u * 64u * 4u);
}

TEST(BmpRefusal, RefusesWhatIsNoBitmapFile) {
    // As long as a BMP file header, but with a wrong second letter, so the signature and not the
    // length is at fault.
    std::vector<std::uint8_t> notBmp = {'B', 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    auto cut = MakeBmp(Rgb24(1, 1, 4));
    // The file header takes 14 bytes, so 16 bytes of the bitmap header are left.
    cut.resize(30);
    auto cutFileHeader = MakeBmp(Rgb24(1, 1, 4));
    // Two bytes short of the file header, with the signature intact. That gives another reason
    // than the empty file, which has no signature to recognise.
    cutFileHeader.resize(12);
    EXPECT_NE(ReasonOf(DecodeBmp(notBmp)).find("not a BMP file"), std::string::npos);
    EXPECT_NE(ReasonOf(DecodeBmp({})).find("not a BMP file"), std::string::npos);
    EXPECT_NE(ReasonOf(DecodeBmp(cut)).find("ends inside its bitmap header"), std::string::npos);
    EXPECT_NE(ReasonOf(DecodeBmp(cutFileHeader)).find("ends inside its file header"),
              std::string::npos);
    EXPECT_EQ(ReasonOf(LoadBmpFile("/nonexistent/frame.bmp")), "the file cannot be opened");
}

TEST(BmpClaims, ReadsHugeColourCountsWithoutAllocatingThem) {
    BmpLayout layout;
    layout.width = 2;
    layout.bitCount = 8;
    layout.coloursUsed = 0xFFFFFFFF;  // only 256 can be used
    // All 256 entries are in the file this time, so the same claim that is refused with two
    // entries is accepted here.
    layout.palette.assign(256, W);
    layout.palette[1] = R;
    // Index 1 is the red entry and 200 a white one; the two zeros pad the row to 4 bytes.
    layout.pixels = {1, 200, 0, 0};
    auto file = MakeBmp(layout);
    test::AllocationProbe probe;
    DecodeResult result = DecodeBmp(file);
    ASSERT_TRUE(result.ok()) << result.problem->reason;
    EXPECT_EQ(result.image.pixels, (std::vector<std::uint32_t>{R, W}));
    EXPECT_LT(probe.Largest(), 4096u);
}

struct PixelCase {
    const char* what;
    BmpLayout layout;
    std::vector<std::uint32_t> expected;  // rows from the top
};

BmpLayout Indexed(std::uint16_t bits, std::int32_t width, std::int32_t height,
                  std::vector<std::uint32_t> palette, std::vector<std::uint8_t> pixels,
                  std::uint32_t compression = 0) {
    BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bitCount = bits;
    layout.compression = compression;
    // Read before the palette is moved away on the next line, as the moved-from vector no longer
    // has its size. The direct-colour formats pass an empty palette and so claim 0 colours.
    layout.coloursUsed = static_cast<std::uint32_t>(palette.size());
    layout.palette = std::move(palette);
    layout.pixels = std::move(pixels);
    return layout;
}

void ExpectPixels(const std::vector<PixelCase>& cases) {
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.what);
        DecodeResult result = DecodeBmp(MakeBmp(c.layout));
        // A fatal failure returns from this function, so the cases after a file that fails to
        // decode are not run.
        ASSERT_TRUE(result.ok()) << result.problem->reason;
        EXPECT_EQ(result.image.width, c.layout.width);
        // A negative height marks rows stored from the top; the decoded picture has a positive
        // height either way.
        EXPECT_EQ(result.image.height, std::abs(c.layout.height));
        EXPECT_EQ(result.image.pixels, c.expected);
    }
}

TEST(BmpRle, CutsRunsAtThePictureAndLeavesUnpaintedPixelsBlack) {
    // Index 0 is red, so an unpainted pixel, which must be black, can't be mistaken for one
    // painted with index 0.
    const std::vector<std::uint32_t> rgb = {R, G, B};
    constexpr std::uint32_t kRle8 = 1, kRle4 = 2;
    // Rows are stored from the bottom, so the first run lands in the last expected row: {255, 1}
    // is cut to three greens there. {0, 0} ends a row, {0, 1} the bitmap, and {0, 2, dx, dy} moves
    // right and up. In the delta case one green is painted, the position goes from x = 1 to x = 2
    // one row up, and blue is painted there. Other counts after a 0 start a literal, padded to an
    // even number of bytes; one that the stream cuts short paints nothing.
    ExpectPixels({
        {"run longer than the row",
         Indexed(8, 3, 2, rgb, {255, 1, 0, 0, 2, 2, 0, 1}, kRle8),
         {B, B, K, G, G, G}},
        {"rows beyond the last",
         Indexed(8, 1, 1, rgb, {1, 1, 0, 0, 1, 2, 0, 0, 255, 2, 0, 1}, kRle8),
         {G}},
        {"delta jumps over pixels",
         Indexed(8, 3, 2, rgb, {1, 1, 0, 2, 1, 1, 1, 2, 0, 1}, kRle8),
         {K, K, B, G, K, K}},
        {"delta far outside",
         Indexed(8, 2, 2, rgb, {0, 2, 255, 255, 2, 1, 0, 1}, kRle8),
         {K, K, K, K}},
        {"literal with its padding byte",
         Indexed(8, 4, 1, rgb, {0, 3, 2, 1, 0, 0xEE, 1, 2, 0, 1}, kRle8),
         {B, G, R, B}},
        {"literal longer than the row",
         Indexed(8, 2, 1, rgb, {0, 4, 2, 1, 0, 1, 0, 1}, kRle8),
         {B, G}},
        {"stream ends inside a literal", Indexed(8, 4, 1, rgb, {0, 4, 1}, kRle8), {K, K, K, K}},
        {"stream ends without end of bitmap", Indexed(8, 2, 1, rgb, {1, 1}, kRle8), {G, K}},
        {"index beyond the palette", Indexed(8, 2, 1, rgb, {2, 7, 0, 1}, kRle8), {K, K}},
        {"RLE4 run alternates its two indexes",
         Indexed(4, 5, 1, rgb, {5, 0x12, 0, 1}, kRle4),
         {G, B, G, B, G}},
        {"RLE4 odd literal",
         Indexed(4, 4, 1, rgb, {0, 3, 0x21, 0x00, 1, 0x00, 0, 1}, kRle4),
         {B, G, R, R}},
    });
}

TEST(BmpFormats, ReadsEachBitLayout) {
    // The second pixel is 0x0821, a 1 in each field. Five bits widen to 1 << 3 = 8 and the six of
    // green to 1 << 2 = 4, which gives 0x080408.
    BmpLayout rgb565 = Indexed(16, 2, 1, {}, {0xFF, 0xFF, 0x21, 0x08});
    rgb565.compression = 3;
    rgb565.masks = {0xF800, 0x07E0, 0x001F};
    BmpLayout bits32 = Indexed(32, 1, 1, {}, {0x01, 0x00, 0xC0, 0xAA});
    bits32.compression = 3;
    // The pixel is 0xAAC00001. Its red bit gives 0x80 | 0x40 = 0xC0, as the bits are repeated once
    // and not until the byte is full; 0x2AB >> 2 leaves 0xAA for blue.
    bits32.masks = {0x01, 0x02, 0xFFC00000};  // 1-bit red and green, 10-bit blue 0x2AB
    BmpLayout core = Indexed(24, 1, 1, {}, {0x10, 0x20, 0x30, 0});
    core.headerSize = 12;
    BmpLayout core8 = Indexed(8, 2, 1, {R, G}, {1, 0, 0, 0});
    core8.headerSize = 12;
    // A core header has no field for a colour count. The palette holds two entries where 8-bit
    // pixels could name 256, and the file must still be read.
    core8.coloursUsed = 0;
    BmpLayout v5 = Indexed(24, 1, 1, {}, {1, 2, 3, 0});
    v5.headerSize = 124;
    // Sub-byte pixels are taken from the top bits down: 0x1B is 00 01 10 11, so indexes 0, 1, 2,
    // 3. An index past the palette reads as black. Where two rows are stored bottom-up, the first
    // stored row is the last expected one.
    ExpectPixels({
        {"1 bit, most significant first",
         Indexed(1, 9, 1, {K, W}, {0xAA, 0x80, 0, 0}),
         {W, K, W, K, W, K, W, K, W}},
        {"2 bits", Indexed(2, 5, 1, {R, G, B, W}, {0x1B, 0xC0, 0, 0}), {R, G, B, W, W}},
        {"4 bits", Indexed(4, 3, 1, {R, G, B, W}, {0x12, 0x30, 0, 0}), {G, B, W}},
        {"8 bits beyond the palette", Indexed(8, 2, 1, {R, G}, {1, 5, 0, 0}), {G, K}},
        {"24 bits bottom-up",
         Indexed(24, 1, 2, {}, {1, 2, 3, 0, 4, 5, 6, 0}),
         {0x040506, 0x010203}},
        {"24 bits top-down",
         Indexed(24, 1, -2, {}, {1, 2, 3, 0, 4, 5, 6, 0}),
         {0x010203, 0x040506}},
        {"24 bits, last row without padding",
         Indexed(24, 1, 2, {}, {1, 2, 3, 0, 4, 5, 6}),
         {0x040506, 0x010203}},
        {"32 bits drop the fourth byte", Indexed(32, 1, 1, {}, {1, 2, 3, 0xFF}), {0x010203}},
        {"16 bits 5-6-5 widen by repeating the top bits", rgb565, {W, 0x080408}},
        {"32 bits: 1-bit fields widen to 0xC0, wide fields keep their top 8 bits",
         bits32,
         {0xAA00C0}},
        {"16 bits default 5-5-5", Indexed(16, 1, 1, {}, {0x1F, 0x7C, 0, 0}), {0xFF00FF}},
        {"core header, 24 bits", core, {0x102030}},
        {"core header, short palette", core8, {G, R}},
        {"V5 header", v5, {0x010203}},
    });
}

// Rows are read several bytes at a time: every width must give every pixel and
// read nothing past the last row's pixels (the file ends there, so an overread
// is out of bounds).
TEST(BmpFormats, ReadsEveryWidthUpToTheFilesEnd) {
    for (const std::uint16_t bits : {std::uint16_t{24}, std::uint16_t{32}}) {
        // Widths 1 to 9 cover rows shorter than a group of pixels read together, and rows that
        // leave different remainders after one.
        for (std::int32_t width = 1; width <= 9; ++width) {
            SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(width) + " wide");
            const std::size_t bytesPerPixel = bits / 8;
            // Holds no row padding: a 24-bit row one pixel wide has 3 bytes instead of 4, so the
            // file ends with the last pixel's own bytes.
            std::vector<std::uint8_t> stored(bytesPerPixel * std::size_t(width));
            // 37 is odd, so the values don't repeat within these at most 36 bytes, and a byte
            // taken from the wrong place changes the result.
            for (std::size_t i = 0; i < stored.size(); ++i)
                stored[i] = static_cast<std::uint8_t>(i * 37 + 1);
            std::vector<std::uint32_t> expected;
            for (std::size_t x = 0; x < std::size_t(width); ++x) {
                const std::uint8_t* pixel = &stored[x * bytesPerPixel];  // blue, green, red
                // At 24 bits the first pixel is stored as 1, 38, 75 and must read as 0x01264B. At
                // 32 bits the fourth byte is left out of the expected colour.
                expected.push_back(std::uint32_t{pixel[2]} | std::uint32_t{pixel[1]} << 8 |
                                   std::uint32_t{pixel[0]} << 16);
            }
            DecodeResult result = DecodeBmp(MakeBmp(Indexed(bits, width, 1, {}, stored)));
            ASSERT_TRUE(result.ok()) << result.problem->reason;
            EXPECT_EQ(result.image.pixels, expected);
        }
    }
}

}  // namespace
}  // namespace quenfrel::picture
