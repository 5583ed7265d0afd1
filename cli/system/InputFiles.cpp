#include "cli/system/InputFiles.h"

#include <utility>

#include "build/Utf8Path.h"
#include "cli/system/Platform.h"

namespace quenfrel::cli {

namespace {

// A frame's file, read from its start and closed with it.
class OpenedFrameFile : public bmp::ByteSource {
public:
    explicit OpenedFrameFile(OpenedInput input)
        : input_(std::move(input)), source_(input_.File(), input_.Size()) {}
    std::uint64_t Size() const override { return source_.Size(); }
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
        return source_.Read(buffer, count);
    }
    std::string Error() const override { return source_.Error(); }

private:
    OpenedInput input_;
    bmp::FileSource source_;
};

}  // namespace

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
    const platform::InputFile input = platform::OpenInput(PathFromUtf8(path));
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

std::unique_ptr<bmp::ByteSource> InputFrameFiles::Open(const std::string& path,
                                                       std::string& problem) {
    OpenedInput input = OpenInputFile(path, "a .bmp file", problem);
    if (!input.IsOpen()) return nullptr;
    return std::make_unique<OpenedFrameFile>(std::move(input));
}

std::string ProblemReadingFile(const std::string& path, std::string_view kind) {
    std::string problem;
    OpenInputFile(path, kind, problem);
    return problem;
}

}  // namespace quenfrel::cli
