// The program's own texts for failures while encoding a frame.
#pragma once

namespace quenfrel {

inline constexpr char kMsgNoDeviceContext[] = "ERROR: cannot retrieve device context for painting.";
inline constexpr char kMsgCannotSelectBitmap[] = "ERROR: cannot select bitmap.";
inline constexpr char kMsgFrameOutOfReach[] =
    "ERROR: frame has pixels outside offsets -512..511 from its center; those pixels were left "
    "out.";

}  // namespace quenfrel
