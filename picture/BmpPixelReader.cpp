#include "picture/BmpPixelReader.h"

namespace quenfrel::picture {

std::span<const std::uint32_t> BmpPixelReader::Row(int y) {
    std::size_t width = static_cast<std::size_t>(image_.width);
    if (y < 0 || y >= image_.height) {
        outside_.assign(width, 0);
        return outside_;
    }
    return std::span<const std::uint32_t>(image_.pixels).subspan(std::size_t(y) * width, width);
}

}  // namespace quenfrel::picture
