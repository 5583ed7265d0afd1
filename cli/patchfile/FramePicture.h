// A frame of a patch drawn back into a picture, laid out as the window's
// crosshair would place it: the pixel at offset (dx, dy) from the frame's center
// is drawn at the center plus (dx, dy).
//
// The picture is the frame's own width x height, with the center at column
// centerX and row height + centerY, as in the ".bmp" it was made from. Runs that
// reach outside that box (a patch made elsewhere may hold them) are never cut
// off: the picture then grows to take them in, and the center moves with it. A
// box too large to draw (more than kMaxPicturePixels) is given up for the
// bounding box of the runs alone. Free palette slots are drawn transparent.
#pragma once

#include <cstddef>

#include "cli/patchfile/RgbaImage.h"
#include "model/Records.h"
#include "patch/PatchReader.h"

namespace quenfrel::cli {

inline constexpr std::size_t kMaxPicturePixels = std::size_t{1} << 26;

struct FramePicture {
    RgbaImage image;
    int centerColumn = 0;     // where the frame's center falls in the picture; it may
    int centerRow = 0;        // lie outside it
    bool grown = false;       // runs reach outside the frame's width x height
    bool boxDropped = false;  // the box was too large; the picture holds the runs alone
};

// The 8-bit colour of an RGB555 value, each component widened from five bits.
Rgba WidenRgb555(std::uint16_t rgb555);

FramePicture DrawFrame(const PatchFrame& frame, const Palette& palette);

}  // namespace quenfrel::cli
