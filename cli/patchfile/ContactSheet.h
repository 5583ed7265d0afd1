// Every frame of an animation side by side in one picture, in frame order, with
// their centers on one row and each center marked by a small cross, so that the
// frames show how they move against the fixed crosshair. Over a frame's own
// pixels the cross is blended half and half with them.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "cli/patchfile/FramePicture.h"
#include "cli/patchfile/RgbaImage.h"

namespace quenfrel::cli {

inline constexpr Rgba kCenterMark{255, 0, 255, 255};
inline constexpr int kCenterMarkArm = 3;  // pixels on each side of the center
inline constexpr int kSheetGap = 4;       // transparent pixels around and between frames

struct ContactSheet {
    RgbaImage image;
    int centerRow = 0;               // the row of every frame's center
    std::vector<int> centerColumns;  // one per frame
};

// Nothing when the sheet would exceed kMaxPicturePixels.
std::optional<ContactSheet> DrawContactSheet(std::span<const FramePicture> frames);

}  // namespace quenfrel::cli
