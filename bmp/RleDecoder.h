// Run-length encoded pixels (BI_RLE8, BI_RLE4).
// https://learn.microsoft.com/windows/win32/gdi/bitmap-compression
#pragma once

#include <cstdint>
#include <span>

#include "bmp/BmpHeader.h"
#include "bmp/ColorTable.h"

namespace quenfrel::bmp {

// Paints the runs into `pixels` (width * height colours, rows from the top),
// which the caller has filled with black: pixels that a delta jumps over or that
// the runs never reach stay black, as the platform's loader leaves them. Runs
// that reach past a row's end or past the last row are cut off there; a stream
// that ends early simply ends the picture. Never reads outside `file`.
void DecodeRle(std::span<const std::uint8_t> file, const BmpHeader& header,
               const ColorTable& palette, std::span<std::uint32_t> pixels);

}  // namespace quenfrel::bmp
