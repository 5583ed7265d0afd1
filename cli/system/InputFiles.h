// The files the commands read (frames, manifests): regular files only, opened
// so that nothing can make a command wait, with a plain sentence when one can't
// be read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/system/Files.h"

namespace quenfrel::cli {

// An input open for reading; closed on destruction.
class OpenedInput {
public:
    OpenedInput() = default;
    OpenedInput(std::FILE* file, std::uint64_t size) : file_(file), size_(size) {}
    ~OpenedInput();
    OpenedInput(OpenedInput&& other) noexcept;
    OpenedInput& operator=(OpenedInput&& other) noexcept;

    bool IsOpen() const { return file_ != nullptr; }
    std::FILE* File() const { return file_; }
    std::uint64_t Size() const { return size_; }

private:
    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
};

// Why a name that is not a regular file, or one that could not be opened, can't
// be read: "no such file", "is a folder, not KIND".
std::string ProblemOfInput(platform::InputKind found, platform::SystemError error,
                           std::string_view kind);

// Opens the file at `path` (UTF-8); when it can't, says why in `problem`.
// `kind` names what the file should be ("a .bmp file", "a manifest").
OpenedInput OpenInputFile(const std::string& path, std::string_view kind, std::string& problem);

// The whole of the file at `path`, opened as OpenInputFile opens it; or
// nothing, with `problem` saying why.
std::optional<std::string> ReadInputFile(const std::string& path, std::string_view kind,
                                         std::string& problem);

// Why the file can't be read, or nothing when it can.
std::string ProblemReadingFile(const std::string& path, std::string_view kind);

}  // namespace quenfrel::cli
