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

// Files named per look handed to a thread.
constexpr std::size_t kLookBlock = 256;

}  // namespace

FrameFileLooks::FrameFileLooks() {
    block_.reserve(kLookBlock);
}

// Looks not yet handed back are dropped; those running are waited for.
FrameFileLooks::~FrameFileLooks() = default;

void FrameFileLooks::Named(const std::string& path) {
    block_.push_back(path);
    if (block_.size() == kLookBlock) HandOnBlock();
}

FrameFileLooks::Found FrameFileLooks::LookAt(std::span<const std::string> paths,
                                             std::size_t begin) {
    Found found;
    // Files after one found at fault in another block need no look.
    for (std::size_t i = 0; i < paths.size() && begin + i < stopAt_; ++i) {
        try {
            const platform::InputLook look = platform::LookAtInput(base::PathFromUtf8(paths[i]));
            if (look.kind == platform::InputKind::kRegularFile) continue;
            found.problem = ProblemOfInput(look.kind, look.error, kFrameKind);
        } catch (...) {  // told as the manifest's problem, in its turn
            found.failure = std::current_exception();
        }
        found.index = begin + i;
        found.path = paths[i];
        for (std::size_t at = stopAt_;
             found.index < at && !stopAt_.compare_exchange_weak(at, found.index);) {
        }
        break;
    }
    return found;
}

void FrameFileLooks::HandOnBlock() {
    if (!pool_) {
        const unsigned threads = DefaultThreadCount();
        pool_ = std::make_unique<OrderedPool<Found>>(threads, 2 * std::size_t{threads},
                                                     [this](Found& found) {
                                                         if (found.found() && !first_.found())
                                                             first_ = std::move(found);
                                                     });
    }
    if (named_ < stopAt_) {
        pool_->Submit(
            [this, paths = std::move(block_), begin = named_] { return LookAt(paths, begin); });
    }
    named_ += kLookBlock;
    block_ = {};
    block_.reserve(kLookBlock);
}

std::string FrameFileLooks::FirstProblem(
    const std::function<std::string(std::size_t frame)>& placeOf) {
    // The last few files are looked at here, after those handed on.
    if (pool_) pool_->Finish();
    if (!first_.found()) first_ = LookAt(block_, named_);
    if (first_.failure) std::rethrow_exception(first_.failure);
    if (!first_.found()) return {};
    return placeOf(first_.index) + first_.path + ": " + first_.problem;
}

}  // namespace quenfrel::cli
