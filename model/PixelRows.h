// Rows of pixels (0x00BBGGRR) turned into RGB555 codes and a mask of the opaque
// ones several pixels a step: 8 with SSE2, which every x86-64 processor has, 16
// with AVX2 and 32 with AVX-512 where the processor has them (chosen when the
// program starts), one at a time elsewhere. Every road gives exactly what ColourToRgb555 and
// IsTransparent give one pixel at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "model/Colour.h"

namespace quenfrel {

enum class PixelRoad { kOneByOne, kSse2, kAvx2, kAvx512 };

// The road taken: the widest this processor has, unless a test chose another.
PixelRoad ActivePixelRoad();
// Takes `road` from now on, or the widest this processor has below it; for
// tests, so that every road is tried on a processor that has them all.
void ChoosePixelRoad(PixelRoad road);

// The words of a mask of `columns` columns, one bit a column.
constexpr std::size_t MaskWords(std::size_t columns) {
    return (columns + 63) / 64;
}

// The codes of `colours` into `rgb555` (colours.size() entries), and the mask
// of the opaque ones into `opaque` (MaskWords(colours.size()) words): bit x % 64
// of word x / 64 is set where code x is not transparent; bits past the row are 0.
void ConvertToRgb555(std::span<const std::uint32_t> colours, std::uint16_t* rgb555,
                     std::uint64_t* opaque);

// The pixels of a picture without alpha in the transparent black and white
// bands, counted; with `keepBlack` or `keepWhite` those of the band are drawn
// as `visibleBlack` or `visibleWhite` instead.
struct BandCounts {
    std::size_t black = 0;
    std::size_t white = 0;
};

// What a picture without alpha does with the pixels of its bands: left
// transparent, or drawn one step off (kVisibleBlackCode, kVisibleWhiteCode).
struct BandRule {
    bool keepBlack = false;
    bool keepWhite = false;
};
inline constexpr std::uint16_t kVisibleBlackCode = 0x0001;
inline constexpr std::uint16_t kVisibleWhiteCode = 0x7FFE;

// Whether a pixel of a picture without alpha whose colour has `code` is drawn
// under `rule`: every opaque colour, and the bands the rule keeps.
constexpr bool IsDrawn(std::uint16_t code, const BandRule& rule) {
    return !IsTransparent(code) || (code == kTransparentBlack && rule.keepBlack) ||
           (code == kTransparentWhite && rule.keepWhite);
}

// ConvertToRgb555 with the band rule taken in the same pass: the codes and the
// mask as ConvertToRgb555 gives them for the pixels CountBands would draw, and
// the counts CountBands gives.
BandCounts ConvertToRgb555(std::span<const std::uint32_t> colours, std::uint16_t* rgb555,
                           std::uint64_t* opaque, const BandRule& rule);
BandCounts CountBands(std::span<std::uint32_t> pixels, bool keepBlack, bool keepWhite,
                      std::uint32_t visibleBlack, std::uint32_t visibleWhite);

}  // namespace quenfrel
