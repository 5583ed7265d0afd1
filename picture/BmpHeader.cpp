#include "picture/BmpHeader.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "model/ByteCursor.h"

namespace quenfrel::picture {
namespace {

constexpr std::size_t kFileHeaderSize = 14;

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
    return "the file uses an unknown compression (" +
           std::to_string(static_cast<std::uint32_t>(compression)) + ")";
}

std::string CheckCompressionFitsBitCount(const BmpHeader& header) {
    switch (header.compression) {
        case Compression::kRle8:
            if (header.bitCount != 8)
                return "the file is RLE8-compressed but has not 8 bits per pixel";
            break;
        case Compression::kRle4:
            if (header.bitCount != 4)
                return "the file is RLE4-compressed but has not 4 bits per pixel";
            break;
        case Compression::kBitfields:
        case Compression::kAlphaBitfields:
            if (header.bitCount != 16 && header.bitCount != 32)
                return "the file has colour masks but not 16 or 32 bits per pixel";
            break;
        default:
            break;
    }
    return {};
}

// The fields that follow the header's size: dimensions, bit count, compression.
// The caller has checked that the whole header is there.
std::string ReadBitmapFields(ByteCursor& reader, BmpHeader& header, std::uint32_t& coloursUsed) {
    const auto next = [&reader]<typename T>(T) { return reader.Read<T>().value_or(T{}); };
    std::int64_t height = 0;
    if (header.kind == HeaderKind::kCore) {
        header.width = next(std::uint16_t{});
        height = next(std::uint16_t{});
        next(std::uint16_t{});  // planes: ignored, as the platform's loader ignores them
        header.bitCount = next(std::uint16_t{});
        header.paletteEntrySize = 3;
    } else {
        header.width = next(std::int32_t{});
        height = next(std::int32_t{});
        next(std::uint16_t{});  // planes
        header.bitCount = next(std::uint16_t{});
        header.compression = static_cast<Compression>(next(std::uint32_t{}));
        reader.ReadBytes(12);  // image size, resolution: often wrong, never needed
        coloursUsed = next(std::uint32_t{});
        next(std::uint32_t{});  // colours important
    }
    if (header.width <= 0)
        return "the file's width is not positive (" + std::to_string(header.width) + ")";
    if (height == 0) return "the file's height is zero";
    header.topDown = height < 0;
    height = std::abs(height);
    if (header.width > kMaxDimension || height > kMaxDimension)
        return "the picture is " + std::to_string(header.width) + " x " + std::to_string(height) +
               " pixels; a frame can be at most " + std::to_string(kMaxDimension) +
               " pixels wide and high";
    header.height = static_cast<std::int32_t>(height);
    if (std::string error = RefuseCompression(header.compression); !error.empty()) return error;
    if (!ValidBitCount(header.bitCount))
        return "the file has an unsupported number of bits per pixel (" +
               std::to_string(header.bitCount) + ")";
    if (std::string error = CheckCompressionFitsBitCount(header); !error.empty()) return error;
    if (header.topDown && IsRle(header.compression))
        return "the file is RLE-compressed but stored top-down, which RLE does not allow";
    return {};
}

// The colour masks, and where the palette starts: after the header and after
// masks that follow an info header.
std::string ReadMasks(std::span<const std::uint8_t> file, std::uint32_t headerSize,
                      BmpHeader& header) {
    header.paletteOffset = kFileHeaderSize + headerSize;
    if (header.compression == Compression::kBitfields ||
        header.compression == Compression::kAlphaBitfields) {
        // The info header keeps its masks after itself, the later headers within;
        // in the same place either way.
        ByteCursor masks(file);
        masks.SkipTo(kFileHeaderSize + 40);
        const auto red = masks.Read<std::uint32_t>();
        const auto green = masks.Read<std::uint32_t>();
        const auto blue = masks.Read<std::uint32_t>();
        if (!red || !green || !blue) return "the file ends inside its colour masks";
        header.masks = {*red, *green, *blue};
        if (header.kind == HeaderKind::kInfo)
            header.paletteOffset += header.compression == Compression::kAlphaBitfields ? 16 : 12;
    } else if (header.bitCount == 16) {
        header.masks = {0x7C00, 0x03E0, 0x001F};
    } else if (header.bitCount == 32) {
        header.masks = {0xFF0000, 0x00FF00, 0x0000FF};
    }
    return {};
}

// How many palette entries the file holds; checks they lie within the file.
std::string LocatePalette(std::uint64_t fileSize, std::uint32_t coloursUsed,
                          std::uint32_t pixelOffset, BmpHeader& header) {
    header.paletteEntries = 0;
    if (header.bitCount > 8) return {};  // a palette of direct colours is only a hint
    const std::uint32_t full = 1u << header.bitCount;
    header.paletteEntries = coloursUsed == 0 ? full : std::min(coloursUsed, full);
    if (header.kind == HeaderKind::kCore && pixelOffset > header.paletteOffset) {
        // The core header has no colour count: a short palette is told by the
        // pixel offset.
        std::size_t room = (pixelOffset - header.paletteOffset) / header.paletteEntrySize;
        header.paletteEntries = static_cast<std::uint32_t>(std::min<std::size_t>(room, full));
    }
    if (header.paletteOffset + std::size_t{header.paletteEntries} * header.paletteEntrySize >
        fileSize)
        return "the file's palette runs past the end of the file";
    return {};
}

// Where the pixels start; checks that uncompressed rows lie within the file.
// RLE data is read as far as it goes: it may place few pixels in a large
// picture, and only the part of the picture that is kept takes memory.
std::string LocatePixels(std::uint64_t fileSize, std::uint32_t pixelOffset, BmpHeader& header) {
    header.pixelOffset =
        pixelOffset != 0 ? pixelOffset
                         : header.paletteOffset + header.paletteEntries * header.paletteEntrySize;
    if (header.pixelOffset >= fileSize)
        return "the file's pixel data lies past the end of the file";
    const std::uint64_t rowBits = std::uint64_t(header.width) * header.bitCount;
    header.stride = static_cast<std::size_t>((rowBits + 31) / 32 * 4);
    header.rowBytes = static_cast<std::size_t>((rowBits + 7) / 8);
    if (IsRle(header.compression)) return {};
    // The last row needs its pixels only, not its padding.
    const std::uint64_t needed =
        std::uint64_t(header.stride) * (header.height - 1) + header.rowBytes;
    const std::uint64_t present = fileSize - header.pixelOffset;
    if (needed > present)
        return "the file's pixel data runs past the end of the file (" + std::to_string(needed) +
               " bytes needed, " + std::to_string(present) + " present)";
    return {};
}

}  // namespace

