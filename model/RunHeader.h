// Packing and unpacking of a run header word: the run's x offset (bits 31..22)
// and y offset (bits 21..12) from the frame's center, each 10-bit two's
// complement, and its length (bits 11..0).
#pragma once

#include <cstdint>

#include "model/Records.h"

namespace quenfrel {

inline constexpr int kMinRunOffset = -512;
inline constexpr int kMaxRunOffset = 511;
inline constexpr int kMaxRunLength = 4095;

// Keeps the low 10 bits of each offset and the low 12 bits of the length.
constexpr std::uint32_t PackRunHeader(int xOffset, int yOffset, int length) {
    return (static_cast<std::uint32_t>(xOffset) & 0x3FFu) << 22 |
           (static_cast<std::uint32_t>(yOffset) & 0x3FFu) << 12 |
           (static_cast<std::uint32_t>(length) & 0xFFFu);
}

constexpr int RunLength(std::uint32_t header) {
    return static_cast<int>(header & 0xFFFu);
}

constexpr int SignExtend10(std::uint32_t field) {
    return static_cast<int>(field & 0x3FFu) - ((field & 0x200u) ? 0x400 : 0);
}

constexpr int RunXOffset(std::uint32_t header) {
    return SignExtend10(header >> 22);
}
constexpr int RunYOffset(std::uint32_t header) {
    return SignExtend10(header >> 12);
}

// Offsets of pixel (x, y) of a frame, counted from its center; y runs from the top.
constexpr int PixelXOffset(const FrameInfo& frame, int x) {
    return x - frame.centerX;
}
constexpr int PixelYOffset(const FrameInfo& frame, int y) {
    return y - frame.centerY - frame.height;
}

}  // namespace quenfrel
