// Row decoders for uncompressed pixels: one tight loop per stored format.
#pragma once

#include <array>
#include <cstdint>

#include "picture/BmpHeader.h"
#include "picture/ColourTable.h"

namespace quenfrel::picture {

// Where one colour channel lies in a 16- or 32-bit pixel, and how it widens to
// 8 bits as the platform's loader widens it: the field's bits go to the top of
// the byte and are repeated once below (5 bits abcde give abcdeabc, 1 bit a
// gives aa000000); fields wider than 8 bits keep their top 8 bits. A mask with
// gaps counts from its lowest bit up to its first gap.
struct ChannelField {
    int shift = 0;           // where the widened field's top bit lands, relative to bit 7
    std::uint32_t keep = 0;  // the byte's bits the field fills
    int repeat = 0;          // how far the single repetition lies below
};

ChannelField FieldOfMask(std::uint32_t mask);

inline std::uint32_t WidenField(std::uint32_t pixel, const ChannelField& f) {
    std::uint32_t value = f.shift < 0 ? pixel << -f.shift : pixel >> f.shift;
    value &= f.keep;
    return value | value >> f.repeat;
}

struct RowContext {
    const ColourTable* palette = nullptr;
    // For 16- and 32-bit pixels: the colour each value of each byte contributes.
    std::array<std::array<std::uint32_t, 256>, 4> byteColours{};
};

// Converts `width` pixels of one stored row (which holds at least their bytes)
// to 0x00BBGGRR colours.
using RowDecoder = void (*)(const std::uint8_t* row, std::int32_t width, const RowContext& context,
                            std::uint32_t* out);

// The decoder for the header's uncompressed format and the context it needs.
RowDecoder SelectRowDecoder(const BmpHeader& header, const ColourTable& palette,
                            RowContext& context);

}  // namespace quenfrel::picture
