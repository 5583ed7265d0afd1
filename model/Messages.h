// The program's own texts for failures while encoding a frame.
#pragma once

namespace quenfrel {

inline constexpr char kMsgNoDeviceContext[] = "ERROR: cannot retrieve device context for painting.";
inline constexpr char kMsgCannotSelectBitmap[] = "ERROR: cannot select bitmap.";
inline constexpr char kMsgFrameOutOfReach[] =
    "ERROR: frame reaches farther than 512 pixels from its center; those pixels were left out.";

}  // namespace quenfrel
