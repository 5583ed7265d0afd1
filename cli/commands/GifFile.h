// Writing an animation's GIF picture as a GIF file, through a temporary file of
// its own in the target's folder that takes the target's name only when whole.
#pragma once

#include <string>

#include "picture/GifWriter.h"

namespace quenfrel::cli {

// Writes the whole file, or leaves nothing and returns why, the path first;
// returns an empty text on success. `path` is UTF-8.
std::string WriteGifFile(const std::string& path, const picture::GifPicture& picture);

}  // namespace quenfrel::cli
