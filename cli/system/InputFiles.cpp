#include "cli/system/InputFiles.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "base/OrderedPool.h"
#include "base/Utf8Path.h"
#include "cli/system/Platform.h"

namespace quenfrel::cli {

namespace {

// A frame's file, read from its start and closed with it.
class OpenedFrameFile : public ByteSource {
public:
    explicit OpenedFrameFile(OpenedInput input)
        : input_(std::move(input)), source_(input_.File(), input_.Size()) {}
    std::optional<std::uint64_t> Size() const override { return source_.Size(); }
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
        return source_.Read(buffer, count);
    }

private:
    OpenedInput input_;
    FileSource source_;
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

std::unique_ptr<ByteSource> InputFrameFiles::Open(const std::string& path, std::string& problem) {
    OpenedInput input = OpenInputFile(path, "a .bmp or .png file", problem);
    if (!input.IsOpen()) return nullptr;
    return std::make_unique<OpenedFrameFile>(std::move(input));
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

std::string FirstFrameFileProblem(const std::vector<pipeline::AnimationSource>& animations,
                                  bool checkFiles, const std::string& output,
                                  const std::function<std::string(std::size_t frame)>& placeOf) {
    std::vector<const pipeline::FrameSource*> frames;
    for (const pipeline::AnimationSource& animation : animations)
        for (const pipeline::FrameSource& frame : animation.frames) frames.push_back(&frame);

    std::error_code ec;
    const std::filesystem::path outputPath = base::PathFromUtf8(output);
    const bool compareOutput = !output.empty() && std::filesystem::exists(outputPath, ec);
    if (!checkFiles && !compareOutput) return {};
    const auto problemOf = [&](std::size_t index) -> std::string {
        const pipeline::FrameSource& frame = *frames[index];
        if (checkFiles) {
            const std::string problem = ProblemReadingFile(frame.path, "a .bmp or .png file");
            if (!problem.empty())
                return (placeOf ? placeOf(index) : frame.place) + frame.path + ": " + problem;
        }
        std::error_code ignored;
        if (compareOutput &&
            std::filesystem::equivalent(outputPath, base::PathFromUtf8(frame.path), ignored))
            return "-o " + output + ": is also a frame file (" + frame.path + ")";
        return {};
    };

    // The frames are checked in blocks on a few threads; the first problem in
    // project order ends the check.
    struct Found {};
    constexpr std::size_t kBlock = 64;
    std::string firstProblem;
    const std::size_t blocks = (frames.size() + kBlock - 1) / kBlock;
    const auto threads = static_cast<unsigned>(std::min<std::size_t>(DefaultThreadCount(), blocks));
    OrderedPool<std::string> pool(threads, 2 * std::size_t{threads}, [&](std::string& problem) {
        if (problem.empty()) return;
        firstProblem = std::move(problem);
        throw Found{};
    });
    try {
        for (std::size_t begin = 0; begin < frames.size(); begin += kBlock) {
            pool.Submit([&, begin] {
                const std::size_t end = std::min(frames.size(), begin + kBlock);
                for (std::size_t i = begin; i < end; ++i) {
                    if (std::string problem = problemOf(i); !problem.empty()) return problem;
                }
                return std::string();
            });
        }
        pool.Finish();
    } catch (const Found&) {
    }
    return firstProblem;
}

}  // namespace quenfrel::cli
