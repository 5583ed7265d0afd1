// How a build draws a frame's picture before it is encoded: which pixels are
// transparent and which opaque colours must move so that they stay visible.
//
// A frame with alpha (a PNG with transparency, or a 32-bit BMP's alpha mask
// when asked for) is transparent where its alpha is below the threshold and
// otherwise drawn in its colour, unblended. Its opaque pixels never vanish: a
// colour that would fall into the transparent white or black band is drawn as
// the nearest visible RGB555 colour, one step off (0x7FFE for white, 0x0001
// for black).
//
// With `alphaDither`, partial alpha is a stipple instead: an ordered 4 x 4
// pattern, by the pixel's place in the picture, draws a share of the pixels
// that follows their alpha (half of those of alpha 128), so that shadows and
// glows stay light instead of turning solid or vanishing.
//
// A frame without alpha keeps the rule of the window: white and black (and the
// colours close to them) are transparent. `keepBlack` and `keepWhite` draw
// those pixels one step off instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quenfrel {

struct PixelRules {
    int alphaThreshold = 128;  // alpha below this is transparent; 0..256
    bool keepBlack = false;
    bool keepWhite = false;
    bool alphaDither = false;  // a stipple by the alpha instead of the threshold
};

struct PixelCounts {
    std::size_t moved = 0;      // with alpha: opaque pixels drawn one step off the band
    std::size_t nearBlack = 0;  // without alpha: pixels in the black band
    std::size_t nearWhite = 0;  // without alpha: pixels in the white band
    std::size_t transparent =
        0;  // with alpha: pixels below the threshold, or left out by the stipple
    // With alpha, of the pixels neither fully opaque nor fully transparent:
    std::size_t softDropped = 0;  // those left transparent
    std::size_t softOpaque = 0;   // those drawn opaque

    // `times` the counts of `other` added to these.
    void Add(const PixelCounts& other, std::uint64_t times = 1) {
        moved += other.moved * times;
        nearBlack += other.nearBlack * times;
        nearWhite += other.nearWhite * times;
        transparent += other.transparent * times;
        softDropped += other.softDropped * times;
        softOpaque += other.softOpaque * times;
    }
};

// Where pixels lie in their picture, for the stipple: the first one's column
// and row, and the columns between one and the next.
struct PixelPlace {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t step = 1;
};

// Rewrites `pixels` (0xAABBGGRR when `hasAlpha`, else 0x00BBGGRR) into colours
// the encoder reads as meant: 0x00BBGGRR, transparent pixels as white.
PixelCounts ApplyPixelRules(std::span<std::uint32_t> pixels, bool hasAlpha, const PixelRules& rules,
                            PixelPlace place = {});

// The colours that encode as 0x0001 and 0x7FFE.
inline constexpr std::uint32_t kVisibleBlack = 0x080000;
inline constexpr std::uint32_t kVisibleWhite = 0xF0FFFF;

}  // namespace quenfrel
