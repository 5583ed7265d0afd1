// The records that hold a project: an animation (AnimInfo) and one of its
// frames (FrameInfo), whose encoded pixels are its run list (model/RunList.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "model/RunList.h"

namespace quenfrel {

inline constexpr std::size_t kPaletteSize = 256;

// 256 RGB555 slots; a slot holding 0 is free.
using Palette = std::array<std::uint16_t, kPaletteSize>;

// The platform's handle of a frame's picture: an HBITMAP in the window, the
// command line's decoded picture elsewhere. Only the pixel reader looks inside.
using BitmapHandle = void*;

struct AnimInfo {
    std::int32_t blockNumber = 0;  // the game's animation block this animation replaces
    Palette palette{};             // rebuilt at every write
};

struct FrameInfo {
    BitmapHandle hBitmap = nullptr;
    std::int16_t centerX = 0;  // column of the center, from the left column 0
    std::int16_t centerY = 0;  // row of the center, measured from the bottom edge
    std::int16_t width = 0;
    std::int16_t height = 0;
    RunList runs;  // empty until the frame is first encoded
};

// A frame's default center: the middle column, and half the height up from the
// bottom edge, each division rounding toward zero.
inline void SetDefaultCenter(FrameInfo& frame) {
    frame.centerX = static_cast<std::int16_t>(frame.width / 2);
    frame.centerY = static_cast<std::int16_t>(-(frame.height / 2));
}

}  // namespace quenfrel
