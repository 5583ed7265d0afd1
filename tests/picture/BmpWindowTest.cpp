// The decoder keeps only a window of the picture and counts the opaque pixels
// outside it: the window's pixels are those of the whole picture, for every
// stored format, and a file that claims a huge picture costs only the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "model/Colour.h"
#include "picture/BmpDecoder.h"
#include "tests/picture/AllocationProbe.h"
#include "tests/support/BmpFixture.h"

namespace quenfrel::picture {
namespace {

using test::BmpLayout;
using test::MakeBmp;

// Colours hold red in the low byte and blue in the third, so R is 0x0000FF and B is 0xFF0000.
constexpr std::uint32_t K = 0x000000, W = 0xFFFFFF, R = 0x0000FF, G = 0x00FF00, B = 0xFF0000;

// The decoder calls back with the picture's size to learn which window to keep. The tests here
// want a fixed window, cut or not, so the size is ignored.
WindowResult DecodeWindow(const std::vector<std::uint8_t>& file, PixelWindow window) {
    MemorySource source(file);
    return DecodeBmpWindow(source, [&](std::int32_t, std::int32_t) { return window; });
}

// Index i of a palette {K, W, R, G, B, ...} at pixel (x, y): stripes of
// transparent and opaque colours, so every window cuts through both.
std::uint8_t IndexAt(int x, int y, int colours) {
    // At (3, 2) with 8 colours: 21 + 6 + 6 % 5 = 28, and 28 % 8 = 4. The storing functions below
    // all draw from this one pattern.
    return static_cast<std::uint8_t>((x * 7 + y * 3 + (x * y) % 5) % colours);
}

// Rows bottom-up, each padded to four bytes.
std::vector<std::uint8_t> StoreIndexed(int bits, int width, int height, int colours) {
    // Rounds the row up to whole 32-bit words: 37 pixels of 4 bits are 148 bits, (148 + 31) / 32 =
    // 5 words, so 20 bytes.
    const std::size_t stride = (std::size_t(width) * bits + 31) / 32 * 4;
    std::vector<std::uint8_t> stored(stride * height, 0);
    for (int row = 0; row < height; ++row) {
        // The first stored row is the picture's bottom line.
        const int y = height - 1 - row;
        for (int x = 0; x < width; ++x) {
            const std::size_t bit = std::size_t(x) * bits;
            // The leftmost pixel takes the highest bits of its byte: with 2 bits, pixel 1 starts
            // at bit 2 and is shifted by 8 - 2 - 2 = 4. The index must be below 2 to the power of
            // `bits`, or it would spill into its neighbour; callers ensure this through `colours`.
            stored[row * stride + bit / 8] |=
                static_cast<std::uint8_t>(IndexAt(x, y, colours) << (8 - bits - bit % 8));
        }
    }
    return stored;
}

// RLE8 with runs of equal indexes, black stretches jumped over by deltas.
std::vector<std::uint8_t> StoreRle8(int width, int height, int colours) {
    std::vector<std::uint8_t> stream;
    for (int row = 0; row < height; ++row) {
        const int y = height - 1 - row;
        for (int x = 0; x < width;) {
            const std::uint8_t index = IndexAt(x, y, colours);
            // A run's length is one byte in RLE8, so it stops at 255 and a longer stretch becomes
            // several runs.
            int run = 1;
            while (x + run < width && run < 255 && IndexAt(x + run, y, colours) == index) ++run;
            // The escape 0, 2, run, 0 moves right without writing anything, so these pixels come
            // out right only if the decoder makes skipped pixels black, the colour of palette
            // entry 0. A black run that reaches the end of the line is written as an ordinary run.
            if (index == 0 && x + run < width) {
                stream.insert(stream.end(), {0, 2, static_cast<std::uint8_t>(run), 0});
            } else {
                stream.insert(stream.end(), {static_cast<std::uint8_t>(run), index});
            }
            x += run;
        }
        // Ends the line: the next row starts again at column 0.
        stream.insert(stream.end(), {0, 0});
    }
    // Ends the bitmap.
    stream.insert(stream.end(), {0, 1});
    return stream;
}

BmpLayout Layout(int bits, int width, int height, std::uint32_t compression,
                 std::vector<std::uint8_t> pixels) {
    BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bitCount = static_cast<std::uint16_t>(bits);
    layout.compression = compression;
    if (bits <= 8) {
        layout.palette = {K, W, R, G, B, 0x808080, 0xF8F8F8, 0x070707};
        // Cuts the palette to what the depth can address: two entries for 1 bit, four for 2 bits,
        // all eight for 4 and 8 bits. The minimum keeps it from growing past the eight real
        // colours.
        layout.palette.resize(std::min<std::size_t>(layout.palette.size(), 1u << bits));
        layout.coloursUsed = static_cast<std::uint32_t>(layout.palette.size());
    }
    layout.pixels = std::move(pixels);
    return layout;
}

std::vector<std::uint8_t> StoreRgb24(int width, int height) {
    const std::uint32_t colours[] = {K, W, R, G, B, 0x808080, 0xF8F8F8, 0x070707};
    // 37 pixels take 111 bytes, padded to 112.
    const std::size_t stride = (std::size_t(width) * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> stored(stride * height, 0);
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            // The same eight colours as the palette in Layout, indexed by the same pattern.
            const std::uint32_t c = colours[IndexAt(x, height - 1 - row, 8)];
            std::uint8_t* p = &stored[row * stride + x * 3];
            // A file stores blue, green, red, while the colour value has blue in its third byte,
            // so the bytes go out from the high one down.
            p[0] = static_cast<std::uint8_t>(c >> 16);
            p[1] = static_cast<std::uint8_t>(c >> 8);
            p[2] = static_cast<std::uint8_t>(c);
        }
    return stored;
}

// The full decode of each file serves as the reference for its windowed decodes, so this test
// shows that the two agree, not that the colours themselves are right.
TEST(BmpWindow, HoldsTheWholePicturesPixelsAndCountsTheOpaqueOnesOutside) {
    constexpr int kWidth = 37, kHeight = 23;
    struct Format {
        const char* what;
        BmpLayout layout;
    };
    BmpLayout topDown = Layout(24, kWidth, kHeight, 0, StoreRgb24(kWidth, kHeight));
    // A negative height means the top row is stored first. The bytes are the bottom-up ones, so
    // the picture is turned upside down, which does no harm as the window is compared with the
    // full decode of the same file.
    topDown.height = -kHeight;
    // The RLE4 stream draws five pixels alternating 1 and 2, ends the line, draws 3, 4, 3, then
    // moves one right and one row on. Its last run of two starts in column 4 of a picture 5 wide,
    // so the second pixel falls past the right edge.
    const Format formats[] = {
        {"1 bit", Layout(1, kWidth, kHeight, 0, StoreIndexed(1, kWidth, kHeight, 2))},
        {"2 bits", Layout(2, kWidth, kHeight, 0, StoreIndexed(2, kWidth, kHeight, 4))},
        {"4 bits", Layout(4, kWidth, kHeight, 0, StoreIndexed(4, kWidth, kHeight, 8))},
        {"8 bits", Layout(8, kWidth, kHeight, 0, StoreIndexed(8, kWidth, kHeight, 8))},
        {"24 bits", Layout(24, kWidth, kHeight, 0, StoreRgb24(kWidth, kHeight))},
        {"24 bits top-down", topDown},
        {"RLE8 with deltas", Layout(8, kWidth, kHeight, 1, StoreRle8(kWidth, kHeight, 8))},
        {"RLE4 runs", Layout(4, 5, 3, 2, {5, 0x12, 0, 0, 3, 0x34, 0, 2, 1, 1, 2, 0x40, 0, 1})},
    };
    // In the 37 x 23 pictures these are, in turn: larger than the picture, inside it, cut at the
    // top left to 8 x 6, cut at the bottom right to 7 x 8, of zero width, wholly to the right, the
    // bottom row alone and the last column alone.
    const PixelWindow windows[] = {
        {0, 0, 1 << 20, 1 << 20}, {5, 3, 10, 7},  {-4, -9, 12, 15},
        {30, 15, 100, 100},       {1, 2, 0, 5},   {50, 1, 3, 3},
        {0, 22, 37, 1},           {36, 0, 1, 23},
    };
    for (const Format& format : formats) {
        const std::vector<std::uint8_t> file = MakeBmp(format.layout);
        const DecodeResult whole = DecodeBmp(file);
        ASSERT_TRUE(whole.ok()) << format.what << ": " << whole.problem->reason;
        const Image& all = whole.image;
        for (const PixelWindow& asked : windows) {
            SCOPED_TRACE(std::string(format.what) + ", window at " + std::to_string(asked.left) +
                         "," + std::to_string(asked.top) + " of " + std::to_string(asked.width) +
                         " x " + std::to_string(asked.height));
            const WindowResult read = DecodeWindow(file, asked);
            ASSERT_TRUE(read.ok()) << read.problem->reason;
            const WindowedPicture& picture = read.picture;
            EXPECT_EQ(picture.width, all.width);
            EXPECT_EQ(picture.height, all.height);
            // The counts use the window the decoder reports; the checks further down tie that
            // window to the one asked for.
            const PixelWindow& w = picture.window;
            std::vector<std::uint32_t> inside;
            std::uint64_t opaqueOutside = 0;
            for (int y = 0; y < all.height; ++y)
                for (int x = 0; x < all.width; ++x) {
                    const std::uint32_t c = all.pixels[std::size_t(y) * all.width + x];
                    if (x >= w.left && x < w.left + w.width && y >= w.top && y < w.top + w.height)
                        inside.push_back(c);
                    else
                        opaqueOutside += IsTransparent(ColourToRgb555(c)) ? 0 : 1;
                }
            // The window is what was asked, cut to the picture.
            const int left = std::clamp(asked.left, 0, all.width);
            const int top = std::clamp(asked.top, 0, all.height);
            // Using `left` as the lower bound keeps the width from going negative: a window at 50
            // in a picture 37 wide gives left = right = 37, while one from -4 with width 12 gives
            // 0 to 8.
            const int right = std::clamp(asked.left + asked.width, left, all.width);
            const int bottom = std::clamp(asked.top + asked.height, top, all.height);
            if (right > left && bottom > top) {
                EXPECT_EQ(w.left, left);
                EXPECT_EQ(w.top, top);
                EXPECT_EQ(w.width, right - left);
                EXPECT_EQ(w.height, bottom - top);
            } else {
                // An empty window may be reported at any position. All opaque pixels of the
                // picture then count as outside.
                EXPECT_EQ(w.width * w.height, 0);
            }
            EXPECT_EQ(picture.held.width, w.width);
            EXPECT_EQ(picture.held.height, w.height);
            EXPECT_EQ(picture.held.pixels, inside);
            EXPECT_EQ(picture.opaqueOutside, opaqueOutside);
            // The memory of an earlier picture, smaller or larger and holding
            // other colours, gives the same pixels (skipped RLE pixels black).
            for (const std::size_t earlier : {std::size_t{3}, std::size_t{5000}}) {
                // 5000 entries are more than the 851 pixels of the largest picture here, and 3 are
                // fewer than any non-empty window needs, so the memory must both shrink and grow.
                // A pixel left unwritten would show the old 0x123456.
                MemorySource again(file);
                const WindowResult reused = DecodeBmpWindow(
                    again, [&](std::int32_t, std::int32_t) { return asked; },
                    std::vector<std::uint32_t>(earlier, 0x123456));
                ASSERT_TRUE(reused.ok()) << reused.problem->reason;
                EXPECT_EQ(reused.picture.held.pixels, inside) << "reusing " << earlier;
            }
        }
    }
}

// A sprite of 1024 x 1024 in the middle of a picture of 32767 x 32767, placed
// by delta escapes: a few hundred bytes of RLE data. The decoder keeps the
// window around the middle, never the claimed picture.
TEST(BmpWindow, ASparseRleFileClaimingAHugePictureCostsOnlyTheWindow) {
    constexpr int kSize = 32767, kSprite = 1024;
    std::vector<std::uint8_t> stream;
    // (32767 - 1024) / 2 = 15871, rounded down.
    const int start = (kSize - kSprite) / 2;
    // Each step of a delta is one byte, so a long move is split up: 15871 rows take 62 escapes of
    // 255 and one of 61.
    auto jump = [&](int dx, int dy) {
        while (dx > 0 || dy > 0) {
            const int stepX = std::min(dx, 255), stepY = std::min(dy, 255);
            stream.insert(stream.end(), {0, 2, static_cast<std::uint8_t>(stepX),
                                         static_cast<std::uint8_t>(stepY)});
            dx -= stepX;
            dy -= stepY;
        }
    };
    jump(0, start);
    for (int row = 0; row < kSprite; ++row) {
        // Needed on every row, as the end of line sets the column back to 0.
        jump(start, 0);
        // 255 pixels of index 2 and one of index 3 make 256, so four rounds fill the 1024 columns,
        // with a green pixel at the end of each block.
        for (int x = 0; x < kSprite; x += 256) stream.insert(stream.end(), {255, 2, 1, 3});
        stream.insert(stream.end(), {0, 0});
    }
    // And one opaque pixel far outside the window.
    jump(10, 100);
    stream.insert(stream.end(), {1, 3, 0, 1});
    BmpLayout layout = Layout(8, kSize, kSize, 1, stream);

    const std::vector<std::uint8_t> file = MakeBmp(layout);
    test::AllocationProbe probe;
    // The window starts at 16383 - 512 = 15871 both ways. The sprite also starts at column 15871,
    // but its top is at 32767 - 15871 - 1024 = 15872, so the window's first row is black and the
    // sprite's last row lies just below the window.
    const PixelWindow window{kSize / 2 - 512, kSize / 2 - 512, 1024, 1024};
    const WindowResult read = DecodeWindow(file, window);
    ASSERT_TRUE(read.ok()) << read.problem->reason;
    // The window alone takes 1024 x 1024 x 4 bytes = 4 MiB, which leaves 1 MiB of slack; the
    // claimed picture would take about 4 GiB.
    EXPECT_LT(probe.Largest(), 5u << 20);
    const WindowedPicture& picture = read.picture;
    EXPECT_EQ(picture.width, kSize);
    EXPECT_EQ(picture.height, kSize);
    // The sprite's rows lie from `start` up in the stored order: bottom-up.
    const int spriteTop = kSize - start - kSprite, spriteLeft = start;
    std::uint64_t spriteInside = 0;
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x) {
            const int px = window.left + x, py = window.top + y;
            const bool inSprite = px >= spriteLeft && px < spriteLeft + kSprite &&
                                  py >= spriteTop && py < spriteTop + kSprite;
            const std::uint32_t c = picture.held.pixels[std::size_t(y) * 1024 + x];
            // Column 255 of every 256 in the sprite is the green pixel that ends a block; the rest
            // of it is red, and whatever the stream jumped over is black.
            ASSERT_EQ(c, inSprite ? ((px - spriteLeft) % 256 == 255 ? G : R) : K)
                << "at " << px << "," << py;
            spriteInside += inSprite ? 1 : 0;
        }
    // The sprite's row below the window, and the pixel far away, are counted outside.
    EXPECT_EQ(spriteInside, std::uint64_t{kSprite} * (kSprite - 1));
    EXPECT_EQ(picture.opaqueOutside, std::uint64_t{kSprite} + 1);
}

// Four bytes a pixel in units of 1024: 30000 x 30000 is 3.6 billion bytes, or 3.35 GB, shown as
// 3.4. The 400 bytes of a 10 x 10 picture show as 1 KB, not 0.
TEST(BmpWindow, NamesWhatAPictureNeeds) {
    EXPECT_EQ(PictureMemory(30000, 30000), "30000 x 30000 pixels need 3.4 GB");
    EXPECT_EQ(PictureMemory(1024, 1024), "1024 x 1024 pixels need 4.0 MB");
    EXPECT_EQ(PictureMemory(10, 10), "10 x 10 pixels need 1 KB");
}

}  // namespace
}  // namespace quenfrel::picture
