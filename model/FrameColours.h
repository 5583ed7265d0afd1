// A frame's own colours, found before its animation's palette is at hand: the
// first of the two steps in which builds on several threads encode a frame
// (see FrameEncoder.h).
#pragma once

#include <cstdint>
#include <vector>

namespace quenfrel {

struct FrameColours {
    std::vector<std::uint16_t> colours;  // the frame's RGB555 colours, each once, in order met
    // Per opaque pixel, in run order: its place in `colours`, for a frame of
    // more colours than a palette holds. With fewer, each run's index buffer
    // holds its pixels' places until their slots are filled in, and this is empty.
    std::vector<std::uint16_t> pixels;
};

}  // namespace quenfrel
