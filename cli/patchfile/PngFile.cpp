/*
 * Encodes a picture as PNG in memory and then writes the result to disk in one call. The returned
 * string is empty on success and otherwise tells the cause, without the path, which the caller
 * adds. A write that fails part-way removes its file.
 */
#include "cli/patchfile/PngFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "build/Utf8Path.h"
#include "cli/patchfile/StbImageWrite.h"
#include "cli/system/Platform.h"

namespace quenfrel::cli {

namespace {

// Receives the encoder's output; context is the vector given to it, and adding at the end works
// for any number of pieces.
void Append(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* first = static_cast<const std::uint8_t*>(data);
    bytes->insert(bytes->end(), first, first + size);
}

}  // namespace

std::string WritePngFile(const std::string& path, const RgbaImage& image) {
    // The encoder works in memory, so that a failed write is told with its cause.
    std::vector<std::uint8_t> png;
    if (!stbi_write_png_to_func(&Append, &png, image.width(), image.height(), 4, image.bytes(),
                                4 * image.width())) {
        return "cannot encode the picture as PNG";
    }
    const std::filesystem::path name = PathFromUtf8(path);
    std::FILE* file = platform::OpenFile(name, "wb");
    if (!file) return std::string("cannot be created: ") + std::strerror(errno);
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // Kept before fclose, which may change errno.
    const int writeErrno = errno;
    // Buffered bytes may reach the disk only now, so success needs the close as well.
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return {};
    const std::string why = std::strerror(written ? errno : writeErrno);
    std::error_code ignored;
    // Done after the close, since Windows may refuse to remove an open file.
    std::filesystem::remove(name, ignored);
    return "cannot be written: " + why;
}

}  // namespace quenfrel::cli
