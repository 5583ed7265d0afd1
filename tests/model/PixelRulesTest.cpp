// Which pixels a frame's picture leaves transparent, and where opaque colours
// in the transparent bands go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/Colour.h"
#include "model/PixelRules.h"

namespace quenfrel {
namespace {

struct RuleCase {
    const char* what;
    std::uint32_t pixel;
    bool hasAlpha;
    PixelRules rules;
    std::uint16_t drawn;  // the RGB555 the encoder gets
    PixelCounts counts;
};

TEST(PixelRules, AlphaThresholdBandsAndKeepRules) {
    const PixelRules byDefault;
    const PixelRules keepBoth{128, true, true};
    const PixelRules threshold10{10, false, false};
    const RuleCase cases[] = {
        // With alpha: below the threshold transparent, else drawn unblended.
        {"alpha 127", 0x7F123456, true, byDefault, kTransparentWhite, {0, 0, 0, 1}},
        {"alpha 128", 0x80123456, true, byDefault, ColourToRgb555(0x123456), {}},
        {"alpha 9, threshold 10", 0x09123456, true, threshold10, kTransparentWhite, {0, 0, 0, 1}},
        {"alpha 10, threshold 10", 0x0A123456, true, threshold10, ColourToRgb555(0x123456), {}},
        {"opaque black", 0xFF000000, true, byDefault, 0x0001, {1, 0, 0, 0}},
        {"opaque near-black", 0xFF070707, true, byDefault, 0x0001, {1, 0, 0, 0}},
        {"opaque white", 0xFFFFFFFF, true, byDefault, 0x7FFE, {1, 0, 0, 0}},
        {"opaque near-white", 0xFFF8F9FA, true, byDefault, 0x7FFE, {1, 0, 0, 0}},
        {"clear black", 0x00000000, true, byDefault, kTransparentWhite, {0, 0, 0, 1}},
        // Without alpha: the bands are transparent unless kept.
        {"black", 0x000000, false, byDefault, kTransparentBlack, {0, 1, 0, 0}},
        {"black kept", 0x050505, false, keepBoth, 0x0001, {0, 1, 0, 0}},
        {"white", 0xFFFFFF, false, byDefault, kTransparentWhite, {0, 0, 1, 0}},
        {"white kept", 0xFAFAFA, false, keepBoth, 0x7FFE, {0, 0, 1, 0}},
        {"a colour", 0x123456, false, keepBoth, ColourToRgb555(0x123456), {}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint32_t> pixels{c.pixel};
        const PixelCounts counts = ApplyPixelRules(pixels, c.hasAlpha, c.rules);
        EXPECT_EQ(pixels[0] >> 24, 0u);
        EXPECT_EQ(ColourToRgb555(pixels[0]), c.drawn);
        EXPECT_EQ(counts.moved, c.counts.moved);
        EXPECT_EQ(counts.nearBlack, c.counts.nearBlack);
        EXPECT_EQ(counts.nearWhite, c.counts.nearWhite);
        EXPECT_EQ(counts.transparent, c.counts.transparent);
    }
}

// The stipple of --alpha-dither on a gradient: each 4 x 4 tile of one alpha
// draws a share of its pixels that follows the alpha, in the ordered pattern,
// and the pixels left out are counted as the threshold's are.
TEST(PixelRules, AlphaDitherDrawsAStippleAsDenseAsTheAlpha) {
    const PixelRules dither{.alphaDither = true};
    // Sixteen tiles side by side, tile k of alpha 16k + 8: k + 1 of its 16 drawn.
    constexpr std::uint32_t kWidth = 64;
    std::size_t drawn[16] = {};
    std::size_t transparent = 0;
    std::vector<std::string> rows;
    for (std::uint32_t y = 0; y < 4; ++y) {
        std::vector<std::uint32_t> row(kWidth);
        for (std::uint32_t x = 0; x < kWidth; ++x) row[x] = (16 * (x / 4) + 8) << 24 | 0x3366CC;
        transparent += ApplyPixelRules(row, true, dither, {0, y, 1}).transparent;
        std::string shown;
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const bool opaque = row[x] != 0xFFFFFF;
            if (opaque) ++drawn[x / 4];
            if (x / 4 == 7) shown += opaque ? '#' : '.';
        }
        rows.push_back(shown);
    }
    for (std::size_t k = 0; k < 16; ++k) EXPECT_EQ(drawn[k], k + 1) << "alpha " << 16 * k + 8;
    EXPECT_EQ(transparent, 64u * 4 - (16 * 17 / 2));
    // Alpha 120: the pattern's first eight cells, spread over the tile.
    EXPECT_EQ(rows, (std::vector<std::string>{"#.#.", ".#.#", "#.#.", ".#.#"}));
    // Fully opaque and fully transparent pixels are never stippled.
    std::vector<std::uint32_t> ends = {0xFF3366CCu, 0x003366CCu, 0xFF3366CCu, 0x003366CCu};
    EXPECT_EQ(ApplyPixelRules(ends, true, dither, {1, 2, 1}).transparent, 2u);
    EXPECT_EQ(ends, (std::vector<std::uint32_t>{0x3366CC, 0xFFFFFF, 0x3366CC, 0xFFFFFF}));
    // The place counts: the same pixels a row lower, or with a column step, fall elsewhere.
    std::vector<std::uint32_t> half(4, 0x80000000u | 0x3366CC);
    ApplyPixelRules(half, true, dither, {0, 1, 2});
    EXPECT_EQ(half, (std::vector<std::uint32_t>{0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}));
}

}  // namespace
}  // namespace quenfrel
