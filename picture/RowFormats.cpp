#include "picture/RowFormats.h"

#include <algorithm>
#include <bit>
#include <cstring>

// The rows are read from the file and written to the picture, which never
// overlap; saying so lets the compiler keep values in registers and vectorize.
#define QUENFREL_RESTRICT __restrict

static_assert(std::endian::native == std::endian::little, "pixels are loaded as whole words");

namespace quenfrel::picture {
namespace {

template <int kBits>
void IndexedRow(const std::uint8_t* QUENFREL_RESTRICT row, std::int32_t width,
                const RowContext& context, std::uint32_t* QUENFREL_RESTRICT out) {
    const ColourTable& palette = *context.palette;
    constexpr int kPerByte = 8 / kBits;
    constexpr unsigned kMask = (1u << kBits) - 1;
    std::int32_t x = 0;
    for (; x + kPerByte <= width; x += kPerByte) {
        unsigned byte = *row++;
        for (int i = 0; i < kPerByte; ++i)
            out[x + i] = palette[(byte >> (8 - kBits * (i + 1))) & kMask];
    }
    if (x < width) {
        unsigned byte = *row;
        for (int i = 0; x < width; ++i, ++x)
            out[x] = palette[(byte >> (8 - kBits * (i + 1))) & kMask];
    }
}

void Indexed8Row(const std::uint8_t* QUENFREL_RESTRICT row, std::int32_t width,
                 const RowContext& context, std::uint32_t* QUENFREL_RESTRICT out) {
    const ColourTable& palette = *context.palette;
    for (std::int32_t x = 0; x < width; ++x) out[x] = palette[row[x]];
}

// Blue, green, red per pixel become red, green, blue: a byte swap of the low
// three bytes.
inline std::uint32_t SwapRedBlue(std::uint32_t bgr) {
    return (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
}

// The file's words are little-endian, as are the targets' (checked above).
inline std::uint32_t LoadWord(const std::uint8_t* bytes) {
    std::uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

inline std::uint64_t LoadDoubleWord(const std::uint8_t* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Compilers make one instruction of this.
constexpr std::uint64_t ByteSwap(std::uint64_t v) {
    v = (v & 0x00FF00FF00FF00FFull) << 8 | (v >> 8 & 0x00FF00FF00FF00FFull);
    v = (v & 0x0000FFFF0000FFFFull) << 16 | (v >> 16 & 0x0000FFFF0000FFFFull);
    return v << 32 | v >> 32;
}

void Rgb24Row(const std::uint8_t* QUENFREL_RESTRICT row, std::int32_t width, const RowContext&,
              std::uint32_t* QUENFREL_RESTRICT out) {
    // Two pixels a step: eight bytes B0 G0 R0 B1 G1 R1 . . byte-swapped hold
    // R0 G0 B0 (the top three bytes) and R1 G1 B1 (the next three) in colour
    // order. The load reaches two bytes into the next pixel, so the step stops
    // while those bytes still belong to the row's pixels.
    std::int32_t x = 0;
    for (; x + 3 <= width; x += 2) {
        const std::uint64_t swapped = ByteSwap(LoadDoubleWord(row + 3 * x));
        out[x] = static_cast<std::uint32_t>(swapped >> 40);
        out[x + 1] = static_cast<std::uint32_t>(swapped >> 16) & 0xFFFFFF;
    }
    for (; x < width; ++x) {
        const std::uint8_t* pixel = row + 3 * x;
        out[x] =
            std::uint32_t{pixel[2]} | std::uint32_t{pixel[1]} << 8 | std::uint32_t{pixel[0]} << 16;
    }
}

void Rgb32Row(const std::uint8_t* QUENFREL_RESTRICT row, std::int32_t width, const RowContext&,
              std::uint32_t* QUENFREL_RESTRICT out) {
    // Blue, green, red, unused: the fourth byte (alpha or nothing) is dropped.
    for (std::int32_t x = 0; x < width; ++x) out[x] = SwapRedBlue(LoadWord(row + 4 * x));
}

// The two usual 16-bit layouts, widened as FieldOfMask says, in arithmetic the
// compiler can do for several pixels at once.
template <int kGreenBits>
void Rgb16Row(const std::uint8_t* QUENFREL_RESTRICT row, std::int32_t width, const RowContext&,
              std::uint32_t* QUENFREL_RESTRICT out) {
    constexpr std::uint32_t kGreenMask = (1u << kGreenBits) - 1;
    for (std::int32_t x = 0; x < width; ++x) {
        const std::uint32_t pixel = std::uint32_t{row[2 * x]} | std::uint32_t{row[2 * x + 1]} << 8;
        const std::uint32_t red = pixel >> (5 + kGreenBits) & 0x1F;
        const std::uint32_t green = pixel >> 5 & kGreenMask;
        const std::uint32_t blue = pixel & 0x1F;
        out[x] = (red << 3 | red >> 2) |
                 (green << (8 - kGreenBits) | green >> (2 * kGreenBits - 8)) << 8 |
                 (blue << 3 | blue >> 2) << 16;
    }
}

// Bit-field pixels through per-byte tables: widening is a matter of shifting
// and masking single bits, so a pixel's colour is the OR of its bytes' colours.
void Bitfield16Row(const std::uint8_t* QUENFREL_RESTRICT row, std::int32_t width,
                   const RowContext& c, std::uint32_t* QUENFREL_RESTRICT out) {
    const auto& low = c.byteColours[0];
    const auto& high = c.byteColours[1];
    for (std::int32_t x = 0; x < width; ++x, row += 2) out[x] = low[row[0]] | high[row[1]];
}

void Bitfield32Row(const std::uint8_t* QUENFREL_RESTRICT row, std::int32_t width,
                   const RowContext& c, std::uint32_t* QUENFREL_RESTRICT out) {
    const auto& b = c.byteColours;
    for (std::int32_t x = 0; x < width; ++x, row += 4)
        out[x] = b[0][row[0]] | b[1][row[1]] | b[2][row[2]] | b[3][row[3]];
}

}  // namespace

ChannelField FieldOfMask(std::uint32_t mask) {
    if (mask == 0) return {};  // keep 0: the channel is always 0
    int low = 0;
    while ((mask >> low & 1) == 0) ++low;
    int length = 0;
    while (low + length < 32 && (mask >> (low + length) & 1) == 1) ++length;
    ChannelField field;
    field.shift = low + length - 8;
    int kept = std::min(length, 8);
    field.keep = (0xFFu << (8 - kept)) & 0xFFu;
    field.repeat = kept;
    return field;
}

namespace {

// The tables the bit-field rows read, for bytes 0 .. bytes-1 of a pixel.
void FillByteColours(const ChannelMasks& masks, int bytes, RowContext& context) {
    const ChannelField red = FieldOfMask(masks.red);
    const ChannelField green = FieldOfMask(masks.green);
    const ChannelField blue = FieldOfMask(masks.blue);
    for (int byte = 0; byte < bytes; ++byte) {
        for (std::uint32_t value = 0; value < 256; ++value) {
            const std::uint32_t pixel = value << (8 * byte);
            context.byteColours[byte][value] = WidenField(pixel, red) |
                                               WidenField(pixel, green) << 8 |
                                               WidenField(pixel, blue) << 16;
        }
    }
}

bool MasksAre(const ChannelMasks& masks, std::uint32_t red, std::uint32_t green,
              std::uint32_t blue) {
    return masks.red == red && masks.green == green && masks.blue == blue;
}

}  // namespace

RowDecoder SelectRowDecoder(const BmpHeader& header, const ColourTable& palette,
                            RowContext& context) {
    context.palette = &palette;
    const ChannelMasks& masks = header.masks;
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
            if (MasksAre(masks, 0x7C00, 0x03E0, 0x001F)) return Rgb16Row<5>;
            if (MasksAre(masks, 0xF800, 0x07E0, 0x001F)) return Rgb16Row<6>;
            FillByteColours(masks, 2, context);
            return Bitfield16Row;
        case 24:
            return Rgb24Row;
        case 32:
            if (MasksAre(masks, 0xFF0000, 0x00FF00, 0x0000FF)) return Rgb32Row;
            FillByteColours(masks, 4, context);
            return Bitfield32Row;
        default:
            return nullptr;
    }
}

}  // namespace quenfrel::picture
