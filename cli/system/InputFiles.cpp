/*
 * Turns what the platform layer found at a name into either an owned open stream or a sentence for
 * the user. The other functions go through OpenInputFile, which fills `problem` only when it
 * fails; the OpenedInput it returns closes the stream when it goes out of scope. Sentences have no
 * file name in them, so the caller puts it in front.
 */
#include "cli/system/InputFiles.h"

#include <utility>

#include "base/Utf8Path.h"
#include "cli/system/Files.h"

namespace quenfrel::cli {

OpenedInput::~OpenedInput() {
    if (file_) std::fclose(file_);
}

// The source is left with a null stream, so just one of the two objects closes the file.
OpenedInput::OpenedInput(OpenedInput&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), size_(other.size_) {}

OpenedInput& OpenedInput::operator=(OpenedInput&& other) noexcept {
    if (this != &other) {
        if (file_) std::fclose(file_);
        file_ = std::exchange(other.file_, nullptr);
        size_ = other.size_;
    }
    return *this;
}

std::string ProblemOfInput(platform::InputKind found, platform::SystemError error,
                           std::string_view kind) {
    const std::string onlyFiles = ", not " + std::string(kind) + " (only regular files are read)";
    switch (found) {
        // A regular file gets here only when it could not be opened, so `error` holds the reason.
        case platform::InputKind::kRegularFile:
            return "cannot be read: " + platform::Describe(error);
        case platform::InputKind::kMissing:
            return "no such file";
        case platform::InputKind::kNoAccess:
            return "permission denied";
        case platform::InputKind::kFolder:
            return "is a folder, not " + std::string(kind);
        case platform::InputKind::kPipe:
            return "is a pipe" + onlyFiles;
        case platform::InputKind::kDevice:
            return "is a device" + onlyFiles;
        case platform::InputKind::kOther:
            break;
    }
    // kOther covers both a failed look or open, which has a code, and an odd kind of file, which
    // has none.
    return error.code != 0 ? "cannot be read: " + platform::Describe(error)
                           : "is not a regular file (only regular files are read)";
}

OpenedInput OpenInputFile(const std::string& path, std::string_view kind, std::string& problem) {
    const platform::InputFile input = platform::OpenInput(base::PathFromUtf8(path));
    if (input.kind == platform::InputKind::kRegularFile && input.file)
        return OpenedInput(input.file, input.size);
    problem = ProblemOfInput(input.kind, input.error, kind);
    return {};
}

std::optional<std::string> ReadInputFile(const std::string& path, std::string_view kind,
                                         std::string& problem) {
    OpenedInput input = OpenInputFile(path, kind, problem);
    if (!input.IsOpen()) return std::nullopt;
    std::string text;
    char chunk[1 << 16];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, input.File())) > 0;)
        text.append(chunk, got);
    // Text read before the error is dropped, so a caller can't take part of a file for the whole.
    if (std::ferror(input.File())) {
        problem = "cannot be read";
        return std::nullopt;
    }
    return text;
}

std::string ProblemReadingFile(const std::string& path, std::string_view kind) {
    std::string problem;
    // The returned input is a temporary, closed at the end of this statement.
    OpenInputFile(path, kind, problem);
    return problem;
}

}  // namespace quenfrel::cli
