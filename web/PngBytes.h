// A picture written as the bytes of a PNG file with its alpha, in memory.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/patchfile/RgbaImage.h"

namespace quenfrel::web {

std::vector<std::uint8_t> EncodePng(const cli::RgbaImage& image);

}  // namespace quenfrel::web
