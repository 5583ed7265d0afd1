/*
 * Rewrites a run of pixels in place and counts what it did. Pixels without alpha go straight to
 * CountBands. Those with alpha are walked one at a time: each is first left out or drawn, by
 * threshold or stipple, and only a drawn one is then checked against the transparent bands and
 * moved off them.
 */
#include "model/PixelRules.h"

#include "model/Colour.h"
#include "model/PixelRows.h"

namespace quenfrel {

// Blue is a pixel's high colour byte but a code's low five bits, so blue 0x08 becomes 1.
static_assert(ColourToRgb555(kVisibleBlack) == 0x0001);
static_assert(ColourToRgb555(kVisibleWhite) == 0x7FFE);

namespace {

// The ordered 4 x 4 pattern: a pixel is drawn when its alpha is above its
// cell's level, so that alpha a draws about a/256 of the pixels.
constexpr std::uint8_t kStipple[4][4] = {
    {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

}  // namespace

PixelCounts ApplyPixelRules(std::span<std::uint32_t> pixels, bool hasAlpha, const PixelRules& rules,
                            PixelPlace place) {
    PixelCounts counts;
    if (!hasAlpha) {  // the common case, several pixels a step
        const BandCounts bands =
            CountBands(pixels, rules.keepBlack, rules.keepWhite, kVisibleBlack, kVisibleWhite);
        counts.nearBlack = bands.black;
        counts.nearWhite = bands.white;
        return counts;
    }
    // Clamped before the cast, since a negative threshold would wrap to a huge one and leave every
    // pixel transparent.
    const auto threshold =
        static_cast<std::uint32_t>(rules.alphaThreshold < 0 ? 0 : rules.alphaThreshold);
    const std::uint8_t* stippleRow = kStipple[place.y % 4];
    std::uint32_t x = place.x;
    for (std::uint32_t& pixel : pixels) {
        const std::uint16_t rgb555 = ColourToRgb555(pixel);
        // Stepped before the `continue` below, so that left-out pixels still advance the pattern.
        const std::uint32_t column = x;
        x += place.step;
        if (hasAlpha) {
            const std::uint32_t alpha = pixel >> 24;
            // Alpha 128 passes levels 0 to 7 (7 * 16 + 7 = 119) and fails from 8 (135), drawing
            // half the cells.
            const bool left =
                rules.alphaDither ? alpha <= stippleRow[column % 4] * 16u + 7u : alpha < threshold;
            const bool soft = alpha > 0 && alpha < 255;
            if (left) {
                pixel = 0xFFFFFF;
                ++counts.transparent;
                counts.softDropped += soft;
                continue;
            }
            counts.softOpaque += soft;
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
