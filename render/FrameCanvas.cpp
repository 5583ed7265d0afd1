/*
 * Works out the box a frame's picture covers and draws the frame's runs into it by rows. FrameRows
 * orders the runs once so that a row's runs can be found by binary search, and DrawRunsOnRow cuts
 * them to the row and looks up their colours. FramePicture and the contact sheet both draw through
 * it.
 */
#include "render/FrameCanvas.h"

#include <algorithm>

#include "model/Colour.h"

namespace quenfrel::render {

void CanvasBox::Include(const CanvasBox& other) {
    if (other.Empty()) return;
    // Without this the empty box's corner (0, 0) would be counted in: taking in {5, 5, 8, 6} would
    // give {0, 0, 8, 6}.
    if (Empty()) {
        *this = other;
        return;
    }
    left = std::min(left, other.left);
    top = std::min(top, other.top);
    right = std::max(right, other.right);
    bottom = std::max(bottom, other.bottom);
}

// `choice` is left as it was when the name is unknown.
bool CanvasChoiceNamed(std::string_view name, CanvasChoice& choice) {
    if (name == "bbox") {
        choice = CanvasChoice::Bbox;
    } else if (name == "declared") {
        choice = CanvasChoice::Declared;
    } else if (name == "common") {
        choice = CanvasChoice::Common;
    } else {
        return false;
    }
    return true;
}

CanvasBox DeclaredBox(const PatchFrame& frame) {
    // `centerY` counts from the bottom edge and is negative for a center inside the frame: 10 x 20
    // with center (4, -5) gives {-4, -15, 6, 5}.
    return {-frame.centerX, -(frame.height + frame.centerY), frame.width - frame.centerX,
            -frame.centerY};
}

CanvasBox RunsBox(const PatchFrame& frame) {
    CanvasBox box;
    for (const PatchRun& run : frame.runs) {
        box.Include({run.xOffset, run.yOffset, run.xOffset + static_cast<int>(run.length),
                     run.yOffset + 1});
    }
    return box;
}

CanvasBox CanvasOf(const PatchFrame& frame, CanvasChoice choice) {
    CanvasBox canvas =
        choice == CanvasChoice::Declared ? DeclaredBox(frame) : CanvasBox{0, 0, 1, 1};
    canvas.Include(RunsBox(frame));
    // Only a declared box without area, in a frame without pixels in its runs, can still be empty
    // here.
    if (canvas.Empty()) canvas = {0, 0, 1, 1};  // a PNG holds at least one pixel
    return canvas;
}

FrameRows::FrameRows(const PatchFrame& frame) : frame_(frame), order_(frame.runs.size()) {
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<std::uint32_t>(i);
    // A frame made by this program already lists its runs by row.
    if (!std::is_sorted(order_.begin(), order_.end(),
                        [&](std::uint32_t a, std::uint32_t b) { return Y(a) < Y(b); })) {
        // The sort must be stable: runs on one row keep their file order, which decides what is
        // drawn on top.
        std::stable_sort(order_.begin(), order_.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return Y(a) < Y(b); });
    }
}

picture::Rgba WidenRgb555(std::uint16_t rgb555) {
    return {Widen5((rgb555 >> 10) & 0x1Fu), Widen5((rgb555 >> 5) & 0x1Fu), Widen5(rgb555 & 0x1Fu),
            255};
}

DrawnPalette::DrawnPalette(const Palette& palette) {
    for (std::size_t slot = 0; slot < colours_.size(); ++slot) {
        // Free slots keep the default colour, whose alpha of 0 makes DrawRunsOnRow skip them.
        if (palette[slot] != 0) colours_[slot] = WidenRgb555(palette[slot]);
    }
}

void DrawRunsOnRow(const FrameRows& rows, const DrawnPalette& colours, int yOffset, int left,
                   std::span<picture::Rgba> row) {
    const int width = static_cast<int>(row.size());
    rows.ForEachRun(yOffset, [&](int xOffset, std::span<const std::uint8_t> indices) {
        const int from = xOffset - left;
        // A run at offset -4 with 5 pixels, on a row of 4 starting at -2, has `from` -2: columns 0
        // to 2 are drawn, beginning with its third index.
        const int begin = std::max(0, from);
        const int end = std::min(width, from + static_cast<int>(indices.size()));
        for (int x = begin; x < end; ++x) {
            const picture::Rgba& colour = colours[indices[static_cast<std::size_t>(x - from)]];
            if (colour.a != 0) row[static_cast<std::size_t>(x)] = colour;
        }
    });
}

picture::RgbaImage Render(const picture::RowPicture& picture) {
    picture::RgbaImage image(picture.Width(), picture.Height());
    std::vector<picture::Rgba> row(static_cast<std::size_t>(picture.Width()));
    for (int y = 0; y < picture.Height(); ++y) {
        // DrawRow leaves uncovered pixels alone, so without clearing the row above would show
        // through.
        std::fill(row.begin(), row.end(), picture::Rgba{});
        picture.DrawRow(y, row);
        for (int x = 0; x < picture.Width(); ++x) image.Set(x, y, row[static_cast<std::size_t>(x)]);
    }
    return image;
}

}  // namespace quenfrel::render
