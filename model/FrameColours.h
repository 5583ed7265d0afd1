// A frame encoded in two steps, so that the frames of one animation can be
// encoded on several threads and still fill the palette exactly as one pass
// over them in order does. First, on any thread: the frame's runs and its own
// colours in order of first appearance, without the palette. Then, frame after
// frame in the animation's order: the colours into the palette, and the slots
// into the runs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/PaletteIndex.h"
#include "model/PixelReader.h"
#include "model/Records.h"
#include "model/Reporter.h"

namespace quenfrel {

struct FrameColours {
    std::vector<std::uint16_t> colours;  // the frame's RGB555 colours, each once, in order met
    std::vector<std::uint16_t> pixels;   // per opaque pixel, in run order: its place in `colours`
};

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

}  // namespace quenfrel
