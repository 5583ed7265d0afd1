// The window's pixel reader: every colour it hands the encoder equals what
// GetPixel gives for the same bitmap, for each kind of ".bmp"; failures give the
// encoder's messages; the device contexts are given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "Fixtures.h"
#include "tests/support/TempFolder.h"
#include "ui/DeviceContextPixels.h"
#include "ui/Messages.h"

using quenfrel::FrameInfo;
using quenfrel::test::Picture;

namespace {

// Neighbours always differ: a step right moves 5 places through the table and a step down moves 3.
// Since 5 and 16 share no factor, a row shows all sixteen colours before it repeats; row 0 starts
// with entries 0, 5, 10, 15, 4.
Picture Colourful(int width, int height) {
    Picture picture(width, height);
    // The values have the layout of COLORREF, red in the lowest byte, so they can be compared with
    // GetPixel directly.
    const std::uint32_t colours[] = {0xFFFFFF, 0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x123456,
                                     0xFAFBFC, 0x050505, 0x808080, 0x7F007F, 0x00C0C0, 0xC08040,
                                     0x102030, 0xA0B0C0, 0x010203, 0xFEFDFC};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.at(x, y) = colours[(x * 5 + y * 3) % 16];
    return picture;
}

// Keeps the first `count` colours met, row by row, and repaints the others with one of those, so
// that a bitmap with a small palette can hold the picture exactly. With 2 colours, Colourful's
// picture keeps 0xFFFFFF and 0x123456, its first two pixels. The count must be at least 1, or the
// remainder below would divide by zero.
Picture LimitTo(Picture picture, std::size_t count) {
    std::vector<std::uint32_t> seen;
    for (std::uint32_t& colour : picture.pixels) {
        auto found = std::find(seen.begin(), seen.end(), colour);
        if (found == seen.end()) {
            if (seen.size() < count) {
                seen.push_back(colour);
                continue;
            }
            // The choice depends on the colour alone, so equal pixels stay equal.
            colour = seen[std::hash<std::uint32_t>{}(colour) % seen.size()];
        }
    }
    return picture;
}

// The sizes are narrowed to 16 bits and must fit there. The tests go on owning the bitmap and
// delete it themselves.
FrameInfo FrameFor(HBITMAP bitmap, int width, int height) {
    FrameInfo frame;
    frame.hBitmap = bitmap;
    frame.width = static_cast<std::int16_t>(width);
    frame.height = static_cast<std::int16_t>(height);
    return frame;
}

}  // namespace

TEST(PixelReader, GivesTheColoursGetPixelGivesForEveryKindOfBitmap) {
    quenfrel::test::TempFolder folder;
    struct Kind {
        int bits;
        bool topDown;
        int width, height;
    };
    // Below 32 bits each width leaves padding at the end of a row, which BMP rounds up to four
    // bytes: 7 pixels of 24 bits take 21 bytes and are stored as 24.
    const Kind kinds[] = {{1, false, 13, 5}, {4, false, 9, 7}, {8, false, 31, 4},
                          {24, false, 7, 6}, {24, true, 5, 3}, {32, false, 17, 9},
                          {32, true, 3, 8},  {8, true, 1, 1}};
    HDC screen = ::GetDC(nullptr);
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(std::to_string(kind.bits) + " bits" + (kind.topDown ? " top-down" : "") + " " +
                     std::to_string(kind.width) + "x" + std::to_string(kind.height));
        // The palette sizes are 2, 16 and 256 for 1, 4 and 8 bits. Without a palette, 16 keeps
        // every colour Colourful uses.
        const std::size_t colours = kind.bits < 24 ? std::size_t{1} << kind.bits : 16;
        const Picture picture = LimitTo(Colourful(kind.width, kind.height), colours);
        const std::string path = folder / ("kind" + std::to_string(&kind - kinds) + ".bmp");
        quenfrel::test::WriteBmpFile(path, picture, kind.bits, kind.topDown);
        auto* bitmap = static_cast<HBITMAP>(
            ::LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
        ASSERT_NE(bitmap, nullptr);

        // GetPixel gives the file's colours (Wine's LoadImageA loads top-down
        // files wrongly, so there only the agreement with GetPixel is checked)...
        HDC memory = ::CreateCompatibleDC(screen);
        // This context must be gone before the reader opens the bitmap, since a bitmap can be
        // selected into only one at a time.
        ASSERT_NE(::SelectObject(memory, bitmap), nullptr);
        std::vector<COLORREF> byGetPixel;
        for (int y = 0; y < kind.height; ++y)
            for (int x = 0; x < kind.width; ++x) {
                byGetPixel.push_back(::GetPixel(memory, x, y));
                if (!kind.topDown) {
                    ASSERT_EQ(byGetPixel.back(), picture.pixels[y * kind.width + x]);
                }
            }
        ::DeleteDC(memory);
        // ...and so does the reader, which lets go of the bitmap afterwards.
        DeviceContextBitmaps bitmaps(nullptr);
        std::string error;
        {
            // The inner block destroys the reader before the bitmap is selected again below.
            auto reader = bitmaps.Open(FrameFor(bitmap, kind.width, kind.height), error);
            ASSERT_NE(reader, nullptr) << error;
            for (int y = 0; y < kind.height; ++y) {
                const auto row = reader->Row(y);
                for (int x = 0; x < kind.width; ++x)
                    ASSERT_EQ(row[static_cast<std::size_t>(x)], byGetPixel[y * kind.width + x])
                        << "at " << x << "," << y;
            }
        }
        // Selecting the bitmap into a fresh context works only if the reader has let go of it.
        memory = ::CreateCompatibleDC(screen);
        EXPECT_NE(::SelectObject(memory, bitmap), nullptr);
        ::DeleteDC(memory);
        ::DeleteObject(bitmap);
    }
    ::ReleaseDC(nullptr, screen);
}

