// Pixel colours (0x00BBGGRR, as the platform's pixel read returns them) and their
// fifteen-bit form RGB555 (0RRRRRGGGGGBBBBB), in which frames are stored.
#pragma once

#include <cstdint>

namespace quenfrel {

// Keeps the top five bits of each component, without rounding.
constexpr std::uint16_t ColourToRgb555(std::uint32_t colour) {
    const std::uint32_t red5 = (colour >> 3) & 0x1Fu;
    const std::uint32_t green5 = (colour >> 11) & 0x1Fu;
    const std::uint32_t blue5 = (colour >> 19) & 0x1Fu;
    return static_cast<std::uint16_t>(red5 << 10 | green5 << 5 | blue5);
}

inline constexpr std::uint16_t kTransparentWhite = ColourToRgb555(0xFFFFFF);  // 0x7FFF
inline constexpr std::uint16_t kTransparentBlack = ColourToRgb555(0x000000);  // 0x0000

// White and black are transparent, and so is every colour that converts like them.
constexpr bool IsTransparent(std::uint16_t rgb555) {
    return rgb555 == kTransparentWhite || rgb555 == kTransparentBlack;
}

// The 8-bit components of an RGB555 colour, each five bits widened by repeating
// its top bits, so 0x1F gives 255 and 0 gives 0.
constexpr std::uint8_t Widen5(std::uint32_t five) {
    return static_cast<std::uint8_t>((five << 3) | (five >> 2));
}

}  // namespace quenfrel
