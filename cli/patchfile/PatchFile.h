// Reading a whole ".uop" file for the commands that look into patches.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quenfrel::cli {

struct LoadedFile {
    std::vector<std::uint8_t> bytes;
    std::string error;  // why the file can't be read; empty when it was
    bool ok() const { return error.empty(); }
};

LoadedFile LoadFile(const std::string& path);  // `path` in UTF-8

// What every command that reads a patch is given, before its own options.
struct PatchArguments {
    std::string path;  // in UTF-8
    bool help = false;
    std::string error;  // a usage error; empty when the arguments are good
};

// The start those commands share: the usage for --help, a usage error with its
// hint, or why the file can't be read. Returns the exit status when the command
// ends there; otherwise `file` holds the patch's bytes.
std::optional<int> StartPatchCommand(const PatchArguments& arguments, std::string_view command,
                                     const std::string& usage, LoadedFile& file, std::ostream& out,
                                     std::ostream& err);

// The exit status of a command given a file that was read but is not a valid patch.
inline constexpr int kExitInvalidPatch = 1;

}  // namespace quenfrel::cli
