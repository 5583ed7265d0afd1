// The PNG writer read back through the frame reader: every pixel as it was
// drawn, for pictures one pixel wide, rows wider than deflate's window, and
// data deflated into more than one chunk.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/ByteSink.h"
#include "picture/PngDecoder.h"
#include "picture/PngWriter.h"

namespace quenfrel::picture {
namespace {

// Pixels of a few colours over transparency, as a frame of a patch draws, with
// a share of noise that deflate can't shorten.
class PatternPicture : public RowPicture {
public:
    PatternPicture(int width, int height, unsigned noisePercent)
        : width_(width), height_(height), pixels_(std::size_t(width) * std::size_t(height)) {
        std::mt19937 random(static_cast<unsigned>(width * 31 + height));
        const Rgba colours[] = {{}, {255, 0, 0, 255}, {0, 132, 255, 255}, {8, 8, 8, 255}};
        for (Rgba& pixel : pixels_) {
            if (random() % 100 < noisePercent) {
                const auto value = static_cast<std::uint32_t>(random());
                pixel = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                         static_cast<std::uint8_t>(value >> 16), 255};
            } else {
                pixel = colours[random() % 4 == 0 ? random() % 4 : 0];
            }
        }
    }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void DrawRow(int y, std::span<Rgba> row) const override {
        for (int x = 0; x < width_; ++x) row[std::size_t(x)] = At(x, y);
    }
    Rgba At(int x, int y) const { return pixels_[std::size_t(y) * std::size_t(width_) + x]; }

private:
    int width_, height_;
    std::vector<Rgba> pixels_;
};

TEST(PngWriter, EveryPixelReadsBackAsDrawn) {
    struct Case {
        int width, height;
        unsigned noisePercent;
        const char* what;
    };
    const Case cases[] = {
        {1, 1, 0, "one pixel"},
        {1, 40, 50, "one column"},
        {9000, 3, 10, "rows longer than deflate's window of 32 kB"},
        {300, 300, 100, "noise deflated into several chunks of 64 kB"},
    };
    for (const Case& c : cases) {
        const PatternPicture picture(c.width, c.height, c.noisePercent);
        base::MemorySink file;
        WritePng(file, picture);
        const DecodeResult decoded = DecodePng(file.data());
        ASSERT_TRUE(decoded.ok()) << c.what << ": " << decoded.problem->reason;
        ASSERT_EQ(decoded.image.width, c.width) << c.what;
        ASSERT_EQ(decoded.image.height, c.height) << c.what;
        ASSERT_TRUE(decoded.image.hasAlpha) << c.what;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const Rgba expected = picture.At(x, y);
                const std::uint32_t colour =
                    decoded.image.pixels[std::size_t(y) * std::size_t(c.width) + x];
                ASSERT_EQ(colour, std::uint32_t{expected.r} | std::uint32_t{expected.g} << 8 |
                                      std::uint32_t{expected.b} << 16 |
                                      std::uint32_t{expected.a} << 24)
                    << c.what << " at " << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace quenfrel::picture
