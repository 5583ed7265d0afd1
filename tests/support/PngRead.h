// A PNG file read back through the frame reader (libspng), as 8-bit RGBA.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "picture/PngDecoder.h"
#include "picture/RgbaImage.h"

namespace quenfrel::test {

// Decodes a PNG file and unpacks its pixels one by one into an RgbaImage, so that tests can look
// at each channel. A file that can't be decoded fails the running test and gives a default image.
inline picture::RgbaImage LoadPng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    const picture::DecodeResult decoded = picture::DecodePng(bytes);
    if (!decoded.ok()) {
        ADD_FAILURE() << path << ": " << decoded.problem->reason;
        // ADD_FAILURE doesn't stop the test, so the caller goes on with this image.
        return {};
    }
    const picture::Image& picture = decoded.image;
    picture::RgbaImage image(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t c = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
            // Without alpha the top byte is not used and the pixel counts as opaque.
            const auto alpha = picture.hasAlpha ? static_cast<std::uint8_t>(c >> 24) : 255;
            // Red is the lowest byte: 0x80332211 gives 0x11, 0x22, 0x33, alpha 0x80.
            image.Set(x, y,
                      {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                       static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(alpha)});
        }
    }
    return image;
}

}  // namespace quenfrel::test
