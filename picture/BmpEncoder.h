// Writes a picture as the commonest kind of ".bmp": 24 bits a pixel, a
// BITMAPINFOHEADER, rows bottom-up and each padded to four bytes, as every
// reader of the format takes it.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/BmpDecoder.h"

namespace quenfrel::picture {

// The image's colours are 0x00BBGGRR (any alpha is left out).
std::vector<std::uint8_t> EncodeBmp24(const Image& image);

}  // namespace quenfrel::picture
