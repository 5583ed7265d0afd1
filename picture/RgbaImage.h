// A picture of 8-bit red, green, blue and alpha, rows from the top, as the PNG
// files of `quenfrel extract` hold it. A new picture is all transparent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quenfrel::picture {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

class RgbaImage {
public:
    RgbaImage() = default;
    RgbaImage(int width, int height)
        : width_(width),
          height_(height),
          bytes_(4 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}

    int width() const { return width_; }
    int height() const { return height_; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    Rgba Get(int x, int y) const {
        const std::uint8_t* p = &bytes_[Index(x, y)];
        return {p[0], p[1], p[2], p[3]};
    }
    void Set(int x, int y, Rgba colour) {
        std::uint8_t* p = &bytes_[Index(x, y)];
        p[0] = colour.r;
        p[1] = colour.g;
        p[2] = colour.b;
        p[3] = colour.a;
    }
    // Four bytes a pixel, rows back to back.
    const std::uint8_t* bytes() const { return bytes_.data(); }

private:
    std::size_t Index(int x, int y) const {
        return 4 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                    static_cast<std::size_t>(x));
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace quenfrel::picture
