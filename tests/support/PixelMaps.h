// Frames compared by where their opaque pixels land: each pixel's column and
// row in the frame's picture, with its RGB555 colour.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <span>
#include <utility>

#include "model/Colour.h"
#include "model/Records.h"
#include "patch/PatchReader.h"

namespace quenfrel::test {

using PixelMap = std::map<std::pair<int, int>, std::uint16_t>;

// The opaque pixels of a picture of `width` x `height` colours, rows from the top.
inline PixelMap ExpectedPixels(int width, int height, std::span<const std::uint32_t> colours) {
    PixelMap pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint16_t colour =
                ColourToRgb555(colours[static_cast<std::size_t>(y) * width + x]);
            if (!IsTransparent(colour)) pixels[{x, y}] = colour;
        }
    }
    return pixels;
}

// Places every index of the frame's runs back in picture columns and rows.
inline PixelMap ReadBackPixels(const PatchFrame& frame, const Palette& palette) {
    PixelMap pixels;
    for (const PatchRun& run : frame.runs) {
        const std::span<const std::uint8_t> indices = frame.IndicesOf(run);
        for (std::size_t i = 0; i < indices.size(); ++i) {
            const int x = frame.centerX + run.xOffset + static_cast<int>(i);
            const int y = frame.height + frame.centerY + run.yOffset;
            const bool fresh = pixels.emplace(std::pair{x, y}, palette[indices[i]]).second;
            EXPECT_TRUE(fresh) << "pixel (" << x << ", " << y << ") written twice";
        }
    }
    return pixels;
}

}  // namespace quenfrel::test
