// GIF writing in a build without giflib (the Windows build: Debian ships no
// giflib for mingw-w64).
#include "cli/commands/GifFile.h"

namespace quenfrel::cli {

bool GifWritingAvailable() {
    return false;
}

std::string WriteGifFile(const std::string& path, const render::GifPicture&) {
    return path + ": not written, GIF files need the native build of quenfrel";
}

}  // namespace quenfrel::cli
