// The file and bitmap headers of a ".bmp" file, read into one description of
// where the palette and the pixels lie and how the pixels are stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quenfrel::picture {

// The bitmap header that follows the 14-byte file header, told apart by its size.
enum class HeaderKind {
    // BITMAPCOREHEADER (12 bytes, 16-bit width and height, 3-byte palette entries).
    // https://learn.microsoft.com/windows/win32/api/wingdi/ns-wingdi-bitmapcoreheader
    kCore,
    // BITMAPINFOHEADER (40 bytes); bit fields masks, if any, follow it.
    // https://learn.microsoft.com/windows/win32/api/wingdi/ns-wingdi-bitmapinfoheader
    kInfo,
    // BITMAPV2INFOHEADER (52 bytes): the info header plus the red, green and blue masks,
    // laid out as the first 52 bytes of BITMAPV4HEADER (below); no page of its own.
    kInfoV2,
    // BITMAPV3INFOHEADER (56 bytes): V2 plus the alpha mask, as V4's first 56 bytes.
    kInfoV3,
    // BITMAPV4HEADER (108 bytes): masks, colour space and gamma.
    // https://learn.microsoft.com/windows/win32/api/wingdi/ns-wingdi-bitmapv4header
    kInfoV4,
    // BITMAPV5HEADER (124 bytes): V4 plus rendering intent and colour profile.
    // https://learn.microsoft.com/windows/win32/api/wingdi/ns-wingdi-bitmapv5header
    kInfoV5,
};

// How the pixel data is stored (biCompression).
enum class Compression : std::uint32_t {
    // BI_RGB: uncompressed palette indexes or 16/24/32-bit colours; BI_BITFIELDS:
    // 16/32-bit colours laid out by red, green and blue masks.
    // https://learn.microsoft.com/windows/win32/api/wingdi/ns-wingdi-bitmapinfoheader
    kRgb = 0,
    kBitfields = 3,
    // BI_RLE8, BI_RLE4: run-length encoded 8-bit and 4-bit indexes.
    // https://learn.microsoft.com/windows/win32/gdi/bitmap-compression
    kRle8 = 1,
    kRle4 = 2,
    // BI_JPEG, BI_PNG: an embedded JPEG or PNG image (not read here).
    // https://learn.microsoft.com/windows/win32/gdi/jpeg-and-png-extensions-for-specific-bitmap-functions-and-structures
    kJpeg = 4,
    kPng = 5,
    // BI_ALPHABITFIELDS: bit fields with an alpha mask as well; documented with
    // the Windows CE BITMAPINFOHEADER. The alpha mask is read past and unused,
    // as the platform's loader shows no alpha.
    kAlphaBitfields = 6,
};

inline bool IsRle(Compression compression) {
    return compression == Compression::kRle8 || compression == Compression::kRle4;
}

struct ChannelMasks {
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
};

struct BmpHeader {
    HeaderKind kind = HeaderKind::kInfo;
    std::int32_t width = 0;
    std::int32_t height = 0;  // always positive; `topDown` tells the row order
    bool topDown = false;
    std::uint16_t bitCount = 0;
    Compression compression = Compression::kRgb;
    ChannelMasks masks;                // for 16- and 32-bit pixels
    std::uint32_t paletteEntries = 0;  // entries stored in the file (at most 256)
    std::size_t paletteEntrySize = 4;  // 3 for the core header
    std::size_t paletteOffset = 0;
    std::size_t pixelOffset = 0;
    std::size_t stride = 0;    // bytes per row of uncompressed pixels, a multiple of 4
    std::size_t rowBytes = 0;  // of which the row's pixels take these
};

// The largest width or height a frame can have (its fields are 16-bit).
inline constexpr std::int32_t kMaxDimension = 32767;

// The file's first bytes that hold every header, its colour masks and its palette.
inline constexpr std::size_t kHeadBytes = 2048;

// Reads and checks the headers from the file's first bytes (`head`, at most
// kHeadBytes of them) against the file's whole size; returns an empty string, or
// why the file is refused.
std::string ParseHeader(std::span<const std::uint8_t> head, std::uint64_t fileSize,
                        BmpHeader& header);

}  // namespace quenfrel::picture
