// Reading a whole ".uop" file for the commands that look into patches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quenfrel::cli {

struct LoadedFile {
    std::vector<std::uint8_t> bytes;
    std::string error;  // why the file can't be read; empty when it was
    bool ok() const { return error.empty(); }
};

LoadedFile LoadFile(const std::string& path);  // `path` in UTF-8

// The exit status of a command given a file that was read but is not a valid patch.
inline constexpr int kExitInvalidPatch = 1;

}  // namespace quenfrel::cli
