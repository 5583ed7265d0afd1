/*
 * Shares frames out over sheets and draws a sheet one row at a time. The Planner fixes each
 * center's row and column, and SheetPicture later turns a row back into an offset from the centers
 * to find the runs on it. Both must be given the same canvases, as the layout stores only the
 * centers.
 */
#include "render/ContactSheet.h"

#include <algorithm>
#include <cstdlib>

namespace quenfrel::render {

namespace {

// A frame's cell: its canvas and its mark, in offsets from its center.
CanvasBox CellOf(const CanvasBox& canvas) {
    CanvasBox cell = canvas;
    // The far edges are excluded, hence the + 1: a canvas of only the center pixel grows to 7 x 7.
    cell.Include({-kCenterMarkArm, -kCenterMarkArm, kCenterMarkArm + 1, kCenterMarkArm + 1});
    return cell;
}

// The mark is drawn whole over the background and half over the frame's own
// pixels, so that it hides none of them.
void Mark(picture::Rgba& pixel) {
    // Alpha 0 is taken as background, so the frames have to be drawn before the mark. Over black,
    // the half blend gives (128, 0, 128).
    if (pixel.a == 0) {
        pixel = kCenterMark;
        return;
    }
    const auto half = [](std::uint8_t a, std::uint8_t b) {
        return static_cast<std::uint8_t>((a + b + 1) / 2);
    };
    pixel = {half(pixel.r, kCenterMark.r), half(pixel.g, kCenterMark.g),
             half(pixel.b, kCenterMark.b), 255};
}

class Planner {
public:
    explicit Planner(std::span<const CanvasBox> canvases) : canvases_(canvases) {}

    std::vector<SheetLayout> Run() {
        std::vector<SheetLayout> sheets;
        std::size_t first = 0;
        while (first < canvases_.size()) {
            // A sheet starts with one frame untested, so a frame beyond the limits gets a sheet to
            // itself and the loop still moves on.
            std::size_t end = first + 1;
            while (end < canvases_.size() && Fits(first, end + 1)) ++end;
            sheets.push_back(Lay(first, end));
            first = end;
        }
        return sheets;
    }

private:
    // The size of a sheet of frames [first, end).
    struct Size {
        std::int64_t width, top, bottom;
        std::int64_t Height() const { return bottom - top + 2 * kSheetGap; }
    };
    Size Measure(std::size_t first, std::size_t end) const {
        // Starts with the left gap and the center row alone. Two 7 x 7 cells then make a width of
        // 4 + 11 + 11 = 26 and a height of 7 + 8 = 15.
        Size size{kSheetGap, 0, 1};
        for (std::size_t i = first; i < end; ++i) {
            const CanvasBox cell = CellOf(canvases_[i]);
            size.width += cell.Width() + kSheetGap;
            size.top = std::min<std::int64_t>(size.top, cell.top);
            size.bottom = std::max<std::int64_t>(size.bottom, cell.bottom);
        }
        return size;
    }
    bool Fits(std::size_t first, std::size_t end) const {
        const Size size = Measure(first, end);
        return size.width <= kMaxSheetWidth &&
               static_cast<std::uint64_t>(size.width * size.Height()) <= kMaxSheetPixels;
    }
    SheetLayout Lay(std::size_t first, std::size_t end) const {
        const Size size = Measure(first, end);
        SheetLayout sheet;
        sheet.first = first;
        sheet.count = end - first;
        sheet.width = static_cast<int>(size.width);
        sheet.height = static_cast<int>(size.Height());
        sheet.centerRow = static_cast<int>(kSheetGap - size.top);
        int left = kSheetGap;
        for (std::size_t i = first; i < end; ++i) {
            const CanvasBox cell = CellOf(canvases_[i]);
            // `cell.left` is zero or less, so this moves right from the cell's edge to its center:
            // for two 7 x 7 cells the columns are 4 + 3 = 7 and 15 + 3 = 18.
            sheet.centerColumns.push_back(left - cell.left);
            left += cell.Width() + kSheetGap;
        }
        return sheet;
    }

    std::span<const CanvasBox> canvases_;
};

}  // namespace

std::vector<SheetLayout> LayOutSheets(std::span<const CanvasBox> canvases) {
    return Planner(canvases).Run();
}

// `row` must be as wide as the sheet and come in transparent, since pixels that nothing covers are
// left alone.
void SheetPicture::DrawRow(int y, std::span<picture::Rgba> row) const {
    const int yOffset = y - layout_.centerRow;
    for (std::size_t k = 0; k < layout_.count; ++k) {
        const std::size_t frame = layout_.first + k;
        const CanvasBox& canvas = canvases_[frame];
        if (yOffset < canvas.top || yOffset >= canvas.bottom) continue;
        const int column = layout_.centerColumns[k];
        // Only the frame's own canvas, so that no frame draws into its neighbour's cell.
        const std::span<picture::Rgba> cell =
            row.subspan(static_cast<std::size_t>(column + canvas.left),
                        static_cast<std::size_t>(canvas.Width()));
        DrawRunsOnRow(frames_[frame], colours_, yOffset, canvas.left, cell);
    }
    if (std::abs(yOffset) > kCenterMarkArm) return;
    for (const int column : layout_.centerColumns) {
        // The center row takes the whole horizontal arm and other rows one pixel, so no pixel of a
        // cross is marked twice and blended further.
        if (yOffset == 0) {
            for (int d = -kCenterMarkArm; d <= kCenterMarkArm; ++d)
                Mark(row[static_cast<std::size_t>(column + d)]);
        } else {
            Mark(row[static_cast<std::size_t>(column)]);
        }
    }
}

}  // namespace quenfrel::render
