// Turns a frame's picture into its run list of palette indices, and tells how
// many bytes an encoded frame takes in a patch file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/FrameColours.h"
#include "model/PaletteIndex.h"
#include "model/PixelReader.h"
#include "model/PixelRows.h"
#include "model/Records.h"
#include "model/Reporter.h"

namespace quenfrel {

// A frame is encoded in two steps, so that the frames of one animation can be
// encoded on several threads and still fill the palette exactly as one pass
// over them in order does. First, on any thread: the frame's runs and its own
// colours in order of first appearance, without the palette. Then, frame after
// frame in the animation's order: the colours into the palette, and their
// slots into the runs. A frame encoded alone takes both steps in one pass, with
// the same palette and runs.

// Rebuilds the frame's run list from its pixels, rows from the top and each row
// from the left, with room for the indices but without them, and gives its own
// colours (see FrameColours.h for where each pixel's colour is kept). Opaque
// pixels outside a run header's reach (offsets -512..511 from the center) are
// left out, with one report.
void EncodeFrameRuns(FrameInfo& frame, PixelReader& pixels, Reporter& reporter,
                     FrameColours& colours);

// Adds the frame's colours to the palette in their order and fills in the runs'
// indices. `palette` indexes the animation's palette. A colour that finds the
// palette full gets slot 0; returns the number of pixels that did.
std::size_t AssignFrameColours(FrameInfo& frame, const FrameColours& colours,
                               PaletteIndex& palette);

// The same in its two halves, so that only the first waits for the frames
// before: the colours' slots, in the animation's order; then, on any thread,
// the runs' indices from them, returning the pixels that found the palette full.
inline constexpr std::uint16_t kLostSlot = 0x100;
struct FrameSlots {
    // Per colour of the frame: its slot, plus kLostSlot where it found the palette full.
    std::vector<std::uint16_t> slots;
};
FrameSlots AddFrameColours(const FrameColours& colours, PaletteIndex& palette);
std::size_t FillFrameIndices(FrameInfo& frame, const FrameColours& colours,
                             const FrameSlots& slots);

// Both steps for one frame, into `palette`, taken together in one pass; the
// pixels that found the palette full are reported by their number.
void EncodeFramePixels(FrameInfo& frame, Palette& palette, PixelReader& pixels, Reporter& reporter);

// Opens the frame's picture and encodes it. A picture that can't be opened is
// reported, and the frame is left with an empty run list (the terminator alone),
// so that a list built against an earlier palette is never written again.
void EncodeFrame(FrameInfo& frame, Palette& palette, BitmapAccess& bitmaps, Reporter& reporter);

// 12 bytes (center, size, terminator) plus each run's header and index bytes.
std::int32_t EncodedFrameSize(const FrameInfo& frame);

}  // namespace quenfrel
