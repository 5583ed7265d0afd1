// A PNG file read back through stb_image, as 8-bit RGBA (link quenfrel_stb_read).
#pragma once

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <memory>
#include <string>

#include "picture/RgbaImage.h"

namespace quenfrel::test {

inline picture::RgbaImage LoadPng(const std::string& path) {
    int width = 0, height = 0, channels = 0;
    const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load(path.c_str(), &width, &height, &channels, 4), &stbi_image_free);
    if (!pixels) {
        ADD_FAILURE() << path << ": " << stbi_failure_reason();
        return {};
    }
    picture::RgbaImage image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const stbi_uc* p = pixels.get() + 4 * (static_cast<std::size_t>(y) * width + x);
            image.Set(x, y, {p[0], p[1], p[2], p[3]});
        }
    }
    return image;
}

}  // namespace quenfrel::test
