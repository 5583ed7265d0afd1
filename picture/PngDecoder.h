// Reads the pixels of a ".png" file through libspng, which checks every chunk's
// CRC and the Adler-32 of the pixel data: a damaged file is refused, never read
// as far as it goes. Every colour type (grey, grey with alpha, truecolour,
// truecolour with alpha, palette, each with or without a tRNS chunk), every bit
// depth (1, 2, 4, 8 and 16; 16-bit samples keep their high byte), interlaced or
// not. A palette index past the PLTE refuses the file. An animated PNG is read
// as its default image, and says so (`animated`).
//
// The file is read front to back and decoded a row at a time; only the window
// asked for is kept, as DecodeBmpWindow does, so a picture costs its window's
// memory whatever size it claims.
#pragma once

#include <cstdint>
#include <span>

#include "model/ByteCursor.h"
#include "model/PixelRules.h"
#include "picture/BmpDecoder.h"
#include "picture/FrameWindowResult.h"

namespace quenfrel::picture {

inline constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool HasPngSignature(std::span<const std::uint8_t> file);

// The window's pixels drawn by `rules` (see LoadFrameWindow); a refused file
// comes back with the problem that says why, as DecodeBmp's do.
FrameWindowResult DecodePngWindow(ByteSource& file, const PixelRules& rules,
                                  const WindowChoice& choose,
                                  std::vector<std::uint32_t> storage = {});

// The whole picture as 0xAABBGGRR colours (0x00BBGGRR without transparency), for
// files known to be small (tests, benchmarks).
DecodeResult DecodePng(std::span<const std::uint8_t> file);

}  // namespace quenfrel::picture
