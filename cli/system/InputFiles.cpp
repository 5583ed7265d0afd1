#include "cli/system/InputFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "build/Utf8Path.h"
#include "cli/system/Platform.h"

namespace quenfrel::cli {

std::string ProblemReadingFile(const std::string& path, std::string_view kind) {
    const std::filesystem::path name = PathFromUtf8(path);
    std::error_code ec;
    const auto status = std::filesystem::status(name, ec);
    if (!std::filesystem::exists(status)) return "no such file";
    if (std::filesystem::is_directory(status)) return "is a folder, not " + std::string(kind);
    std::FILE* file = platform::OpenFile(name, "rb");
    if (!file) return std::string("cannot be read: ") + std::strerror(errno);
    std::fclose(file);
    return {};
}

}  // namespace quenfrel::cli
