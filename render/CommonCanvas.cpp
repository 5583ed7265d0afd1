/*
 * Finds one box for all frames of an animation and draws a frame's palette indices into it. Boxes
 * and runs both count from the frame's center, so frames line up without being shifted.
 */
#include "render/CommonCanvas.h"

#include <cstddef>

namespace quenfrel::render {

CanvasBox CommonCanvasOf(std::span<const CanvasBox> canvases) {
    CanvasBox common;
    for (const CanvasBox& canvas : canvases) common.Include(canvas);
    return common.Empty() ? CanvasBox{0, 0, 1, 1} : common;
}

CanvasBox CommonCanvasOf(const PatchEntry& entry) {
    std::vector<CanvasBox> canvases;
    canvases.reserve(entry.frames.size());
    for (const PatchFrame& frame : entry.frames) {
        canvases.push_back(CanvasOf(frame, CanvasChoice::Bbox));
    }
    return CommonCanvasOf(canvases);
}

// `transparent` must be an index that no coloured pixel of the frame uses, or those pixels would
// be lost among the transparent ones.
std::vector<std::uint8_t> IndexFrameOnCanvas(const PatchFrame& frame, const Palette& palette,
                                             const CanvasBox& canvas, std::uint8_t transparent) {
    const auto width = static_cast<std::size_t>(canvas.Width());
    std::vector<std::uint8_t> indices(width * static_cast<std::size_t>(canvas.Height()),
                                      transparent);
    for (const PatchRun& run : frame.runs) {
        const std::span<const std::uint8_t> runIndices = frame.IndicesOf(run);
        // The canvas holds every run of a frame it was made for; a run outside it
        // is left out rather than written out of bounds.
        if (run.yOffset < canvas.top || run.yOffset >= canvas.bottom || run.xOffset < canvas.left ||
            std::int64_t{run.xOffset} + static_cast<std::int64_t>(runIndices.size()) > canvas.right)
            continue;
        // With left -2, top -1 and width 5, a run at offset (1, 0) starts at index 1 * 5 + 3 = 8.
        std::uint8_t* out = &indices[static_cast<std::size_t>(run.yOffset - canvas.top) * width +
                                     static_cast<std::size_t>(run.xOffset - canvas.left)];
        for (const std::uint8_t index : runIndices) {
            *out++ = palette[index] == 0 ? transparent : index;
        }
    }
    return indices;
}

}  // namespace quenfrel::render
