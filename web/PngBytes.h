// A picture written as the bytes of a PNG file with its alpha, in memory.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/RgbaImage.h"

namespace quenfrel::web {

std::vector<std::uint8_t> EncodePng(const picture::RgbaImage& image);

}  // namespace quenfrel::web
