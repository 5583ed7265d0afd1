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
    // The image must outlive the reader.
    explicit BmpPixelReader(const Image& image) : image_(image) {}

    // Row y of the picture (width colours); a row outside the picture reads as
    // black rather than out of bounds.
    std::span<const std::uint32_t> Row(int y) override;

private:
    const Image& image_;
    std::vector<std::uint32_t> outside_;
};

}  // namespace quenfrel::picture
