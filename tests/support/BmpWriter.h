// Writes test pictures as plain 24-bit ".bmp" files (BITMAPINFOHEADER, rows
// bottom-up, each padded to four bytes), the commonest kind a user has.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "tests/support/TestPixels.h"

namespace quenfrel::test {

inline std::vector<std::uint8_t> BmpBytes(const Picture& picture) {
    const auto width = static_cast<std::uint32_t>(picture.width);
    const auto height = static_cast<std::uint32_t>(picture.height);
    const std::uint32_t stride = (width * 3 + 3) / 4 * 4;
    const std::uint32_t dataSize = stride * height;
    std::vector<std::uint8_t> file;
    auto u16 = [&](std::uint32_t v) {
        file.push_back(static_cast<std::uint8_t>(v));
        file.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    file.push_back('B');
    file.push_back('M');
    u32(54 + dataSize);
    u32(0);
    u32(54);
    u32(40);
    u32(width);
    u32(height);
    u16(1);
    u16(24);
    u32(0);  // BI_RGB
    u32(dataSize);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    for (std::uint32_t row = height; row-- > 0;) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t color = picture.pixels[row * width + x];  // 0x00BBGGRR
            file.push_back(static_cast<std::uint8_t>(color >> 16));       // blue
            file.push_back(static_cast<std::uint8_t>(color >> 8));        // green
            file.push_back(static_cast<std::uint8_t>(color));             // red
        }
        file.resize(file.size() + (stride - width * 3), 0);
    }
    return file;
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write test file " + path.string());
}

inline void WriteBmpFile(const std::filesystem::path& path, const Picture& picture) {
    WriteFile(path, BmpBytes(picture));
}

}  // namespace quenfrel::test