TEST(PixelReader, ABitmapThatCantBeSelectedGivesTheSelectMessage) {
    HDC screen = ::GetDC(nullptr);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 4, 4);
    HDC holder = ::CreateCompatibleDC(screen);
    ::SelectObject(holder, bitmap);  // a bitmap can be selected into one device context only

    DeviceContextBitmaps bitmaps(nullptr);
    std::string error;
    EXPECT_EQ(bitmaps.Open(FrameFor(bitmap, 4, 4), error), nullptr);
    EXPECT_EQ(error, kMsgCannotSelectBitmap);
    // Cleared so that the second failure has to write the message itself.
    error.clear();
    EXPECT_EQ(bitmaps.Open(FrameFor(nullptr, 4, 4), error), nullptr);
    EXPECT_EQ(error, kMsgCannotSelectBitmap);

    ::DeleteDC(holder);
    ::DeleteObject(bitmap);
    ::ReleaseDC(nullptr, screen);
}

TEST(PixelReader, AFrameOfAnotherSizeReadsTheBitmapWhereItLiesAndTransparentBeyond) {
    HDC screen = ::GetDC(nullptr);
    const int bitmapWidth = 3, bitmapHeight = 2;
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, bitmapWidth, bitmapHeight);
    HDC memory = ::CreateCompatibleDC(screen);
    ::SelectObject(memory, bitmap);
    // Read back rather than computed: the bitmap has the screen's colour depth, and SetPixel may
    // round a colour to what that can show.
    std::vector<COLORREF> painted;
    for (int y = 0; y < bitmapHeight; ++y)
        for (int x = 0; x < bitmapWidth; ++x) {
            ::SetPixel(memory, x, y, RGB(40 * x + 10, 60 * y + 20, 5 * x + 7 * y));
            painted.push_back(::GetPixel(memory, x, y));
        }
    ::DeleteDC(memory);

    // In turn: one row too many, smaller both ways, one column too many, and narrower but taller
    // than the 3x2 bitmap.
    const SIZE frames[] = {{3, 3}, {2, 1}, {4, 2}, {1, 3}};
    DeviceContextBitmaps bitmaps(nullptr);
    for (const SIZE& size : frames) {
        SCOPED_TRACE(std::to_string(size.cx) + "x" + std::to_string(size.cy));
        std::string error;
        auto reader = bitmaps.Open(FrameFor(bitmap, size.cx, size.cy), error);
        ASSERT_NE(reader, nullptr) << error;
        for (int y = 0; y < size.cy; ++y) {
            const auto row = reader->Row(y);
            for (int x = 0; x < size.cx; ++x) {
                const bool inside = x < bitmapWidth && y < bitmapHeight;
                // The index uses the bitmap's width, not the frame's: pixel (1,1) is painted[4]
                // for every frame that reaches it. Beyond the bitmap CLR_INVALID is expected,
                // which GetPixel also gives there.
                EXPECT_EQ(row[static_cast<std::size_t>(x)],
                          inside ? painted[y * bitmapWidth + x] : CLR_INVALID)
                    << "at " << x << "," << y;
            }
        }
    }
    ::DeleteObject(bitmap);
    ::ReleaseDC(nullptr, screen);
}
