// Opens a frame's picture file, a ".bmp" or a ".png", told apart by the file's
// first bytes rather than its name. The one place that says why a frame file
// can't be read: the sentence follows the file's name and a colon.
#pragma once

#include <filesystem>

#include "bmp/BmpDecoder.h"

namespace quenfrel::bmp {

struct FrameFileOptions {
    // A 32-bit BMP whose header gives an alpha mask is read with its alpha
    // (see BmpAlpha.h); otherwise a BMP is read as the platform's loader shows it.
    bool bmpAlpha = false;
};

// A PNG with transparency (an alpha channel or a tRNS chunk) always comes with
// its alpha; `hasAlpha` tells.
DecodeResult LoadFrameFile(const std::filesystem::path& path, const FrameFileOptions& options = {});

}  // namespace quenfrel::bmp
