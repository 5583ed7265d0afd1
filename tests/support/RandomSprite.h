// Random sprites for round trips: opaque colours from a small set (so that a
// palette never fills), mixed with white, black, near-white and near-black
// pixels, which must all come back transparent.
#pragma once

#include <cstdint>
#include <iterator>
#include <random>

#include "tests/support/TestPixels.h"

namespace quenfrel::test {

inline Picture RandomSprite(std::mt19937& random) {
    static constexpr std::uint32_t kOpaque[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0x808080,
                                                0xF7F7F7, 0x080808, 0x00F8FF, 0x0707FF, 0x7F3F1F};
    static constexpr std::uint32_t kClear[] = {W, K, 0xFAFBFC, 0xF8F8F8, 0x070707, 0x010203};
    std::uniform_int_distribution<int> side(1, 40);
    Picture picture(side(random), side(random));
    std::uniform_int_distribution<int> pick(0, 99);
    for (std::uint32_t& pixel : picture.pixels) {
        const int roll = pick(random);
        pixel = roll < 45 ? kOpaque[roll % std::size(kOpaque)] : kClear[roll % std::size(kClear)];
    }
    return picture;
}

}  // namespace quenfrel::test
