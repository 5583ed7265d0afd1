// Writes test pictures as uncompressed ".bmp" files of 1, 4, 8, 24 or 32 bits a
// pixel (BITMAPINFOHEADER, rows padded to four bytes, bottom-up unless asked
// otherwise); 24 bits bottom-up is the commonest kind a user has. Palettes list
// the picture's colours in order of first appearance.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "tests/support/BmpFixture.h"
#include "tests/support/TestPixels.h"

namespace quenfrel::test {

// Turns a test picture into BMP bytes and, if wanted, a file. BmpBytes fills a BmpLayout with the
// header fields, a palette for 8 bits or fewer, and packed rows in file order, and MakeBmp turns
// that into bytes. WriteBmpFile hands them to WriteFile, which replaces what the path held and
// throws on failure.
inline std::vector<std::uint8_t> BmpBytes(const Picture& picture, int bitsPerPixel = 24,
                                          bool topDown = false) {
    BmpLayout layout;
    layout.width = picture.width;
    // A negative height marks rows stored from the top; the row loop below must follow the same
    // flag, or the picture reads upside down.
    layout.height = topDown ? -picture.height : picture.height;
    layout.bitCount = static_cast<std::uint16_t>(bitsPerPixel);
    if (bitsPerPixel <= 8) {
        for (std::uint32_t colour : picture.pixels)
            if (std::find(layout.palette.begin(), layout.palette.end(), colour) ==
                layout.palette.end())
                layout.palette.push_back(colour);
        // Unused slots become black. The picture may hold at most 1 << bitsPerPixel distinct
        // colours, 16 at 4 bits, as resize drops any beyond that.
        layout.palette.resize(std::size_t{1} << bitsPerPixel, 0);
        layout.coloursUsed = static_cast<std::uint32_t>(layout.palette.size());
    }
    // Rounds up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, so 151 / 32 * 4 = 16
    // bytes.
    const auto stride = static_cast<std::size_t>((picture.width * bitsPerPixel + 31) / 32 * 4);
    for (int row = 0; row < picture.height; ++row) {
        const int y = topDown ? row : picture.height - 1 - row;
        std::vector<std::uint8_t> line(stride, 0);
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t colour =
                picture.pixels[static_cast<std::size_t>(y) * picture.width + x];  // 0x00BBGGRR
            if (bitsPerPixel >= 24) {
                // At 32 bits the step is 4 and the fourth byte stays 0.
                const std::size_t at = static_cast<std::size_t>(x) * (bitsPerPixel / 8);
                line[at] = static_cast<std::uint8_t>(colour >> 16);     // blue
                line[at + 1] = static_cast<std::uint8_t>(colour >> 8);  // green
                line[at + 2] = static_cast<std::uint8_t>(colour);       // red
            } else {
                const auto index = static_cast<unsigned>(
                    std::find(layout.palette.begin(), layout.palette.end(), colour) -
                    layout.palette.begin());
                const int bit = x * bitsPerPixel;
                // The leftmost pixel takes the highest bits: at 4 bits, x = 2 gives bit 8, byte 1,
                // shift 4, and x = 3 shift 0.
                line[static_cast<std::size_t>(bit / 8)] |=
                    static_cast<std::uint8_t>(index << (8 - bitsPerPixel - bit % 8));
            }
        }
        layout.pixels.insert(layout.pixels.end(), line.begin(), line.end());
    }
    return MakeBmp(layout);
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream failed, so one check covers both.
    if (!out) throw std::runtime_error("cannot write test file " + path.string());
}

inline void WriteBmpFile(const std::filesystem::path& path, const Picture& picture,
                         int bitsPerPixel = 24, bool topDown = false) {
    WriteFile(path, BmpBytes(picture, bitsPerPixel, topDown));
}

}  // namespace quenfrel::test
