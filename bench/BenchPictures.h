// Frames for the benchmarks: a sprite on a transparent background and a frame
// with more colours than a palette holds, both 200 × 200 like the frame set of
// bench/compare.sh.
#pragma once

#include <cstdint>
#include <random>

#include "tests/support/TestPixels.h"

namespace quenfrel::bench {

inline constexpr int kSide = 200;

// An opaque disc shaded in 64 colours on white, with near-white specks that end
// runs like white does: about half the pixels are opaque.
inline test::Picture SpriteOnWhite(std::uint32_t background = test::W) {
    test::Picture picture(kSide, kSide, background);
    std::mt19937 rng(7);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const int dx = x - kSide / 2, dy = y - kSide / 2;
            const int r2 = dx * dx + dy * dy;
            if (r2 > (kSide * 2 / 5) * (kSide * 2 / 5)) continue;
            if (rng() % 50 == 0) {
                picture.at(x, y) = 0xF9FAFB;
                continue;
            }
            const auto shade = static_cast<std::uint32_t>(r2 % 64);
            picture.at(x, y) = 0x203040 + (shade << 2) + (shade << 11);
        }
    }
    return picture;
}

// Every pixel opaque, drawn from 1000 different RGB555 colours.
inline test::Picture ManyColours() {
    test::Picture picture(kSide, kSide);
    std::mt19937 rng(11);
    for (std::uint32_t& pixel : picture.pixels) {
        const auto i = static_cast<std::uint32_t>(rng() % 1000);
        pixel = (i % 32) << 3 | ((i / 32) % 32) << 11 | (1 + i / 1024) << 19;
    }
    return picture;
}

}  // namespace quenfrel::bench
