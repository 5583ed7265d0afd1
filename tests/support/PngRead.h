// A PNG file read back through the frame reader (libspng), as 8-bit RGBA.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bmp/PngDecoder.h"
#include "cli/patchfile/RgbaImage.h"

namespace quenfrel::test {

inline cli::RgbaImage LoadPng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    const bmp::DecodeResult decoded = bmp::DecodePng(bytes);
    if (!decoded.ok()) {
        ADD_FAILURE() << path << ": " << decoded.error;
        return {};
    }
    const bmp::Image& picture = decoded.image;
    cli::RgbaImage image(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t c = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
            const auto alpha = picture.hasAlpha ? static_cast<std::uint8_t>(c >> 24) : 255;
            image.Set(x, y,
                      {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                       static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(alpha)});
        }
    }
    return image;
}

}  // namespace quenfrel::test
