// Lets the encoder read a decoded ".bmp" picture through the pixel seam.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/PixelReader.h"
#include "picture/BmpDecoder.h"

namespace quenfrel::picture {

class BmpPixelReader : public PixelReader {
public:
    // The picture must outlive the reader.
    explicit BmpPixelReader(const Image& image) : image_(image) {}
    // A window's pixels, held as colours or as codes.
    explicit BmpPixelReader(const WindowedPicture& picture)
        : image_(picture.held), codes_(picture.rgb555 ? &picture.codes : nullptr) {}

    // Row y of the picture (width colours); a row outside the picture reads as
    // black rather than out of bounds. A picture held as codes gives each
    // code's widened colour, which has that code.
    std::span<const std::uint32_t> Row(int y) override;
    Rgb555Row Rgb555(int y) override;

private:
    const Image& image_;
    const Rgb555Image* codes_ = nullptr;
    std::vector<std::uint32_t> outside_;
};

}  // namespace quenfrel::picture
