// The encoder's own texts. What keeps a picture from being read is told by
// whoever reads it (the window's texts are in ui/Messages.h).
#pragma once

namespace quenfrel {

inline constexpr char kMsgFrameOutOfReach[] =
    "ERROR: frame has pixels outside offsets -512..511 from its center; those pixels were left "
    "out.";

}  // namespace quenfrel
