// Writing an animation's GIF picture as a GIF file.
#pragma once

#include <string>

#include "render/AnimationGif.h"

namespace quenfrel::cli {

// Writes the whole file, or leaves nothing and returns why, the path first;
// returns an empty text on success. `path` is UTF-8.
std::string WriteGifFile(const std::string& path, const render::GifPicture& picture);

}  // namespace quenfrel::cli
