// Turns a frame's picture into its run list of palette indices, and tells how
// many bytes an encoded frame takes in a patch file.
#pragma once

#include <cstdint>

#include "model/PixelReader.h"
#include "model/Records.h"
#include "model/Reporter.h"

namespace quenfrel {

// Opens the frame's picture and encodes it. A picture that can't be opened is
// reported, and the frame is left with an empty run list (the terminator alone),
// so that a list built against an earlier palette is never written again.
void EncodeFrame(FrameInfo& frame, Palette& palette, BitmapAccess& bitmaps, Reporter& reporter);

// Rebuilds the frame's run list from its pixels, rows from the top and each row
// from the left, and adds its colours to the palette in that order. Opaque pixels
// outside a run header's reach (offsets -512..511 from the center) are left out,
// with one report; pixels whose colour finds the palette full get slot 0, and
// their number is reported.
void EncodeFramePixels(FrameInfo& frame, Palette& palette, PixelReader& pixels, Reporter& reporter);

// 12 bytes (center, size, terminator) plus each run's header and index bytes.
std::int32_t EncodedFrameSize(const FrameInfo& frame);

}  // namespace quenfrel
