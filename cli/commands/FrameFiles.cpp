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

namespace {

// Files per look handed to a thread.
constexpr std::size_t kLookBlock = 256;

}  // namespace

FrameFileLooks::FrameFileLooks() = default;

// Looks not yet handed back are dropped; those running are waited for.
FrameFileLooks::~FrameFileLooks() = default;

void FrameFileLooks::LookAt(const std::vector<pipeline::AnimationSource>& animations) {
    std::size_t frames = 0;
    for (const pipeline::AnimationSource& animation : animations) frames += animation.frames.size();
    paths_.reserve(frames);
    for (const pipeline::AnimationSource& animation : animations)
        for (const pipeline::FrameSource& frame : animation.frames) paths_.push_back(&frame.path);
}

FrameFileLooks::Found FrameFileLooks::LookAtBlock(std::size_t begin, std::size_t end) {
    Found found;
    // Files after one found at fault in another block need no look.
    for (std::size_t i = begin; i < end && i < stopAt_; ++i) {
        const std::string& path = *paths_[i];
        try {
            const platform::InputLook look = platform::LookAtInput(base::PathFromUtf8(path));
            if (look.kind == platform::InputKind::kRegularFile) continue;
            found.problem = ProblemOfInput(look.kind, look.error, kFrameKind);
        } catch (...) {  // told as the manifest's problem, in its turn
            found.failure = std::current_exception();
        }
        found.index = i;
        found.path = path;
        for (std::size_t at = stopAt_;
             found.index < at && !stopAt_.compare_exchange_weak(at, found.index);) {
        }
        break;
    }
    return found;
}

std::string FrameFileLooks::FirstProblem(
    const std::function<std::string(std::size_t frame)>& placeOf) {
    // Whole blocks of the files not yet opened on threads of their own (they
    // share the cores with the build's frames: half the usual threads), the
    // last few here.
    std::size_t handedOn = std::min(opened_, paths_.size());  // the first not yet looked at
    if (const std::size_t blocks = (paths_.size() - handedOn) / kLookBlock; blocks > 0) {
        const auto threads = static_cast<unsigned>(
            std::clamp<std::size_t>(blocks, 2, std::max(2u, DefaultThreadCount() / 2)));
        pool_ = std::make_unique<OrderedPool<Found>>(threads, blocks, [this](Found& found) {
            if (found.found() && !first_.found()) first_ = std::move(found);
        });
        for (; handedOn + kLookBlock <= paths_.size(); handedOn += kLookBlock) {
            pool_->Submit(
                [this, begin = handedOn] { return LookAtBlock(begin, begin + kLookBlock); });
        }
        pool_->Finish();
    }
    if (!first_.found()) first_ = LookAtBlock(handedOn, paths_.size());
    // Every look has ended: the frames may go, and a second call tells the same.
    paths_ = {};
    if (first_.failure) std::rethrow_exception(first_.failure);
    if (!first_.found()) return {};
    return placeOf(first_.index) + first_.path + ": " + first_.problem;
}

}  // namespace quenfrel::cli