std::string ParseHeader(std::span<const std::uint8_t> file, std::uint64_t fileSize,
                        BmpHeader& header) {
    ByteCursor reader(file);
    const std::optional<std::uint16_t> signature = reader.Read<std::uint16_t>();
    if (!signature || *signature != 0x4D42)  // "BM"
        return "the file is not a BMP file (it does not start with \"BM\")";
    // File size and reserved words: often wrong, never needed.
    const bool skipped = reader.ReadBytes(8).has_value();
    const std::optional<std::uint32_t> readOffset = reader.Read<std::uint32_t>();
    const std::optional<std::uint32_t> readSize = reader.Read<std::uint32_t>();
    if (!skipped || !readOffset || !readSize) return "the file ends inside its file header";
    const std::uint32_t pixelOffset = *readOffset;
    const std::uint32_t headerSize = *readSize;
    if (headerSize == 16 || headerSize == 64)
        return "the file has an OS/2 2.x bitmap header, which is not read";
    if (!KindFromSize(headerSize, header.kind))
        return "the file's bitmap header has an unknown size (" + std::to_string(headerSize) +
               " bytes)";
    if (reader.Ahead(headerSize - 4).size() < headerSize - 4)
        return "the file ends inside its bitmap header";

    std::uint32_t coloursUsed = 0;
    if (std::string error = ReadBitmapFields(reader, header, coloursUsed); !error.empty())
        return error;
    if (std::string error = ReadMasks(file, headerSize, header); !error.empty()) return error;
    if (std::string error = LocatePalette(fileSize, coloursUsed, pixelOffset, header);
        !error.empty())
        return error;
    return LocatePixels(fileSize, pixelOffset, header);
}

}  // namespace quenfrel::picture
