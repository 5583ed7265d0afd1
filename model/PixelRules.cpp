#include "model/PixelRules.h"

#include "model/Colour.h"
#include "model/PixelRows.h"

namespace quenfrel {

static_assert(ColourToRgb555(kVisibleBlack) == 0x0001);
static_assert(ColourToRgb555(kVisibleWhite) == 0x7FFE);

PixelCounts ApplyPixelRules(std::span<std::uint32_t> pixels, bool hasAlpha,
                            const PixelRules& rules) {
    PixelCounts counts;
    if (!hasAlpha) {  // the common case, several pixels a step
        const BandCounts bands =
            CountBands(pixels, rules.keepBlack, rules.keepWhite, kVisibleBlack, kVisibleWhite);
        counts.nearBlack = bands.black;
        counts.nearWhite = bands.white;
        return counts;
    }
    const auto threshold =
        static_cast<std::uint32_t>(rules.alphaThreshold < 0 ? 0 : rules.alphaThreshold);
    for (std::uint32_t& pixel : pixels) {
        const std::uint16_t rgb555 = ColourToRgb555(pixel);
        if (hasAlpha) {
            if (pixel >> 24 < threshold) {
                pixel = 0xFFFFFF;
                ++counts.transparent;
                continue;
            }
            pixel &= 0xFFFFFF;
            if (rgb555 == kTransparentBlack) {
                pixel = kVisibleBlack;
                ++counts.moved;
            } else if (rgb555 == kTransparentWhite) {
                pixel = kVisibleWhite;
                ++counts.moved;
            }
        } else if (rgb555 == kTransparentBlack) {
            ++counts.nearBlack;
            if (rules.keepBlack) pixel = kVisibleBlack;
        } else if (rgb555 == kTransparentWhite) {
            ++counts.nearWhite;
            if (rules.keepWhite) pixel = kVisibleWhite;
        }
    }
    return counts;
}

}  // namespace quenfrel
