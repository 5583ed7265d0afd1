// A frame of a patch drawn back into a picture, a row at a time, laid out as the
// window's crosshair would place it: the pixel at offset (dx, dy) from the
// frame's center is drawn at the center plus (dx, dy). Only the runs on a row
// are touched to draw it, so the cost follows the runs, and a picture far larger
// than its runs (an empty 8192 x 8191 frame) is written without being held.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "model/Records.h"
#include "patch/PatchReader.h"
#include "picture/RgbaImage.h"
#include "picture/RowPicture.h"

namespace quenfrel::render {

// A rectangle of offsets from a frame's center, right and bottom excluded.
struct CanvasBox {
    int left = 0, top = 0, right = 0, bottom = 0;

    bool Empty() const { return left >= right || top >= bottom; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    std::uint64_t Pixels() const {
        return Empty() ? 0 : std::uint64_t(Width()) * std::uint64_t(Height());
    }
    bool Holds(const CanvasBox& other) const {
        return other.left >= left && other.right <= right && other.top >= top &&
               other.bottom <= bottom;
    }
    // Grows to take in `other`; an empty box adds nothing.
    void Include(const CanvasBox& other);
};

// Which box a frame's picture covers.
enum class CanvasChoice {
    Bbox,      // the bounding box of its runs, together with its center pixel
    Declared,  // its own width x height, grown to take in runs outside it
    Common,    // one box for every frame of an animation (CommonCanvas.h); a
               // frame alone gets its bbox
};
// The option's values by name ("bbox", "declared", "common"); false for another name.
bool CanvasChoiceNamed(std::string_view name, CanvasChoice& choice);

// The frame's width x height, placed by its center as in the ".bmp" it came from.
CanvasBox DeclaredBox(const PatchFrame& frame);
// Every pixel of its runs; empty when it has none.
CanvasBox RunsBox(const PatchFrame& frame);
CanvasBox CanvasOf(const PatchFrame& frame, CanvasChoice choice);

// A frame's runs by row, for drawing one row at a time. Holds a reference to the
// frame, which must outlive it.
class FrameRows {
public:
    explicit FrameRows(const PatchFrame& frame);

    const PatchFrame& frame() const { return frame_; }
    // Calls draw(xOffset, indices) for each run on row `yOffset`, in file order,
    // so that a later run over an earlier one is drawn over it.
    template <typename Draw>
    void ForEachRun(int yOffset, Draw&& draw) const {
        const auto first = std::lower_bound(order_.begin(), order_.end(), yOffset,
                                            [&](std::uint32_t run, int y) { return Y(run) < y; });
        for (auto it = first; it != order_.end() && Y(*it) == yOffset; ++it) {
            const PatchRun& run = frame_.runs[*it];
            draw(run.xOffset, frame_.IndicesOf(run));
        }
    }

private:
    int Y(std::uint32_t run) const { return frame_.runs[run].yOffset; }

    const PatchFrame& frame_;
    std::vector<std::uint32_t> order_;  // run numbers by row, in file order within a row
};

// An animation's palette as the colours drawn: RGB555 widened to 8 bits a
// component; a free slot (0) is transparent and draws nothing.
class DrawnPalette {
public:
    explicit DrawnPalette(const Palette& palette);
    const picture::Rgba& operator[](std::uint8_t slot) const { return colours_[slot]; }

private:
    std::array<picture::Rgba, 256> colours_{};
};

// The 8-bit colour of an RGB555 value, each component widened from five bits.
picture::Rgba WidenRgb555(std::uint16_t rgb555);

// Draws the runs on row `yOffset` into `row`, whose first pixel stands at x
// offset `left`; pixels outside `row` are cut off, pixels without colour left as
// they are.
void DrawRunsOnRow(const FrameRows& rows, const DrawnPalette& colours, int yOffset, int left,
                   std::span<picture::Rgba> row);

// One frame on its canvas: the center at column -canvas.left, row -canvas.top.
class FramePicture : public picture::RowPicture {
public:
    FramePicture(const FrameRows& rows, const DrawnPalette& colours, CanvasBox canvas)
        : rows_(rows), colours_(colours), canvas_(canvas) {}

    int Width() const override { return canvas_.Width(); }
    int Height() const override { return canvas_.Height(); }
    void DrawRow(int y, std::span<picture::Rgba> row) const override {
        DrawRunsOnRow(rows_, colours_, canvas_.top + y, canvas_.left, row);
    }

private:
    const FrameRows& rows_;
    const DrawnPalette& colours_;
    CanvasBox canvas_;
};

// The whole picture in memory, for a test or a small picture.
picture::RgbaImage Render(const picture::RowPicture& picture);

}  // namespace quenfrel::render
