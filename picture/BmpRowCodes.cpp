/*
 * Turns stored rows into codes along a path fixed when For accepts the header: 24- and 32-bit
 * pixels convert from their own bytes, smaller ones through palette indexes and a table of ready
 * codes. CountOpaque runs the same conversion into buffers of its own, so it judges a pixel just
 * as Convert does. The buffers are reused from row to row, so calls on one object must not
 * overlap.
 */
#include "picture/BmpRowCodes.h"

#include <bit>

#include "model/Colour.h"

namespace quenfrel::picture {

namespace {

// The masks decide, not the compression, so a bit-field file with these masks passes too.
bool IsUsual32(const BmpHeader& header) {
    const ChannelMasks& masks = header.masks;
    return masks.red == 0xFF0000 && masks.green == 0x00FF00 && masks.blue == 0x0000FF;
}

// Pixel k of a byte of `kBits`-bit indexes lies in its top bits first.
template <int kBits>
void UnpackIndices(const std::uint8_t* row, std::size_t bytes, std::uint8_t* indices) {
    constexpr int kPerByte = 8 / kBits;
    constexpr unsigned kMask = (1u << kBits) - 1;
    for (std::size_t b = 0; b < bytes; ++b) {
        // With 2-bit indexes, byte 0xB4 is shifted by 6, 4, 2 and 0, giving indexes 2, 3, 1 and 0.
        const unsigned byte = row[b];
        for (int k = 0; k < kPerByte; ++k)
            indices[b * kPerByte + static_cast<std::size_t>(k)] =
                static_cast<std::uint8_t>(byte >> (8 - kBits * (k + 1)) & kMask);
    }
}

}  // namespace

std::optional<BmpRowCodes> BmpRowCodes::For(const BmpHeader& header, const ColourTable& palette) {
    // As SelectRowDecoder tells the layouts apart; RLE rows are not rows of the file.
    if (IsRle(header.compression)) return std::nullopt;
    const int bits = header.bitCount;
    if (bits == 24 || (bits == 32 && IsUsual32(header))) return BmpRowCodes(bits);
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return std::nullopt;
    BmpRowCodes codes(bits);
    for (std::size_t i = 0; i < palette.size(); ++i) codes.codeOf_[i] = ColourToRgb555(palette[i]);
    return codes;
}

const std::uint8_t* BmpRowCodes::Indices(const std::uint8_t* row, std::size_t end) {
    if (bits_ == 8) return row;
    const std::size_t perByte = static_cast<std::size_t>(8 / bits_);
    // Rounded up to whole bytes, which are unpacked in full: ten 1-bit columns take 2 bytes and
    // yield 16 indexes, so the buffer is sized by bytes and not by `end`.
    const std::size_t bytes = (end + perByte - 1) / perByte;
    if (indices_.size() < bytes * perByte) indices_.resize(bytes * perByte);
    switch (bits_) {
        case 1:
            UnpackIndices<1>(row, bytes, indices_.data());
            break;
        case 2:
            UnpackIndices<2>(row, bytes, indices_.data());
            break;
        default:
            UnpackIndices<4>(row, bytes, indices_.data());
            break;
    }
    return indices_.data();
}

BandCounts BmpRowCodes::Convert(const std::uint8_t* row, std::size_t first, std::size_t count,
                                std::uint16_t* rgb555, std::uint64_t* opaque,
                                const BandRule& rule) {
    if (bits_ == 24)
        return StoredRowToRgb555(StoredPixels::kBgr24, row + 3 * first, count, rgb555, opaque,
                                 rule);
    if (bits_ == 32)
        return StoredRowToRgb555(StoredPixels::kBgrx32, row + 4 * first, count, rgb555, opaque,
                                 rule);
    // Unpacking starts at column 0 because `first` may fall inside a byte.
    return IndexedRowToRgb555(Indices(row, first + count) + first, count, codeOf_, rgb555, opaque,
                              rule);
}

std::uint64_t BmpRowCodes::CountOpaque(const std::uint8_t* row, std::size_t first,
                                       std::size_t count, const BandRule& rule) {
    if (count == 0) return 0;
    if (counted_.size() < count) {
        counted_.resize(count);
        countedMask_.resize(MaskWords(count));
    }
    Convert(row, first, count, counted_.data(), countedMask_.data(), rule);
    std::uint64_t opaque = 0;
    // The buffers never shrink, so only this row's words are read. Whole words are counted, which
    // relies on the conversion leaving the bits past `count` clear.
    for (std::size_t w = 0; w < MaskWords(count); ++w)
        opaque += static_cast<std::uint64_t>(std::popcount(countedMask_[w]));
    return opaque;
}

}  // namespace quenfrel::picture
