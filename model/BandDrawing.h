// The band rule as a row's conversion takes it, and what it counted: shared by
// the conversion of decoded colours (model/PixelRows.cpp) and of stored rows
// (model/StoredRows.cpp), so that the rule has one form.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "model/Colour.h"
#include "model/PixelRows.h"

namespace quenfrel {

struct BandDrawing {
    static constexpr bool kCounts = true;
    BandRule rule;
    BandCounts counts;

    std::uint16_t Draw(std::uint16_t code) {
        if (code == kTransparentBlack) {
            ++counts.black;
            if (rule.keepBlack) return kVisibleBlackCode;
        } else if (code == kTransparentWhite) {
            ++counts.white;
            if (rule.keepWhite) return kVisibleWhiteCode;
        }
        return code;
    }

    // A step's marks of band pixels, one bit a pixel, counted; gives the marks
    // of those the rule leaves transparent.
    unsigned Count(unsigned blacks, unsigned whites) {
        counts.black += static_cast<std::size_t>(std::popcount(blacks));
        counts.white += static_cast<std::size_t>(std::popcount(whites));
        return (rule.keepBlack ? 0u : blacks) | (rule.keepWhite ? 0u : whites);
    }
};

}  // namespace quenfrel
