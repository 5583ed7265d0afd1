// A BMP read straight into RGB555 codes holds, for every stored format, row
// order, window and band rule, on every road, what reading its colours and
// converting them one pixel at a time gives: the codes, the mask of opaque
// pixels, the bands counted within the window and the opaque pixels outside it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "model/Colour.h"
#include "model/FrameEncoder.h"
#include "picture/BmpDecoder.h"
#include "picture/BmpPixelReader.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/TestPixels.h"

namespace quenfrel::picture {
namespace {

// Colours at and around the edges of the transparent bands, and a few others.
constexpr std::uint32_t kColours[] = {0x000000, 0xFFFFFF, 0x070707, 0xF8F8F8, 0x080000, 0xF7FFFF,
                                      0x0000FF, 0x123456, 0x00FF00, 0x7F7F7F, 0x000008, 0xFFFFF7,
                                      0x3C1E0F, 0xFF0000, 0x050300, 0xFAFBFC};

// Draws from the first colours of the table, so a picture never has more of them than its bit
// depth can index. The generator is passed by reference, so successive pictures differ.
test::Picture Sprite(int width, int height, int colours, std::mt19937& random) {
    test::Picture picture(width, height);
    for (std::uint32_t& pixel : picture.pixels) pixel = kColours[random() % colours];
    return picture;
}

// 16-bit pixels, 5 bits a channel: decoded to colours first.
test::BmpLayout Rgb16(int width, int height, std::mt19937& random) {
    test::BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bitCount = 16;
    // Rows are padded to 4 bytes: 7 pixels take 14 bytes and are stored in 16. The padding stays
    // zero from the resize.
    const std::size_t stride = (std::size_t(width) * 2 + 3) / 4 * 4;
    layout.pixels.resize(stride * std::size_t(height));
    for (std::size_t row = 0; row < std::size_t(height); ++row)
        for (std::size_t x = 0; x < std::size_t(width); ++x) {
            // Black, white and a random code get about a third each. Plain random codes would hit
            // either of the two transparent ones about once in 32768 pixels.
            const auto pick = static_cast<unsigned>(random() % 3);
            const auto value = pick == 0   ? 0u
                               : pick == 1 ? 0x7FFFu
                                           : static_cast<unsigned>(random() & 0x7FFF);
            layout.pixels[row * stride + 2 * x] = static_cast<std::uint8_t>(value);
            layout.pixels[row * stride + 2 * x + 1] = static_cast<std::uint8_t>(value >> 8);
        }
    return layout;
}

// RLE8: a run of each index, with the rest of every other row left black.
test::BmpLayout Rle8(int width, int height, std::mt19937& random) {
    test::BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bitCount = 8;
    layout.compression = 1;
    layout.palette.assign(std::begin(kColours), std::end(kColours));
    layout.coloursUsed = static_cast<std::uint32_t>(layout.palette.size());
    for (int row = 0; row < height; ++row) {
        // Odd rows stop halfway: at width 7 they hold 3 pixels, at width 1 none. The unpainted
        // rest is black and must count as such, like black that was painted.
        const int end = row % 2 ? width / 2 : width;
        for (int x = 0; x < end; ++x)
            layout.pixels.insert(layout.pixels.end(),
                                 {1, static_cast<std::uint8_t>(random() % 16)});
        // {0, 0} ends the row even where it is full, so the next run starts at the left of the row
        // above.
        layout.pixels.insert(layout.pixels.end(), {0, 0});
    }
    layout.pixels.insert(layout.pixels.end(), {0, 1});
    return layout;
}

struct Case {
    std::string what;
    std::vector<std::uint8_t> file;
};

std::vector<Case> Files(int width, int height) {
    // The seed depends on the size alone, so a failure repeats with the same pixels and both tests
    // that ask for one size get the same files.
    std::mt19937 random(static_cast<unsigned>(width * 31 + height));
    std::vector<Case> cases;
    for (const int bits : {1, 2, 4, 8, 24, 32}) {
        // 1, 2 and 4 bits can index 2, 4 and 16 colours. The wider formats get all 16 of the
        // table.
        const int colours = bits >= 8 ? 16 : 1 << bits;
        for (const bool topDown : {false, true})
            cases.push_back(
                {std::to_string(bits) + " bits" + (topDown ? " top-down" : ""),
                 test::BmpBytes(Sprite(width, height, colours, random), bits, topDown)});
    }
    cases.push_back({"16 bits", test::MakeBmp(Rgb16(width, height, random))});
    cases.push_back({"RLE8", test::MakeBmp(Rle8(width, height, random))});
    return cases;
}

// The window read as colours, or with `asCodes` as codes, the pixels outside it
// counted by `rule`.
WindowResult Read(const std::vector<std::uint8_t>& file, const PixelWindow& window,
                  const BandRule& rule, bool asCodes) {
    MemorySource source(file);
    // The callback ignores the two numbers it is given, because the caller already knows the
    // picture's size and has chosen the window.
    return DecodeBmpWindow(
        source, [&](std::int32_t, std::int32_t) { return window; }, {}, rule, asCodes);
}

// The road is a setting of the whole program, so each test sets its own and puts the former one
// back. Tests outside this fixture would otherwise run on whichever road came last.
class BmpRgb555 : public ::testing::TestWithParam<PixelRoad> {
protected:
    void SetUp() override { ChoosePixelRoad(GetParam()); }
    void TearDown() override { ChoosePixelRoad(widest_); }

