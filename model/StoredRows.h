// Rows of pixels as picture files store them turned straight into RGB555 codes
// and the mask of the opaque ones, with the band rule of a picture without
// alpha taken in the same pass: 8 pixels a step with SSE2, 16 with AVX2, on the
// road model/PixelRows.h chose. Every road gives what ColourToRgb555, the band
// rule and IsTransparent give one pixel at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "model/PixelRows.h"

namespace quenfrel {

// How a row stores its pixels: blue, green, red in 3 bytes; or blue, green,
// red and a byte that is not read, in 4.
enum class StoredPixels { kBgr24, kBgrx32 };

// The codes of `count` stored pixels into `rgb555`, the band rule taken, and
// the mask of the opaque ones into `opaque` (MaskWords(count) words, bits past
// the pixels 0); returns the pixels of the bands. Reads no byte past the
// pixels'.
BandCounts StoredRowToRgb555(StoredPixels layout, const std::uint8_t* pixels, std::size_t count,
                             std::uint16_t* rgb555, std::uint64_t* opaque, const BandRule& rule);

// Colours decoded already (0x00BBGGRR, the top byte not read), as
// StoredRowToRgb555 converts stored pixels.
BandCounts ColoursToRgb555(std::span<const std::uint32_t> colours, std::uint16_t* rgb555,
                           std::uint64_t* opaque, const BandRule& rule);

// The code of each index of a colour table.
using IndexCodes = std::array<std::uint16_t, 256>;

// A row of colour table indexes, a byte each, as StoredRowToRgb555 converts
// its pixels.
BandCounts IndexedRowToRgb555(const std::uint8_t* indices, std::size_t count,
                              const IndexCodes& codes, std::uint16_t* rgb555, std::uint64_t* opaque,
                              const BandRule& rule);

}  // namespace quenfrel
