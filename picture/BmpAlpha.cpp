/*
 * Parses the header of a file already decoded, finds the lowest run of bits in its alpha mask,
 * then walks the stored rows and merges each pixel's scaled alpha into the matching colour. Every
 * check that can fail comes before the first write, so a refusal can't leave the image half
 * changed.
 */
#include "picture/BmpAlpha.h"

#include <optional>

#include "model/ByteCursor.h"
#include "picture/BmpHeader.h"

namespace quenfrel::picture {

namespace {

// The alpha mask follows the red, green and blue masks: inside the later
// headers, or after an info header; at the same place either way.
constexpr std::size_t kAlphaMaskOffset = 14 + 40 + 12;

bool HasAlphaMask(const BmpHeader& header) {
    switch (header.kind) {
        case HeaderKind::kInfoV3:
        case HeaderKind::kInfoV4:
        case HeaderKind::kInfoV5:
            return true;
        case HeaderKind::kInfo:
            return header.compression == Compression::kAlphaBitfields;
        default:
            return false;
    }
}

}  // namespace

bool ReadBmpAlpha(std::span<const std::uint8_t> file, Image& image) {
    BmpHeader header;
    // The sizes must agree because the header's width and height index image.pixels below, and 32
    // bits a pixel makes a row exactly four bytes per column.
    if (!ParseHeader(file, file.size(), header).empty() || header.bitCount != 32 ||
        IsRle(header.compression) || !HasAlphaMask(header) || image.width != header.width ||
        image.height != header.height)
        return false;
    ByteCursor masks(file);
    masks.SkipTo(kAlphaMaskOffset);
    const std::optional<std::uint32_t> read = masks.Read<std::uint32_t>();
    if (!read || *read == 0) return false;
    const std::uint32_t mask = *read;
    int low = 0;
    while ((mask >> low & 1) == 0) ++low;
    int bits = 0;
    while (low + bits < 32 && (mask >> (low + bits) & 1) == 1) ++bits;
    // Worked out in 64 bits because a mask of all ones gives bits = 32, a shift that a 32-bit
    // value can't take.
    const std::uint64_t top = (std::uint64_t{1} << bits) - 1;

    const auto width = static_cast<std::size_t>(header.width);
    for (std::int32_t stored = 0; stored < header.height; ++stored) {
        // ParseHeader checked that every row's pixels lie within the file.
        const std::uint8_t* row =
            file.data() + header.pixelOffset + std::size_t(stored) * header.stride;
        const std::int32_t y = header.topDown ? stored : header.height - 1 - stored;
        std::uint32_t* out = image.pixels.data() + std::size_t(y) * width;
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint32_t word =
                std::uint32_t{row[4 * x]} | std::uint32_t{row[4 * x + 1]} << 8 |
                std::uint32_t{row[4 * x + 2]} << 16 | std::uint32_t{row[4 * x + 3]} << 24;
            const std::uint64_t field = (word & mask) >> low;
            // Adding half of top rounds to the nearest: a 5-bit field of 16 gives (4080 + 15) / 31
            // = 132, and the full field of 31 gives 255.
            const auto alpha = static_cast<std::uint32_t>((field * 255 + top / 2) / top);
            out[x] = (out[x] & 0xFFFFFFu) | alpha << 24;
        }
    }
    image.hasAlpha = true;
    return true;
}

}  // namespace quenfrel::picture
