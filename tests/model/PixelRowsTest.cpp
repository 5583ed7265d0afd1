// Every road of the rows' conversion gives the codes, the transparency and the
// band counts of the one-pixel-at-a-time rules, for rows of any length.
#include "model/PixelRows.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "model/Colour.h"
#include "model/PixelRules.h"

namespace quenfrel {
namespace {

// Runs each test on the road given as its parameter. The choice outlasts a test, so TearDown puts
// the widest road back for whatever runs next.
class PixelRows : public ::testing::TestWithParam<PixelRoad> {
protected:
    void SetUp() override { ChoosePixelRoad(GetParam()); }
    void TearDown() override { ChoosePixelRoad(PixelRoad::kAvx512); }

    // Colours at and around the transparent bands' edges, alpha bits set too.
    std::vector<std::uint32_t> Row(std::size_t width) {
        // A band is decided by the top five bits of all three channels: 0x07 gives 0 and 0x08
        // gives 1, 0xF8 gives 31 and 0xF7 gives 30. One channel over the edge, as in 0x080000 or
        // 0xFFFFF7, makes the pixel opaque.
        static constexpr std::uint32_t kEdges[] = {0x000000, 0x070707, 0x080000, 0x000008,
                                                   0xFFFFFF, 0xF8F8F8, 0xF7FFFF, 0xFFFFF7,
                                                   0x123456, 0x7F7F7F};
        std::vector<std::uint32_t> row(width);
        for (std::uint32_t& pixel : row) {
            // The 10 must match the number of entries in kEdges.
            pixel = random_() % 3 == 0 ? kEdges[random_() % 10] : random_() & 0xFFFFFF;
            if (random_() % 4 == 0) pixel |= 0xFF000000u;
        }
        return row;
    }

    // The fixture is built anew for each test and the seed is fixed, so every road gets the same
    // rows.
    std::mt19937 random_{7};
};

TEST_P(PixelRows, ConvertLikeOnePixelAtATime) {
    // Widths up to 199 cover empty rows, three full mask words and all remainders, so each road's
    // leftover pixels are tested.
    for (std::size_t width = 0; width < 200; ++width) {
        const std::vector<std::uint32_t> row = Row(width);
        std::vector<std::uint16_t> codes(width + 1, 0xABCD);
        const std::size_t words = MaskWords(width);
        // The mask starts with a bit pattern instead of zeros, so bits that the conversion fails
        // to write show up. The extra word is the guard checked at the end.
        std::vector<std::uint64_t> opaque(words + 1, 0x5555555555555555u);
        ConvertToRgb555(row, codes.data(), opaque.data());
        for (std::size_t x = 0; x < width; ++x) {
            ASSERT_EQ(codes[x], ColourToRgb555(row[x])) << width << " " << x;
            // Pixel x is bit x % 64 of word x / 64, counted from the lowest, and 1 means opaque:
            // pixel 70 is bit 6 of word 1.
            ASSERT_EQ(opaque[x / 64] >> (x % 64) & 1, IsTransparent(codes[x]) ? 0u : 1u)
                << width << " " << x;
        }
        // Bits past the row's end must be 0. A width of 70 uses 6 bits of the last word, and
        // shifting by 6 leaves the spare ones. Multiples of 64 have none, and width 0 has no last
        // word.
        if (width % 64 != 0) {
            EXPECT_EQ(opaque[words - 1] >> (width % 64), 0u) << width;
        }
        EXPECT_EQ(codes[width], 0xABCD);  // nothing written past the row
        EXPECT_EQ(opaque[words], 0x5555555555555555u);
    }
}

TEST_P(PixelRows, CountAndDrawTheBandsLikeOnePixelAtATime) {
    for (const bool keep : {false, true}) {
        for (std::size_t width = 0; width < 70; ++width) {
            std::vector<std::uint32_t> row = Row(width);
            for (std::uint32_t& pixel : row) pixel &= 0xFFFFFF;
            std::vector<std::uint32_t> expected = row;
            BandCounts counts;
            for (std::uint32_t& pixel : expected) {
                // The code is taken before the pixel is redrawn, so a kept black still counts as
                // black.
                const std::uint16_t code = ColourToRgb555(pixel);
                if (code == kTransparentBlack) {
                    ++counts.black;
                    if (keep) pixel = kVisibleBlack;
                }
                if (code == kTransparentWhite) ++counts.white;
            }
            // White is never kept here, so only near-black pixels may change in the row, which is
            // edited in place.
            const BandCounts got = CountBands(row, keep, false, kVisibleBlack, kVisibleWhite);
            EXPECT_EQ(got.black, counts.black) << width;
            EXPECT_EQ(got.white, counts.white) << width;
            EXPECT_EQ(row, expected) << width;
        }
    }
}

// The band rule taken in the conversion gives what drawing the pixels first
// and converting them then gives, for every rule, with rows ending mid-step.
TEST_P(PixelRows, ConvertWithTheBandsLikeDrawingThemFirst) {
    for (const BandRule rule : {BandRule{false, false}, BandRule{true, false},
                                BandRule{false, true}, BandRule{true, true}}) {
        for (std::size_t width = 0; width < 150; ++width) {
            const std::vector<std::uint32_t> row = Row(width);
            std::vector<std::uint32_t> drawn = row;
            // The expected result takes the long way: clear the top byte, draw the bands, then
            // convert without a rule. The untouched row, top bytes included, goes to the one-pass
            // conversion.
            for (std::uint32_t& pixel : drawn) pixel &= 0xFFFFFF;
            const BandCounts expected =
                CountBands(drawn, rule.keepBlack, rule.keepWhite, kVisibleBlack, kVisibleWhite);
            const std::size_t words = MaskWords(width);
            std::vector<std::uint16_t> expectedCodes(width);
            std::vector<std::uint64_t> expectedOpaque(words);
            ConvertToRgb555(drawn, expectedCodes.data(), expectedOpaque.data());

            std::vector<std::uint16_t> codes(width + 1, 0xABCD);
            std::vector<std::uint64_t> opaque(words + 1, 0x5555555555555555u);
            const BandCounts got = ConvertToRgb555(row, codes.data(), opaque.data(), rule);
            // `auto` copies the message, so the label outlives the temporary it was built from.
            const auto label = ::testing::Message() << width << " keep black " << rule.keepBlack
                                                    << " keep white " << rule.keepWhite;
            EXPECT_EQ(got.black, expected.black) << label;
            EXPECT_EQ(got.white, expected.white) << label;
            // The last element is the guard, so it is left out of the comparison and checked
            // separately.
            EXPECT_EQ(std::vector(codes.begin(), codes.end() - 1), expectedCodes) << label;
            EXPECT_EQ(std::vector(opaque.begin(), opaque.end() - 1), expectedOpaque) << label;
            EXPECT_EQ(codes[width], 0xABCD) << label;  // nothing written past the row
            EXPECT_EQ(opaque[words], 0x5555555555555555u) << label;
        }
    }
}

// Each of the tests above runs once per value.
INSTANTIATE_TEST_SUITE_P(EveryRoad, PixelRows,
                         ::testing::Values(PixelRoad::kOneByOne, PixelRoad::kSse2, PixelRoad::kAvx2,
                                           PixelRoad::kAvx512));

}  // namespace
}  // namespace quenfrel
