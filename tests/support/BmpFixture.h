// Builds small ".bmp" files in memory, so a test can state exactly the header
// fields and pixel bytes it is about.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quenfrel::test {

struct BmpLayout {
    std::uint32_t headerSize = 40;  // 12 writes a core header
    std::int32_t width = 1;
    std::int32_t height = 1;  // negative: top-down
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;
    std::vector<std::uint32_t> palette;        // 0x00BBGGRR, written after the header and masks
    std::vector<std::uint32_t> masks;          // written right after a 40-byte header
    std::vector<std::uint8_t> pixels;          // the stored pixel bytes
    std::optional<std::uint32_t> pixelOffset;  // default: right after the palette
};

inline std::vector<std::uint8_t> MakeBmp(const BmpLayout& layout) {
    std::vector<std::uint8_t> out;
    auto u16 = [&](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const bool core = layout.headerSize == 12;
    const std::uint32_t entrySize = core ? 3 : 4;
    const std::uint32_t offset = layout.pixelOffset.value_or(
        14 + layout.headerSize + 4 * std::uint32_t(layout.masks.size()) +
        entrySize * std::uint32_t(layout.palette.size()));
    u16(0x4D42);
    u32(0);  // file size: not needed
    u32(0);
    u32(offset);
    u32(layout.headerSize);
    if (core) {
        u16(static_cast<std::uint32_t>(layout.width));
        u16(static_cast<std::uint32_t>(layout.height));
        u16(1);
        u16(layout.bitCount);
    } else {
        u32(static_cast<std::uint32_t>(layout.width));
        u32(static_cast<std::uint32_t>(layout.height));
        u16(1);
        u16(layout.bitCount);
        u32(layout.compression);
        // The image size: needed by the platform's loader for compressed pixels.
        u32(layout.compression == 0 ? 0 : static_cast<std::uint32_t>(layout.pixels.size()));
        u32(2835);
        u32(2835);
        u32(layout.coloursUsed);
        u32(0);
        out.resize(14 + layout.headerSize, 0);  // later header fields: zeros
    }
    for (std::uint32_t mask : layout.masks) u32(mask);
    for (std::uint32_t colour : layout.palette) {
        out.push_back(static_cast<std::uint8_t>(colour >> 16));
        out.push_back(static_cast<std::uint8_t>(colour >> 8));
        out.push_back(static_cast<std::uint8_t>(colour));
        if (!core) out.push_back(0);
    }
    if (out.size() < offset && offset - out.size() < 4096) out.resize(offset, 0);
    out.insert(out.end(), layout.pixels.begin(), layout.pixels.end());
    // An allocation that ends with the file, so reading past it is out of bounds.
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

}  // namespace quenfrel::test
