// A ".uop" file opened for the commands that look into patches, read as a stream:
// a regular file, a pipe or a device alike.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "model/ByteCursor.h"

namespace quenfrel::cli {

// Reading the file failed part-way; what() says why.
class ReadFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PatchInput : public ByteSource {
public:
    // Opens `path` (UTF-8), or returns nothing and tells why it can't be read.
    static std::unique_ptr<PatchInput> Open(const std::string& path, std::string& error);
    ~PatchInput() override;
    PatchInput(const PatchInput&) = delete;
    PatchInput& operator=(const PatchInput&) = delete;

    // Throws ReadFailure when reading fails.
    std::size_t Read(std::uint8_t* into, std::size_t count) override;
    // The size of a regular file when it was opened; nothing for a pipe or a device.
    std::optional<std::uint64_t> Size() const override { return size_; }
    // Starts again from the first byte; only a regular file can.
    bool Rewind();

private:
    explicit PatchInput(std::FILE* file) : file_(file) {}

    std::FILE* file_;
    std::optional<std::uint64_t> size_;
};

// What every command that reads a patch is given, before its own options.
struct PatchArguments {
    std::string path;  // in UTF-8
    bool help = false;
    std::string error;  // a usage error; empty when the arguments are good
};

// The start those commands share: the usage for --help, a usage error with its
// hint, or why the file can't be read. Returns the exit status when the command
// ends there; otherwise `input` holds the opened patch.
std::optional<int> StartPatchCommand(const PatchArguments& arguments, std::string_view command,
                                     const std::string& usage, std::unique_ptr<PatchInput>& input,
                                     std::ostream& out, std::ostream& err);

// The exit status of a command given a file that was read but is not a valid patch.
inline constexpr int kExitInvalidPatch = 1;

}  // namespace quenfrel::cli
