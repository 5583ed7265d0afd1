// Builds hold every file name as UTF-8 text, whatever the system's own
// encoding: these turn such a text into a path and back. On Windows a path built
// straight from a std::string would read it in the ANSI code page instead.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quenfrel::base {

inline std::filesystem::path PathFromUtf8(std::string_view text) {
    return std::filesystem::path(
        std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace quenfrel::base
