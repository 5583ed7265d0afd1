#include "cli/commands/FrameFiles.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "base/OrderedPool.h"
#include "base/ThreadScratch.h"
#include "base/Utf8Path.h"
#include "cli/system/InputFiles.h"
#include "model/ByteSources.h"

namespace quenfrel::cli {

namespace {

constexpr std::string_view kFrameKind = "a .bmp or .png file";

// Frame files up to this size are read whole at once; larger ones as they are
// decoded, so that a thread never holds more than this of a file.
constexpr std::uint64_t kReadWholeUpTo = std::uint64_t{4} << 20;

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

InputFrameFiles::InputFrameFiles(const std::string& output) : output_(output) {
    if (output.empty()) return;
    const platform::InputLook look = platform::LookAtInput(base::PathFromUtf8(output));
    if (look.kind == platform::InputKind::kRegularFile) outputIdentity_ = look.identity;
}

std::unique_ptr<ByteSource> InputFrameFiles::Open(const std::string& path,
                                                  std::optional<base::Problem>& problem) {
    using Step = base::Problem::Step;
    // Each thread reads its frames into one block of memory, reused.
    struct Held {
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t>& bytes = ThreadScratch<Held>::Get().bytes;
    platform::FrameInput frame =
        platform::OpenFrameInput(base::PathFromUtf8(path), bytes, kReadWholeUpTo);
    const platform::InputFile& input = frame.input;
    if (input.kind != platform::InputKind::kRegularFile || (!input.file && !frame.whole)) {
        problem =
            base::Problem(Step::kOpen, path, ProblemOfInput(input.kind, input.error, kFrameKind));
        return nullptr;
    }
    if (outputIdentity_.known && frame.identity == outputIdentity_) {
        if (input.file) std::fclose(input.file);
        problem = base::Problem(Step::kOpen, {}, "is also a frame file (" + path + ")");
        problem->place = "-o " + output_;
        return nullptr;
    }
    if (frame.readError.code != 0) {
        problem =
            base::Problem(Step::kRead, path, platform::Describe(frame.readError), frame.readBefore);
        return nullptr;
    }
    if (frame.whole) return std::make_unique<MemorySource>(bytes);
    return std::make_unique<OpenedFrameFile>(OpenedInput(input.file, input.size));
}

std::string FirstFrameFileProblem(const std::vector<pipeline::AnimationSource>& animations,
                                  const std::function<std::string(std::size_t frame)>& placeOf) {
    std::vector<const pipeline::FrameSource*> frames;
    for (const pipeline::AnimationSource& animation : animations)
        for (const pipeline::FrameSource& frame : animation.frames) frames.push_back(&frame);
    const auto problemOf = [&](std::size_t index) -> std::string {
        const pipeline::FrameSource& frame = *frames[index];
        const platform::InputLook look = platform::LookAtInput(base::PathFromUtf8(frame.path));
        if (look.kind == platform::InputKind::kRegularFile) return {};
        return (placeOf ? placeOf(index) : frame.place) + frame.path + ": " +
               ProblemOfInput(look.kind, look.error, kFrameKind);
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