    // Set when the fixture is constructed, which is before SetUp changes the road.
    const PixelRoad widest_ = ActivePixelRoad();
};

TEST_P(BmpRgb555, HoldsTheCodesOfTheColoursReadOnePixelAtATime) {
    constexpr BandRule kRules[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    // The mask has 64 pixels to a word: the first three widths stay within one, 67 needs a second
    // word for 3 pixels and 130 a third for 2.
    for (const int width : {1, 7, 37, 67, 130}) {
        constexpr int kHeight = 5;
        // The whole picture, an inner part that starts at an odd column, and a window that reaches
        // past the right edge. At width 1 the inner one is 1 - 2 = -1 wide, and the two readings
        // must agree on that too.
        const PixelWindow windows[] = {
            {0, 0, width, kHeight}, {1, 1, width - 2, 3}, {width / 2, 0, width, kHeight}};
        for (const Case& file : Files(width, kHeight)) {
            for (const PixelWindow& window : windows) {
                for (const BandRule& rule : kRules) {
                    // The reference: the same window held as colours, which the loop below
                    // converts pixel by pixel.
                    const WindowResult colours = Read(file.file, window, rule, false);
                    ASSERT_TRUE(colours.ok()) << file.what << ": " << colours.problem->reason;
                    const WindowedPicture& expected = colours.picture;
                    SCOPED_TRACE(file.what + ", " + std::to_string(width) + " wide, window at " +
                                 std::to_string(window.left) + "," + std::to_string(window.top) +
                                 ", keeping black " + std::to_string(rule.keepBlack) + " white " +
                                 std::to_string(rule.keepWhite));
                    const WindowResult read = Read(file.file, window, rule, true);
                    ASSERT_TRUE(read.ok()) << read.problem->reason;
                    const WindowedPicture& picture = read.picture;
                    // Tells that the picture is held as codes; the colours must then be left
                    // empty.
                    ASSERT_TRUE(picture.rgb555);
                    EXPECT_TRUE(picture.held.pixels.empty());
                    EXPECT_EQ(picture.window.width, expected.window.width);
                    EXPECT_EQ(picture.window.height, expected.window.height);
                    EXPECT_EQ(picture.opaqueOutside, expected.opaqueOutside);
                    const Rgb555Image& codes = picture.codes;
                    ASSERT_EQ(codes.width, expected.held.width);
                    ASSERT_EQ(codes.height, expected.held.height);
                    BandCounts bands;
                    for (int y = 0; y < codes.height; ++y) {
                        const std::uint64_t* mask = codes.MaskRow(y);
                        for (int x = 0; x < codes.width; ++x) {
                            std::uint16_t code = ColourToRgb555(
                                expected.held.pixels[std::size_t(y) * codes.width + x]);
                            if (code == kTransparentBlack) {
                                // Counted before the rule is applied, so a kept pixel is still
                                // part of its band's count.
                                ++bands.black;
                                // A kept pixel gets a code of its own that is drawn, since the
                                // plain black code means transparent. White below works the same
                                // way.
                                if (rule.keepBlack) code = kVisibleBlackCode;
                            } else if (code == kTransparentWhite) {
                                ++bands.white;
                                if (rule.keepWhite) code = kVisibleWhiteCode;
                            }
                            ASSERT_EQ(codes.CodesRow(y)[x], code) << x << "," << y;
                            // Pixel x is bit x % 64 of word x / 64, lowest bit first: pixel 66 is
                            // bit 2 of the second word.
                            ASSERT_EQ(mask[x / 64] >> (x % 64) & 1, IsTransparent(code) ? 0u : 1u)
                                << x << "," << y;
                        }
                        // The bits past the row's end must be clear, so code that scans whole
                        // words finds no pixels there: at 67 wide, bits 3 to 63 of the second
                        // word. A full last word has no such bits, and the shift by 64 that would
                        // test a full row is undefined.
                        if (codes.width % 64) {
                            EXPECT_EQ(mask[MaskWords(codes.width) - 1] >> (codes.width % 64), 0u);
                        }
                    }
                    EXPECT_EQ(codes.bands.black, bands.black);
                    EXPECT_EQ(codes.bands.white, bands.white);
                }
            }
        }
    }
}

// Runs the comparison once for each road, so the narrower ones are tested even where another is
// the default.
INSTANTIATE_TEST_SUITE_P(EveryRoad, BmpRgb555,
                         ::testing::Values(PixelRoad::kOneByOne, PixelRoad::kSse2,
                                           PixelRoad::kAvx2));

// The pixels outside the window are those the band rule draws, whichever way the
// window is held: a near-black or near-white pixel kept by the rule and cut off
// by the window is a pixel the frame loses, and counted as one.
TEST(BmpRgb555, CountsOutsideTheWindowThePixelsTheRuleDraws) {
    constexpr BandRule kRules[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    constexpr int kWidth = 67;
    constexpr int kHeight = 5;
    // Covers columns 3 to 42 and rows 1 to 3, so there are pixels outside on all four sides: 335 -
    // 120 = 215 of them.
    const PixelWindow window{3, 1, 40, 3};
    for (const Case& file : Files(kWidth, kHeight)) {
        // Read with a window over the whole picture, so the colours outside the smaller window can
        // be looked up too. The rule is applied by the loop below, not by this read.
        const WindowResult whole = Read(file.file, {0, 0, kWidth, kHeight}, {}, false);
        ASSERT_TRUE(whole.ok()) << file.what;
        for (const BandRule& rule : kRules) {
            std::uint64_t drawnOutside = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const bool inside = x >= window.left && x < window.left + window.width &&
                                        y >= window.top && y < window.top + window.height;
                    const std::uint32_t colour = whole.picture.held.pixels[y * kWidth + x];
                    // Adds 1 for a pixel that is outside and drawn. A near-black pixel outside
                    // counts when the rule keeps black and not otherwise.
                    drawnOutside += !inside && IsDrawn(ColourToRgb555(colour), rule);
                }
            for (const bool asCodes : {false, true}) {
                SCOPED_TRACE(file.what + (asCodes ? ", as codes" : ", as colours") +
                             ", keeping black " + std::to_string(rule.keepBlack) + " white " +
                             std::to_string(rule.keepWhite));
                const WindowResult read = Read(file.file, window, rule, asCodes);
                ASSERT_TRUE(read.ok());
                EXPECT_EQ(read.picture.opaqueOutside, drawnOutside);
            }
        }
    }
}

// The encoder reads the held codes as they are; a reader asked for colours
// gives colours that have those codes.
TEST(BmpRgb555, ServesTheEncoderItsCodesAndColoursThatHaveThem) {
    test::Picture sprite(3, 2, test::W);
    // Each channel is below 8, so its top five bits are 0 and the code is that of transparent
    // black until the rule keeps it.
    sprite.at(1, 0) = 0x050505;  // near black, kept
    sprite.at(2, 1) = test::R;
    const std::vector<std::uint8_t> file = test::BmpBytes(sprite);
    const BandRule keepBlack{true, false};
    const WindowResult read = Read(file, {0, 0, 3, 2}, keepBlack, true);
    ASSERT_TRUE(read.ok());
    BmpPixelReader reader(read.picture);
    const Rgb555Row top = reader.Rgb555(0);
    ASSERT_NE(top.codes, nullptr);
    EXPECT_EQ(top.codes[1], kVisibleBlackCode);
    // Of white, near black and white, the middle pixel alone is drawn, which is bit 1.
    EXPECT_EQ(*top.opaque, 0b010u);
    EXPECT_EQ(reader.Rgb555(2).codes, nullptr);  // outside: the encoder's own road
    const std::span<const std::uint32_t> bottom = reader.Row(1);
    // Compared as codes because the low bits of a channel are gone: a colour made from a code need
    // not be the one stored in the file.
    EXPECT_EQ(ColourToRgb555(bottom[2]), ColourToRgb555(test::R));
    // The colour given back must lead to the visible black code again. Plain black would convert
    // to the transparent one, and the kept pixel would vanish.
    EXPECT_EQ(ColourToRgb555(reader.Row(0)[1]), kVisibleBlackCode);
    EXPECT_EQ(reader.Row(2).size(), 3u);
    // The near-black pixel is counted although it is kept. The whites are two in the top row and
    // two in the bottom row.
    EXPECT_EQ(read.picture.codes.bands.black, 1u);
    EXPECT_EQ(read.picture.codes.bands.white, 4u);
}

}  // namespace
}  // namespace quenfrel::picture
