/*
 * Works out one canvas for all frames of an animation and draws single frames onto it, as colors
 * or as palette indices. CommonCanvasOf joins the frames' rectangles, measured from their centers,
 * into one bounding box; the box's corner then tells where the shared center falls. PlaceOnCanvas
 * and IndexFrameOnCanvas shift by that center, so they need a canvas computed from the frames they
 * are given.
 */
#include "cli/patchfile/CommonCanvas.h"

#include <algorithm>
#include <cstddef>

namespace quenfrel::cli {

std::optional<CommonCanvas> CommonCanvasOf(std::span<const FramePlace> places) {
    if (places.empty()) return std::nullopt;
    // Offsets from the center, right and bottom excluded.
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
    bool first = true;
    for (const FramePlace& place : places) {
        // A picture 10 wide with its center at column 4 spans -4 to 6, and one 6 wide with center
        // 5 spans -5 to 1. Together they span -5 to 6: a canvas 11 wide with its center at column
        // 5.
        const std::int64_t l = -std::int64_t{place.centerColumn};
        const std::int64_t t = -std::int64_t{place.centerRow};
        const std::int64_t r = l + place.width;
        const std::int64_t b = t + place.height;
        // The first frame sets the bounds outright; starting from 0 would stretch the canvas to
        // the center even where no picture reaches it.
        left = first ? l : std::min(left, l);
        top = first ? t : std::min(top, t);
        right = first ? r : std::max(right, r);
        bottom = first ? b : std::max(bottom, b);
        first = false;
    }
    // Compared in 64 bits, before the sizes are narrowed to int below.
    if ((right - left) * (bottom - top) > static_cast<std::int64_t>(kMaxPicturePixels))
        return std::nullopt;
    return CommonCanvas{static_cast<int>(right - left), static_cast<int>(bottom - top),
                        static_cast<int>(-left), static_cast<int>(-top)};
}

std::optional<CommonCanvas> CommonCanvasOf(const PatchEntry& entry) {
    std::vector<FramePlace> places;
    places.reserve(entry.frames.size());
    for (const PatchFrame& frame : entry.frames) {
        // Each frame is drawn in full just to learn its size and center; the picture itself is
        // dropped at once.
        places.push_back(PlaceOf(DrawFrame(frame, entry.palette)));
    }
    return CommonCanvasOf(places);
}

RgbaImage PlaceOnCanvas(const FramePicture& picture, const CommonCanvas& canvas) {
    RgbaImage placed(canvas.width, canvas.height);
    // With the canvas center at column 5 and the picture's at 4, every pixel moves one column
    // right.
    const int dx = canvas.centerColumn - picture.centerColumn;
    const int dy = canvas.centerRow - picture.centerRow;
    for (int y = 0; y < picture.image.height(); ++y) {
        for (int x = 0; x < picture.image.width(); ++x) {
            const Rgba color = picture.image.Get(x, y);
            if (color.a != 0) placed.Set(x + dx, y + dy, color);
        }
    }
    return placed;
}

std::vector<std::uint8_t> IndexFrameOnCanvas(const PatchFrame& frame, const Palette& palette,
                                             const CommonCanvas& canvas, std::uint8_t transparent) {
    const auto width = static_cast<std::size_t>(canvas.width);
    std::vector<std::uint8_t> indices(width * static_cast<std::size_t>(canvas.height), transparent);
    for (const PatchRun& run : frame.runs) {
        const std::int64_t row = std::int64_t{run.yOffset} + canvas.centerRow;
        const std::int64_t column = std::int64_t{run.xOffset} + canvas.centerColumn;
        const std::span<const std::uint8_t> runIndices = frame.IndicesOf(run);
        // The canvas holds every run of a frame it was made for; a run outside it
        // is left out rather than written out of bounds.
        if (row < 0 || row >= canvas.height || column < 0 ||
            column + static_cast<std::int64_t>(runIndices.size()) > canvas.width)
            continue;
        std::uint8_t* out =
            &indices[static_cast<std::size_t>(row) * width + static_cast<std::size_t>(column)];
        // A palette entry of 0 marks a free slot. `transparent` should be an index that no visible
        // pixel uses, or the two can't be told apart in the result.
        for (const std::uint8_t index : runIndices) {
            *out++ = palette[index] == 0 ? transparent : index;
        }
    }
    return indices;
}

}  // namespace quenfrel::cli
