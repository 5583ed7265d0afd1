/*
 * Builds the sheet in two passes over the frames. The first measures each cell and the rows shared
 * by all of them in 64 bits, counting rows from the center row; the second copies the pixels and
 * draws the crosses. The image is allocated only once its area is known to be within the limit,
 * which also makes the later narrowing to int hold. A frame's cross must come after its pixels,
 * because the blending reads what is already on the sheet.
 */
#include "cli/patchfile/ContactSheet.h"

#include <algorithm>
#include <cstdint>

namespace quenfrel::cli {

namespace {

// The mark is drawn whole over the background and half over the frame's own
// pixels, so that it hides none of them.
void Mark(RgbaImage& image, int x, int y) {
    const Rgba under = image.Get(x, y);
    if (under.a == 0) {
        image.Set(x, y, kCenterMark);
        return;
    }
    // The sum is made in int and rounds up, so a green of 255 under the mark's 0 becomes 128.
    const auto half = [](std::uint8_t a, std::uint8_t b) {
        return static_cast<std::uint8_t>((a + b + 1) / 2);
    };
    image.Set(x, y,
              {half(under.r, kCenterMark.r), half(under.g, kCenterMark.g),
               half(under.b, kCenterMark.b), 255});
}

}  // namespace

std::optional<ContactSheet> DrawContactSheet(std::span<const FramePicture> frames) {
    constexpr std::int64_t arm = kCenterMarkArm;
    // Each frame's cell takes in its picture and its mark; rows count from the center.
    std::vector<std::int64_t> pictureLeft;
    std::int64_t width = kSheetGap;
    std::int64_t top = -arm;
    std::int64_t bottom = arm + 1;
    for (const FramePicture& frame : frames) {
        // A center outside the picture widens the cell. With a width of 10 and centerColumn -5,
        // left is -8 and right is 10, so in the first cell the picture starts at column 12, the
        // center falls on 7 and the cross covers 4 to 10.
        const std::int64_t left = std::min<std::int64_t>(0, frame.centerColumn - arm);
        const std::int64_t right =
            std::max<std::int64_t>(frame.image.width(), frame.centerColumn + arm + 1);
        pictureLeft.push_back(width - left);
        width += right - left + kSheetGap;
        top = std::min<std::int64_t>(top, -frame.centerRow);
        bottom = std::max<std::int64_t>(bottom, frame.image.height() - frame.centerRow);
    }
    const std::int64_t height = bottom - top + 2 * kSheetGap;
    if (width * height > static_cast<std::int64_t>(kMaxPicturePixels)) return std::nullopt;

    ContactSheet sheet;
    sheet.image = RgbaImage(static_cast<int>(width), static_cast<int>(height));
    sheet.centerRow = static_cast<int>(kSheetGap - top);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const FramePicture& frame = frames[i];
        const int left = static_cast<int>(pictureLeft[i]);
        const int up = sheet.centerRow - frame.centerRow;
        for (int y = 0; y < frame.image.height(); ++y) {
            for (int x = 0; x < frame.image.width(); ++x)
                sheet.image.Set(left + x, up + y, frame.image.Get(x, y));
        }
        const int column = left + frame.centerColumn;
        sheet.centerColumns.push_back(column);
        for (int d = -kCenterMarkArm; d <= kCenterMarkArm; ++d) {
            Mark(sheet.image, column + d, sheet.centerRow);
            // The horizontal stroke has already marked the center; a second blend there would hide
            // more of the frame's pixel.
            if (d != 0) Mark(sheet.image, column, sheet.centerRow + d);
        }
    }
    return sheet;
}

}  // namespace quenfrel::cli
