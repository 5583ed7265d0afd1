// Reads the pixels of a ".png" file: every colour type (grey, grey with alpha,
// truecolour, truecolour with alpha, palette, each with or without a tRNS
// chunk), every bit depth (1, 2, 4, 8 and 16; 16-bit samples keep their high
// byte), interlaced or not. The colours come back as 0xAABBGGRR, top row first;
// `hasAlpha` tells whether the file holds transparency at all.
#pragma once

#include <cstdint>
#include <span>

#include "picture/BmpDecoder.h"

namespace quenfrel::picture {

inline constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool HasPngSignature(std::span<const std::uint8_t> file);

// A refused file comes back with one sentence that says why, as DecodeBmp's do.
DecodeResult DecodePng(std::span<const std::uint8_t> file);

}  // namespace quenfrel::picture
