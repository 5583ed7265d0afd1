// The alpha channel of a 32-bit ".bmp" whose header gives an alpha mask: a
// BITMAPV3INFOHEADER or later, or an info header with BI_ALPHABITFIELDS. The
// platform's loader shows no alpha, so the decoder leaves it out; a frame
// that asks for it (`--alpha`) gets it here.
#pragma once

#include <cstdint>
#include <span>

#include "picture/BmpDecoder.h"

namespace quenfrel::picture {

// Puts each pixel's alpha, widened to 8 bits, into the top byte of the colours
// DecodeBmp read from the same file, and sets `hasAlpha`. Returns false and
// leaves the image as it was when the file has no alpha mask (another bit
// count, RLE, a mask of 0, or a header without one).
bool ReadBmpAlpha(std::span<const std::uint8_t> file, Image& image);

}  // namespace quenfrel::picture
