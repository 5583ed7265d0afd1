#include "cli/system/InputFiles.h"

#include <utility>

#include "base/Utf8Path.h"
#include "cli/system/Platform.h"

namespace quenfrel::cli {

OpenedInput::~OpenedInput() {
    if (file_) std::fclose(file_);
}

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

OpenedInput OpenInputFile(const std::string& path, std::string_view kind, std::string& problem) {
    const platform::InputFile input = platform::OpenInput(base::PathFromUtf8(path));
    const std::string onlyFiles = ", not " + std::string(kind) + " (only regular files are read)";
    switch (input.kind) {
        case platform::InputKind::kRegularFile:
            if (input.file) return OpenedInput(input.file, input.size);
            problem = "cannot be read: " + platform::Describe(input.error);
            return {};
        case platform::InputKind::kMissing:
            problem = "no such file";
            return {};
        case platform::InputKind::kNoAccess:
            problem = "permission denied";
            return {};
        case platform::InputKind::kFolder:
            problem = "is a folder, not " + std::string(kind);
            return {};
        case platform::InputKind::kPipe:
            problem = "is a pipe" + onlyFiles;
            return {};
        case platform::InputKind::kDevice:
            problem = "is a device" + onlyFiles;
            return {};
        case platform::InputKind::kOther:
            break;
    }
    problem = input.error.code != 0 ? "cannot be read: " + platform::Describe(input.error)
                                    : "is not a regular file (only regular files are read)";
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
    if (std::ferror(input.File())) {
        problem = "cannot be read";
        return std::nullopt;
    }
    return text;
}

std::string ProblemReadingFile(const std::string& path, std::string_view kind) {
    std::string problem;
    OpenInputFile(path, kind, problem);
    return problem;
}

}  // namespace quenfrel::cli
