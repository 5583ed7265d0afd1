// Writes test pictures as plain 24-bit ".bmp" files (BITMAPINFOHEADER, rows
// bottom-up, each padded to four bytes), the commonest kind a user has.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "tests/support/BmpFixture.h"
#include "tests/support/TestPixels.h"

namespace quenfrel::test {

inline std::vector<std::uint8_t> BmpBytes(const Picture& picture) {
    const auto width = static_cast<std::size_t>(picture.width);
    const std::size_t stride = (width * 3 + 3) / 4 * 4;
    BmpLayout layout;
    layout.width = picture.width;
    layout.height = picture.height;
    for (std::size_t row = static_cast<std::size_t>(picture.height); row-- > 0;) {
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint32_t color = picture.pixels[row * width + x];      // 0x00BBGGRR
            layout.pixels.push_back(static_cast<std::uint8_t>(color >> 16));  // blue
            layout.pixels.push_back(static_cast<std::uint8_t>(color >> 8));   // green
            layout.pixels.push_back(static_cast<std::uint8_t>(color));        // red
        }
        layout.pixels.resize(layout.pixels.size() + (stride - width * 3), 0);
    }
    return MakeBmp(layout);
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
