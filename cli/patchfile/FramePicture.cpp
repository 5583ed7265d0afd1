/*
 * Paints a frame's runs of palette indices into an RGBA picture. Everything is first measured as
 * offsets from the frame's center: the frame's box and the bounding area of its runs are joined
 * into the area to draw. The negated left and top of that area then become the center's column and
 * row, and adding them to a run's offsets gives its place in the picture.
 */
#include "cli/patchfile/FramePicture.h"

#include <algorithm>
#include <cstdint>

#include "model/Color.h"

namespace quenfrel::cli {

namespace {

// A rectangle of offsets from the frame's center, right and bottom excluded.
struct Area {
    // The default area is empty. Take replaces an empty area instead of joining it, so the point
    // (0, 0) is not drawn in by accident.
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;

    bool Empty() const { return left >= right || top >= bottom; }
    std::int64_t Pixels() const { return Empty() ? 0 : (right - left) * (bottom - top); }
    bool Holds(const Area& other) const {
        return other.left >= left && other.right <= right && other.top >= top &&
               other.bottom <= bottom;
    }
    void Take(const Area& other) {
        if (other.Empty()) return;
        if (Empty()) {
            *this = other;
            return;
        }
        left = std::min(left, other.left);
        top = std::min(top, other.top);
        right = std::max(right, other.right);
        bottom = std::max(bottom, other.bottom);
    }
};

}  // namespace

// The top bit is ignored: 0x7C00 gives red Widen5(31), with green and blue Widen5(0).
Rgba WidenRgb555(std::uint16_t rgb555) {
    return {Widen5((rgb555 >> 10) & 0x1Fu), Widen5((rgb555 >> 5) & 0x1Fu), Widen5(rgb555 & 0x1Fu),
            255};
}

FramePicture DrawFrame(const PatchFrame& frame, const Palette& palette) {
    // With width 10, height 20, centerX 4 and centerY -5 the box spans columns -4 to 6 and rows
    // -15 to 5, which puts the center at column 4, row 15.
    const Area box{-std::int64_t{frame.centerX}, -(std::int64_t{frame.height} + frame.centerY),
                   std::int64_t{frame.width} - frame.centerX, -std::int64_t{frame.centerY}};
    Area runs;
    for (const PatchRun& run : frame.runs) {
        runs.Take(
            {run.xOffset, run.yOffset, run.xOffset + std::int64_t{run.length}, run.yOffset + 1});
    }

    FramePicture picture;
    Area drawn = box;
    drawn.Take(runs);
    // An empty box holds nothing, so there any run that has pixels counts as growth.
    picture.grown = box.Empty() ? !runs.Empty() : !box.Holds(runs) && !runs.Empty();
    if (drawn.Pixels() > static_cast<std::int64_t>(kMaxPicturePixels)) {
        drawn = runs;  // at most 5119 x 1024, as far as a run header reaches
        picture.boxDropped = true;
    }
    if (drawn.Empty()) drawn = {0, 0, 1, 1};  // a PNG holds at least one pixel

    picture.image = RgbaImage(static_cast<int>(drawn.right - drawn.left),
                              static_cast<int>(drawn.bottom - drawn.top));
    // Negative when the area starts right of the center, as can happen when the runs alone are
    // kept.
    picture.centerColumn = static_cast<int>(-drawn.left);
    picture.centerRow = static_cast<int>(-drawn.top);
    for (const PatchRun& run : frame.runs) {
        const int row = run.yOffset + picture.centerRow;
        const std::span<const std::uint8_t> indices = frame.IndicesOf(run);
        for (std::size_t i = 0; i < indices.size(); ++i) {
            const std::uint16_t color = palette[indices[i]];
            if (color == 0) continue;  // a free slot holds no colour
            picture.image.Set(run.xOffset + static_cast<int>(i) + picture.centerColumn, row,
                              WidenRgb555(color));
        }
    }
    return picture;
}

}  // namespace quenfrel::cli
