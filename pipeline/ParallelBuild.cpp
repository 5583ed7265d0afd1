#include "pipeline/ParallelBuild.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <sstream>

#include "base/OrderedPool.h"
#include "model/FrameEncoder.h"
#include "model/PaletteIndex.h"
#include "patch/PatchFormat.h"
#include "patch/PatchWriter.h"
#include "pipeline/FrameJob.h"

namespace quenfrel::pipeline {

namespace {

// Thrown through the pool once an animation with an error is handed over:
// nothing after it is.
struct Stopped {};

// A few frames per thread run ahead of the one handed back.
std::size_t FramesAhead(unsigned threads) {
    return 2 * std::size_t{std::max(1u, threads)} + 2;
}

// Walks the project's frames in order, one animation after the other, and
// hands over the animations without frames as it passes them.
class ProjectCursor {
public:
    ProjectCursor(const std::vector<AnimationSource>& animations,
                  const std::function<void(std::size_t, BuiltAnimation&)>& consume)
        : animations_(animations), consume_(consume) {}

    // The animation of the next frame, once those without frames before it are handed over.
    std::size_t AnimationOfNextFrame() {
        PassEmpty();
        return animation_;
    }
    std::size_t Animation() const { return animation_; }
    bool FirstOfItsAnimation() const { return frame_ == 0; }
    // Moves on to the next frame; true when the one left was its animation's last.
    bool Advance() {
        if (++frame_ < animations_[animation_].frames.size()) return false;
        ++animation_;
        frame_ = 0;
        return true;
    }
    // Hands over the animations without frames before the next frame, or at the end.
    void PassEmpty() {
        while (animation_ < animations_.size() && animations_[animation_].frames.empty()) {
            BuiltAnimation empty;
            consume_(animation_++, empty);
        }
    }

private:
    const std::vector<AnimationSource>& animations_;
    const std::function<void(std::size_t, BuiltAnimation&)>& consume_;
    std::size_t animation_ = 0;
    std::size_t frame_ = 0;
};

// Every frame of the project is submitted to the pool in order; its result,
// handed back in that order, gets its palette slots here.
class Scheduler {
public:
    Scheduler(const std::vector<AnimationSource>& animations, unsigned threads,
              const std::string& prefix, FrameFiles& files,
              const std::function<void(std::size_t, BuiltAnimation&)>& consume,
              const std::function<void(std::size_t)>& framesDone, const RecordStream& stream)
        : animations_(animations),
          threads_(threads),
          settings_{files, prefix},
          consume_(consume),
          framesDone_(framesDone),
          stream_(stream) {}

    // The colours of each animation's frames counted, and its palette chosen.
    void CountColours(const QuantizeOptions& options,
                      const std::function<void(std::size_t)>& framesCounted) {
        fittings_.resize(animations_.size());
        ProjectCursor cursor(animations_, ignoreEmpty_);
        ColourHistogram histogram;
        std::size_t counted = 0;
        OrderedPool<FrameColourCount> pool(
            threads_, FramesAhead(threads_), [&](FrameColourCount& count) {
                const std::size_t animation = cursor.AnimationOfNextFrame();
                if (!count.error.empty()) Fail(animation, count.error);
                histogram.Add(count.bins);
                if (framesCounted) framesCounted(++counted);
                if (cursor.Advance()) {
                    fittings_[animation].palette =
                        ChooseQuantizedPalette(histogram, options.maxColours);
                    fittings_[animation].dither = options.dither;
                }
            });
        for (const AnimationSource& animation : animations_) {
            for (const FrameSource& frame : animation.frames)
                pool.Submit([this, &frame] { return CountFrameColours(frame, settings_); });
        }
        pool.Finish();
    }

