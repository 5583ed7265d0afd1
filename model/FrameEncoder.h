// Turns a frame's picture into its run list of palette indices, and tells how
// many bytes an encoded frame takes in a patch file.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/FrameColours.h"
#include "model/PaletteIndex.h"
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

// A frame encoded in two steps, so that the frames of one animation can be
// encoded on several threads and still fill the palette exactly as one pass
// over them in order does. First, on any thread: the frame's runs and its own
// colours in order of first appearance, without the palette. Then, frame after
// frame in the animation's order: the colours into the palette, and the slots
// into the runs.

// Rebuilds the frame's run list as EncodeFramePixels does, with room for the
// indices but without them, and reports the same.
void EncodeFrameRuns(FrameInfo& frame, PixelReader& pixels, Reporter& reporter,
                     FrameColours& colours);

// Adds the frame's colours to the palette in their order and fills in the runs'
// indices. `palette` indexes the animation's palette.
void AssignFrameColours(FrameInfo& frame, const FrameColours& colours, PaletteIndex& palette);

// The two halves of AssignFrameColours. The first, in the animation's order:
// the frame's colours into the palette, giving their slots. The second, on any
// thread and at any time after: the runs' indices from those slots.
std::vector<std::uint8_t> AddFrameColours(const FrameColours& colours, PaletteIndex& palette);
void FillFrameIndices(FrameInfo& frame, const FrameColours& colours,
                      std::span<const std::uint8_t> slots);

// Both steps at once, for a frame whose turn has come: EncodeFramePixels into
// the palette that `palette` indexes, which lives on from frame to frame.
void EncodeFramePixels(FrameInfo& frame, PaletteIndex& palette, PixelReader& pixels,
                       Reporter& reporter);

// 12 bytes (center, size, terminator) plus each run's header and index bytes.
std::int32_t EncodedFrameSize(const FrameInfo& frame);

}  // namespace quenfrel
