// The frames of an animation side by side, in frame order, with their centers on
// one row and each center marked by a small cross, so that the frames show how
// they move against the fixed crosshair. Over a frame's own pixels the cross is
// blended half and half with them. Frames that would make one picture too large
// are shared out over several sheets, each frame whole on one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "render/FrameCanvas.h"

namespace quenfrel::render {

inline constexpr picture::Rgba kCenterMark{255, 0, 255, 255};
inline constexpr int kCenterMarkArm = 3;  // pixels on each side of the center
inline constexpr int kSheetGap = 4;       // transparent pixels around and between frames
// A sheet holds more than one frame only while it stays within these.
inline constexpr int kMaxSheetWidth = 16384;
inline constexpr std::uint64_t kMaxSheetPixels = std::uint64_t{1} << 26;

// Which frames a sheet holds, and where.
struct SheetLayout {
    std::size_t first = 0;  // the first frame's number in the animation
    std::size_t count = 0;
    int width = 0;
    int height = 0;
    int centerRow = 0;               // the row of every frame's center
    std::vector<int> centerColumns;  // one per frame
};

// Lays the frames, given by their canvases, out on as few sheets as the limits
// allow, in frame order.
std::vector<SheetLayout> LayOutSheets(std::span<const CanvasBox> canvases);

class SheetPicture : public picture::RowPicture {
public:
    // `frames` and `canvases` are the whole animation's; `layout` says which lie here.
    SheetPicture(const SheetLayout& layout, std::span<const FrameRows> frames,
                 std::span<const CanvasBox> canvases, const DrawnPalette& colours)
        : layout_(layout), frames_(frames), canvases_(canvases), colours_(colours) {}

    int Width() const override { return layout_.width; }
    int Height() const override { return layout_.height; }
    void DrawRow(int y, std::span<picture::Rgba> row) const override;

private:
    const SheetLayout& layout_;
    std::span<const FrameRows> frames_;
    std::span<const CanvasBox> canvases_;
    const DrawnPalette& colours_;
};

}  // namespace quenfrel::render
