#include "cli/commands/FrameFiles.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "base/OrderedPool.h"
#include "base/Utf8Path.h"
#include "cli/system/InputFiles.h"
#include "model/ByteSources.h"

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

std::unique_ptr<ByteSource> InputFrameFiles::Open(const std::string& path, std::string& problem) {
    OpenedInput input = OpenInputFile(path, "a .bmp or .png file", problem);
    if (!input.IsOpen()) return nullptr;
    return std::make_unique<OpenedFrameFile>(std::move(input));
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