    void Encode() {
        ProjectCursor cursor(animations_, consume_);
        OrderedPool<FrameResult> pool(threads_, FramesAhead(threads_),
                                      [&](FrameResult& result) { HandBack(cursor, result); });
        for (std::size_t a = 0; a < animations_.size(); ++a) {
            const ColourFitting* fitting = fittings_.empty() ? nullptr : &fittings_[a];
            for (const FrameSource& frame : animations_[a].frames) {
                pool.Submit(
                    [this, &frame, fitting] { return RunFrameJob(frame, settings_, fitting); });
            }
        }
        pool.Finish();
        cursor.PassEmpty();
    }

private:
    // The ordered step: the frame's colours into its animation's palette, in
    // the animation's order, and its record handed on.
    void HandBack(ProjectCursor& cursor, FrameResult& result) {
        const std::size_t animation = cursor.AnimationOfNextFrame();
        if (cursor.FirstOfItsAnimation()) {
            built_ = BuiltAnimation{};
            index_ = std::make_unique<PaletteIndex>(built_.palette);  // cleared just now
            messages_.str({});
            lost_ = 0;
        }
        if (!result.error.empty()) Fail(animation, result.error);
        messages_ << result.messages;
        lost_ += AssignFrameColours(result.frame, result.colours, *index_);
        if (stream_) {
            std::vector<std::uint8_t> record = SerializeFrameRecord(result.frame);
            result = FrameResult{};  // its runs go before the next frame comes
            stream_(animation, record);
        } else {
            try {
                built_.frames.Add(SerializeFrameRecord(result.frame));
            } catch (const std::bad_alloc&) {
                Fail(animation, animations_[animation].place +
                                    ": not enough memory to hold its frames' runs until its "
                                    "entry is written");
            }
        }
        if (framesDone_) framesDone_(++done_);
        if (cursor.Advance()) FinishAnimation(animation);
    }

    void FinishAnimation(std::size_t animation) {
        if (lost_ > 0) {
            messages_ << settings_.prefix << animations_[animation].place
                      << ": more colours than the palette's 256; " << lost_
                      << (lost_ == 1 ? " pixel was" : " pixels were")
                      << " written with the palette's first colour (--quantize fits the colours "
                         "into the palette)\n";
        }
        built_.messages = messages_.str();
        index_.reset();
        consume_(animation, built_);
    }

    // The animation is handed over with its error, reported alone, and nothing after it.
    [[noreturn]] void Fail(std::size_t animation, const std::string& error) {
        BuiltAnimation failed;
        failed.error = error;
        consume_(animation, failed);
        throw Stopped{};
    }

    const std::vector<AnimationSource>& animations_;
    const unsigned threads_;
    const FrameJobSettings settings_;
    const std::function<void(std::size_t, BuiltAnimation&)>& consume_;
    const std::function<void(std::size_t)>& framesDone_;
    const RecordStream& stream_;
    const std::function<void(std::size_t, BuiltAnimation&)> ignoreEmpty_ = [](std::size_t,
                                                                              BuiltAnimation&) {};
    std::vector<ColourFitting> fittings_;  // per animation, with --quantize
    // The animation being handed back.
    BuiltAnimation built_;
    std::unique_ptr<PaletteIndex> index_;
    std::ostringstream messages_;
    std::size_t lost_ = 0;
    std::size_t done_ = 0;
};

}  // namespace

void BuildAnimations(const std::vector<AnimationSource>& animations, unsigned threads,
                     const std::string& prefix, FrameFiles& files,
                     const std::function<void(std::size_t, BuiltAnimation&)>& consume,
                     const std::function<void(std::size_t)>& framesDone, const RecordStream& stream,
                     const std::optional<QuantizeOptions>& quantize,
                     const std::function<void(std::size_t)>& framesCounted) {
    Scheduler scheduler(animations, threads, prefix, files, consume, framesDone, stream);
    try {
        if (quantize) scheduler.CountColours(*quantize, framesCounted);
        scheduler.Encode();
    } catch (const Stopped&) {
    }
}

std::string EntrySizeProblem(const std::string& label, std::span<const std::int32_t> frameSizes) {
    // The entry's length field counts what follows its header.
    std::int64_t body =
        static_cast<std::int64_t>(uop::kBodyFixedSize) + 4 * std::int64_t(frameSizes.size());
    for (std::int32_t size : frameSizes) body += size;
    if (body <= INT32_MAX) return {};
    return label + ": its entry would take " +
           std::to_string(body + static_cast<std::int64_t>(uop::kEntryHeaderSize)) +
           " bytes, more than a patch entry holds (" + std::to_string(INT32_MAX) +
           " bytes after its header); split its frames into several animations";
}

}  // namespace quenfrel::pipeline
