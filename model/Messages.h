// The encoder's own texts, as its Reporter is told them: the window shows them
// after its mark for a frame's reports (ui/Messages.h), the command line as
// warnings. What keeps a picture from being read is told by whoever reads it.
#pragma once

namespace quenfrel {

inline constexpr char kMsgFrameOutOfReach[] =
    "frame has pixels outside offsets -512..511 from its center; those pixels were left "
    "out.";

}  // namespace quenfrel
