// Run-length encoded pixels (BI_RLE8, BI_RLE4).
// https://learn.microsoft.com/windows/win32/gdi/bitmap-compression
#pragma once

#include "model/ByteCursor.h"
#include "picture/BmpDecoder.h"
#include "picture/BmpHeader.h"
#include "picture/ColourTable.h"

namespace quenfrel::picture {

// Paints the runs into the picture's window (`picture.held`, which the caller
// has filled with black) and counts the pixels they place outside it that `rule` draws:
// pixels that a delta jumps over or that the runs never reach stay black, as the
// platform's loader leaves them. Runs that reach past a row's end or past the
// last row are cut off there; a stream that ends early simply ends the picture.
// Each step costs the same however far its run reaches outside the window.
void DecodeRle(ByteCursor& reader, const BmpHeader& header, const ColourTable& palette,
               const BandRule& rule, WindowedPicture& picture);

}  // namespace quenfrel::picture
