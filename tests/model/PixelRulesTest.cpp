// Which pixels a frame's picture leaves transparent, and where opaque colours
// in the transparent bands go.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quenfrel
