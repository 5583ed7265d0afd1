// Opens a frame's picture file, a ".bmp" or a ".png", told apart by the file's
// first bytes rather than its name. The one place that says why a frame file
// can't be read: the sentence follows the file's name and a colon.
#pragma once

#include <filesystem>

#include "bmp/BmpDecoder.h"

namespace quenfrel::bmp {

DecodeResult LoadFrameFile(const std::filesystem::path& path);

}  // namespace quenfrel::bmp
