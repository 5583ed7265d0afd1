// Writing a picture as a PNG file, a row at a time, through a temporary file of
// its own in the target's folder that takes the target's name only when whole:
// whatever stood at the name (a file, a link) is replaced, never written through.
#pragma once

#include <string>

#include "render/FrameCanvas.h"

namespace quenfrel::cli {

// Returns an empty text on success, or why the file was not written, naming it;
// nothing is left of it then. `path` is UTF-8.
std::string WritePngFile(const std::string& path, const picture::RowPicture& picture);

}  // namespace quenfrel::cli
