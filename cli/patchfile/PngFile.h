// Writing a picture as a PNG file (8-bit RGBA), through stb_image_write.
#pragma once

#include <string>

#include "cli/patchfile/RgbaImage.h"

namespace quenfrel::cli {

// Writes the whole file or, on failure, removes what was written and returns
// why; returns an empty text on success. `path` is UTF-8.
std::string WritePngFile(const std::string& path, const RgbaImage& image);

}  // namespace quenfrel::cli
