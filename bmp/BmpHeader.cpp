/*
 * Checks a BMP file's headers and works out from them where the palette and pixels lie and how
 * long a stored row is. Fields are read in file order, then dimensions, compression and bit count
 * are checked before any size is computed from them. The palette's place depends on the header and
 * masks, and the pixels' place may depend on the palette, so the later steps can't be reordered.
 * The first problem found ends the parse with a sentence, and an empty string means success.
 */
#include "bmp/BmpHeader.h"

#include <algorithm>
#include <cstdlib>

#include "bmp/ByteReader.h"

namespace quenfrel::bmp {
namespace {

// Two bytes of signature, four of file size, four reserved and four of pixel offset.
constexpr std::size_t kFileHeaderSize = 14;

// The header's size field is the only thing that tells the variants apart, so a size must match
// exactly; on false, kind is left untouched.
bool KindFromSize(std::uint32_t size, HeaderKind& kind) {
    switch (size) {
        case 12:
            kind = HeaderKind::kCore;
            return true;
        case 40:
            kind = HeaderKind::kInfo;
            return true;
        case 52:
            kind = HeaderKind::kInfoV2;
            return true;
        case 56:
            kind = HeaderKind::kInfoV3;
            return true;
        case 108:
            kind = HeaderKind::kInfoV4;
            return true;
        case 124:
            kind = HeaderKind::kInfoV5;
            return true;
        default:
            return false;
    }
}

bool ValidBitCount(std::uint16_t bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 ||
           bits == 32;
}

// Compressions not read whatever the bit count; empty for the ones read.
std::string RefuseCompression(Compression compression) {
    switch (compression) {
        case Compression::kRgb:
        case Compression::kRle8:
        case Compression::kRle4:
        case Compression::kBitfields:
        case Compression::kAlphaBitfields:
            return {};
        case Compression::kJpeg:
            return "the file holds an embedded JPEG image, which is not read";
        case Compression::kPng:
            return "the file holds an embedded PNG image, which is not read";
    }
    // The value was cast straight from the file and may match no enumerator, in which case the
    // switch falls through to here.
    return "the file uses an unknown compression (" +
           std::to_string(static_cast<std::uint32_t>(compression)) + ")";
}

// RLE8 codes whole bytes as palette indexes and RLE4 half bytes, so each is tied to one bit count.
// Uncompressed pixels pass with any count that ValidBitCount accepted.
std::string CheckCompressionFitsBitCount(const BmpHeader& h) {
    switch (h.compression) {
        case Compression::kRle8:
            if (h.bitCount != 8) return "the file is RLE8-compressed but has not 8 bits per pixel";
            break;
        case Compression::kRle4:
            if (h.bitCount != 4) return "the file is RLE4-compressed but has not 4 bits per pixel";
            break;
        case Compression::kBitfields:
        case Compression::kAlphaBitfields:
            if (h.bitCount != 16 && h.bitCount != 32)
                return "the file has colour masks but not 16 or 32 bits per pixel";
            break;
        default:
            break;
    }
    return {};
}

}  // namespace

// Pass a freshly made BmpHeader: a core header has no compression field, so h.compression then
// keeps the value it came with. After an error, h may be partly filled and should not be used.
std::string ParseHeader(std::span<const std::uint8_t> file, BmpHeader& h) {
    ByteReader reader(file);
    std::uint16_t signature = reader.U16();
    // U16 reads the low byte first, so 'B' (0x42) followed by 'M' (0x4D) gives 0x4D42.
    if (reader.Failed() || signature != 0x4D42)  // "BM"
        return "the file is not a BMP file (it does not start with \"BM\")";
    reader.Skip(8);  // file size and reserved words: often wrong, never needed
    std::uint32_t pixelOffset = reader.U32();
    std::uint32_t headerSize = reader.U32();
    // One check covers the skip and both reads, since a failed reader stays failed.
    if (reader.Failed()) return "the file ends inside its file header";
    if (headerSize == 16 || headerSize == 64)
        return "the file has an OS/2 2.x bitmap header, which is not read";
    if (!KindFromSize(headerSize, h.kind))
        return "the file's bitmap header has an unknown size (" + std::to_string(headerSize) +
               " bytes)";
    // The 4 bytes of the size field are already consumed. What remains covers every field read
    // below, 8 bytes for a core header and 36 for an info header, so those reads need no check of
    // their own.
    if (!reader.Has(headerSize - 4)) return "the file ends inside its bitmap header";

    // Held in 64 bits so that the most negative 32-bit height can be negated below without
    // overflow.
    std::int64_t height = 0;
    std::uint32_t colorsUsed = 0;
    if (h.kind == HeaderKind::kCore) {
        h.width = reader.U16();
        height = reader.U16();
        reader.U16();  // planes: ignored, as the platform's loader does
        h.bitCount = reader.U16();
        h.paletteEntrySize = 3;
    } else {
        h.width = reader.I32();
        height = reader.I32();
        reader.U16();  // planes
        h.bitCount = reader.U16();
        h.compression = static_cast<Compression>(reader.U32());
        reader.Skip(12);  // image size, resolution: often wrong, never needed
        colorsUsed = reader.U32();
        reader.U32();  // colours important
    }
    if (h.width <= 0) return "the file's width is not positive (" + std::to_string(h.width) + ")";
    if (height == 0) return "the file's height is zero";
    // A negative height marks rows stored from the top. The sign is kept here, and from then on
    // the height is positive. Core heights are unsigned, so they are never top-down.
    h.topDown = height < 0;
    height = std::abs(height);
    // Past this limit the height fits its 32-bit field, and the size sums below stay far from
    // overflowing 64 bits.
    if (h.width > kMaxDimension || height > kMaxDimension)
        return "the picture is " + std::to_string(h.width) + " x " + std::to_string(height) +
               " pixels; a frame can be at most " + std::to_string(kMaxDimension) +
               " pixels wide and high";
    h.height = static_cast<std::int32_t>(height);
    if (std::string error = RefuseCompression(h.compression); !error.empty()) return error;
    if (!ValidBitCount(h.bitCount))
        return "the file has an unsupported number of bits per pixel (" +
               std::to_string(h.bitCount) + ")";
    if (std::string error = CheckCompressionFitsBitCount(h); !error.empty()) return error;
    if (h.topDown && (h.compression == Compression::kRle8 || h.compression == Compression::kRle4))
        return "the file is RLE-compressed but stored top-down, which RLE does not allow";

    std::size_t afterHeader = kFileHeaderSize + headerSize;
    bool hasMasks =
        h.compression == Compression::kBitfields || h.compression == Compression::kAlphaBitfields;
    if (hasMasks) {
        // The info header keeps its masks after itself; the later headers within.
        ByteReader masks(file, kFileHeaderSize + 40);
        h.masks = {masks.U32(), masks.U32(), masks.U32()};
        if (masks.Failed()) return "the file ends inside its colour masks";
        // Only the plain info header has its masks outside itself, three or four of 4 bytes each,
        // so what follows moves along: with three masks from 14 + 40 = 54 to 66.
        if (h.kind == HeaderKind::kInfo)
            afterHeader += h.compression == Compression::kAlphaBitfields ? 16 : 12;
    } else if (h.bitCount == 16) {
        // Without masks in the file, 16-bit pixels hold five bits each of red, green and blue,
        // from the high bits down, with the top bit unused.
        h.masks = {0x7C00, 0x03E0, 0x001F};
    } else if (h.bitCount == 32) {
        h.masks = {0xFF0000, 0x00FF00, 0x0000FF};
    }

    h.paletteOffset = afterHeader;
    h.paletteEntries = 0;
    if (h.bitCount <= 8) {
        std::uint32_t full = 1u << h.bitCount;
        // A count of zero means a full palette. For 8 bits, 0 gives 256 entries, 16 gives 16, and
        // 300 is cut to 256, as no pixel can index further.
        h.paletteEntries = colorsUsed == 0 ? full : std::min(colorsUsed, full);
        // A core palette starts at 14 + 12 = 26, so a pixel offset of 74 leaves room for (74 - 26)
        // / 3 = 16 entries. An offset of zero, or one not beyond the palette's start, tells
        // nothing and leaves the full count.
        if (h.kind == HeaderKind::kCore && pixelOffset > h.paletteOffset) {
            // The core header has no colour count: a short palette is told by the
            // pixel offset.
            std::size_t room = (pixelOffset - h.paletteOffset) / h.paletteEntrySize;
            h.paletteEntries = static_cast<std::uint32_t>(std::min<std::size_t>(room, full));
        }
        if (h.paletteOffset + std::size_t{h.paletteEntries} * h.paletteEntrySize > file.size())
            return "the file's palette runs past the end of the file";
    }
    // An offset of zero is taken to mean that the pixels follow the palette directly, or the
    // header and masks when there is no palette.
    h.pixelOffset =
        pixelOffset != 0 ? pixelOffset : h.paletteOffset + h.paletteEntries * h.paletteEntrySize;
    // Also keeps the subtractions from file.size() below from wrapping round.
    if (h.pixelOffset >= file.size()) return "the file's pixel data lies past the end of the file";

    std::uint64_t rowBits = std::uint64_t(h.width) * h.bitCount;
    // Rows are padded to whole 4-byte units. Three 24-bit pixels are 72 bits, (72 + 31) / 32 = 3
    // units, so 12 bytes.
    h.stride = static_cast<std::size_t>((rowBits + 31) / 32 * 4);
    // The length of RLE data can't be told from the dimensions, so it isn't checked here. For
    // others, two rows of three 24-bit pixels need 12 + 9 = 21 bytes.
    if (h.compression != Compression::kRle8 && h.compression != Compression::kRle4) {
        // The last row needs its pixels only, not its padding.
        std::uint64_t needed = std::uint64_t(h.stride) * (h.height - 1) + (rowBits + 7) / 8;
        if (needed > file.size() - h.pixelOffset)
            return "the file's pixel data runs past the end of the file (" +
                   std::to_string(needed) + " bytes needed, " +
                   std::to_string(file.size() - h.pixelOffset) + " present)";
    }
    return {};
}

}  // namespace quenfrel::bmp
