/*
 * Turns one stored row of BMP pixels into 32-bit colours with red in the low byte, green above it
 * and blue in the third. SelectRowDecoder picks the row function for the bit depth and fills the
 * RowContext that the indexed and bitfield functions read. No row function checks bounds: the row
 * must hold `width` pixels and `out` must have room for as many.
 */
#include "bmp/RowFormats.h"

#include <algorithm>

namespace quenfrel::bmp {
namespace {

// The leftmost pixel sits in a byte's highest bits: with 4 bits a pixel, i = 0 shifts by 4 and i =
// 1 by 0.
template <int kBits>
void IndexedRow(const std::uint8_t* row, std::int32_t width, const RowContext& context,
                std::uint32_t* out) {
    const ColorTable& palette = *context.palette;
    constexpr int kPerByte = 8 / kBits;
    constexpr unsigned kMask = (1u << kBits) - 1;
    std::int32_t x = 0;
    for (; x + kPerByte <= width; x += kPerByte) {
        unsigned byte = *row++;
        for (int i = 0; i < kPerByte; ++i)
            out[x + i] = palette[(byte >> (8 - kBits * (i + 1))) & kMask];
    }
    // A last byte used only in part: at 1 bit and width 10 the loop above stops at x = 8, and bits
    // 7 and 6 of the second byte give the rest. Without the test, a row that fills its bytes would
    // be read one byte too far.
    if (x < width) {
        unsigned byte = *row;
        for (int i = 0; x < width; ++i, ++x)
            out[x] = palette[(byte >> (8 - kBits * (i + 1))) & kMask];
    }
}

void Indexed8Row(const std::uint8_t* row, std::int32_t width, const RowContext& context,
                 std::uint32_t* out) {
    const ColorTable& palette = *context.palette;
    for (std::int32_t x = 0; x < width; ++x) out[x] = palette[row[x]];
}

void Rgb24Row(const std::uint8_t* row, std::int32_t width, const RowContext&, std::uint32_t* out) {
    for (std::int32_t x = 0; x < width; ++x, row += 3)
        out[x] = std::uint32_t{row[2]} | std::uint32_t{row[1]} << 8 | std::uint32_t{row[0]} << 16;
}

void Rgb32Row(const std::uint8_t* row, std::int32_t width, const RowContext&, std::uint32_t* out) {
    // Blue, green, red, unused: the fourth byte (alpha or nothing) is dropped.
    for (std::int32_t x = 0; x < width; ++x, row += 4)
        out[x] = std::uint32_t{row[2]} | std::uint32_t{row[1]} << 8 | std::uint32_t{row[0]} << 16;
}

void Bitfield16Row(const std::uint8_t* row, std::int32_t width, const RowContext& c,
                   std::uint32_t* out) {
    for (std::int32_t x = 0; x < width; ++x, row += 2) {
        std::uint32_t pixel = std::uint32_t{row[0]} | std::uint32_t{row[1]} << 8;
        out[x] = WidenField(pixel, c.red) | WidenField(pixel, c.green) << 8 |
                 WidenField(pixel, c.blue) << 16;
    }
}

void Bitfield32Row(const std::uint8_t* row, std::int32_t width, const RowContext& c,
                   std::uint32_t* out) {
    for (std::int32_t x = 0; x < width; ++x, row += 4) {
        std::uint32_t pixel = std::uint32_t{row[0]} | std::uint32_t{row[1]} << 8 |
                              std::uint32_t{row[2]} << 16 | std::uint32_t{row[3]} << 24;
        out[x] = WidenField(pixel, c.red) | WidenField(pixel, c.green) << 8 |
                 WidenField(pixel, c.blue) << 16;
    }
}

}  // namespace

// Only the lowest unbroken run of set bits counts. 0x7E0 gives low 5 and length 6, so shift 3,
// keep 0xFC and repeat 6.
ChannelField FieldOfMask(std::uint32_t mask) {
    if (mask == 0) return {};  // keep 0: the channel is always 0
    int low = 0;
    while ((mask >> low & 1) == 0) ++low;
    int length = 0;
    while (low + length < 32 && (mask >> (low + length) & 1) == 1) ++length;
    ChannelField field;
    // Puts the field's top bit at bit 7; negative for a field that ends lower, as 0x1F gives 0 + 5
    // - 8 = -3.
    field.shift = low + length - 8;
    // A field longer than 8 bits keeps its upper 8.
    int kept = std::min(length, 8);
    field.keep = (0xFFu << (8 - kept)) & 0xFFu;
    field.repeat = kept;
    return field;
}

// The context keeps a pointer to `palette`, which must outlive it. The result is null for an
// unknown bit depth.
RowDecoder SelectRowDecoder(const BmpHeader& header, const ColorTable& palette,
                            RowContext& context) {
    context.palette = &palette;
    context.red = FieldOfMask(header.masks.red);
    context.green = FieldOfMask(header.masks.green);
    context.blue = FieldOfMask(header.masks.blue);
    switch (header.bitCount) {
        case 1:
            return IndexedRow<1>;
        case 2:
            return IndexedRow<2>;
        case 4:
            return IndexedRow<4>;
        case 8:
            return Indexed8Row;
        case 16:
            return Bitfield16Row;
        case 24:
            return Rgb24Row;
        case 32:
            // These masks match the plain blue, green, red byte order, so the bytes can be copied
            // without widening each field.
            if (header.masks.red == 0xFF0000 && header.masks.green == 0xFF00 &&
                header.masks.blue == 0xFF)
                return Rgb32Row;
            return Bitfield32Row;
        default:
            return nullptr;
    }
}

}  // namespace quenfrel::bmp
