// A picture held in the form the encoder reads: each row's RGB555 codes and
// the mask of its opaque pixels (see model/PixelRows.h), its band rule taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/PixelRows.h"

namespace quenfrel::picture {

struct Rgb555Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint16_t> codes;   // width codes a row, rows from the top
    std::vector<std::uint64_t> opaque;  // MaskWords(width) words a row
    BandCounts bands;                   // the pixels of the bands, as the rule took them

    // Sized for `width` x `height` pixels, the memory it holds kept.
    void Resize(std::int32_t newWidth, std::int32_t newHeight) {
        width = newWidth;
        height = newHeight;
        codes.resize(Pixels(newWidth) * Pixels(newHeight));
        opaque.resize(MaskWords(Pixels(newWidth)) * Pixels(newHeight));
        bands = {};
    }
    std::uint16_t* CodesRow(std::int32_t y) { return codes.data() + Pixels(y) * Pixels(width); }
    const std::uint16_t* CodesRow(std::int32_t y) const {
        return codes.data() + Pixels(y) * Pixels(width);
    }
    std::uint64_t* MaskRow(std::int32_t y) {
        return opaque.data() + Pixels(y) * MaskWords(Pixels(width));
    }
    const std::uint64_t* MaskRow(std::int32_t y) const {
        return opaque.data() + Pixels(y) * MaskWords(Pixels(width));
    }

private:
    static std::size_t Pixels(std::int32_t n) { return static_cast<std::size_t>(n); }
};

}  // namespace quenfrel::picture
