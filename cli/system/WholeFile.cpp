/*
 * Creates or empties the named file, writes the bytes and closes it, turning a failure into a text
 * with the system's reason.
 */
#include "cli/system/WholeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "build/Utf8Path.h"
#include "cli/system/Platform.h"

namespace quenfrel::cli {

std::string WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    const std::filesystem::path name = PathFromUtf8(path);
    std::FILE* file = platform::OpenFile(name, "wb");
    if (!file) return std::string("cannot be created: ") + std::strerror(errno);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Kept because fclose may change errno.
    const int writeErrno = errno;
    // Buffered bytes may go out only now, so a full disk can show here after a complete fwrite.
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return {};
    const std::string why = std::strerror(written ? errno : writeErrno);
    std::error_code ignored;
    std::filesystem::remove(name, ignored);
    return "cannot be written: " + why;
}

}  // namespace quenfrel::cli
