#include "pipeline/ParallelBuild.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <sstream>

#include "base/OrderedPool.h"
#include "model/FrameEncoder.h"
#include "model/FrameIndexMap.h"
#include "model/PaletteIndex.h"
#include "patch/PatchFormat.h"
#include "patch/PatchWriter.h"
#include "pipeline/FrameJob.h"

namespace quenfrel::pipeline {

namespace {

// Thrown through the pool once an animation with an error is handed over:
// nothing after it is.
struct Stopped {};

// A few frames per thread run ahead of the one handed back, enough that the
// threads still have frames to start while the writer takes a few at once.
std::size_t FramesAhead(unsigned threads) {
    return 4 * std::size_t{std::max(1u, threads)} + 4;
}

// The frames of a build run ahead of the one handed back: a few per thread at
// first, and up to 32 a thread while the records they make stay small, so that
// the threads never run out of frames while the writer is in a 1 MB write.
class FrameWindow {
public:
    explicit FrameWindow(unsigned threads)
        : least_(FramesAhead(threads)), most_(32 * std::size_t{std::max(1u, threads)} + 4) {}

    std::size_t Least() const { return least_; }
    std::size_t Most() const { return most_; }
    // The window once a record of `bytes` is handed back.
    std::size_t After(std::size_t bytes) {
        recordBytes_ += bytes;
        ++records_;
        const std::size_t fit =
            kHeldRecordBytes / std::max<std::size_t>(1, recordBytes_ / records_);
        return std::clamp(fit, least_, most_);
    }

private:
    // What the records in flight may take, at the sizes seen so far: one
    // write's worth. Each frame in flight holds its runs as well, so more
    // would make a build's memory grow with its length.
    static constexpr std::size_t kHeldRecordBytes = std::size_t{1} << 20;
    const std::size_t least_;
    const std::size_t most_;
    std::size_t recordBytes_ = 0;
    std::size_t records_ = 0;
};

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

// A frame's record on its way: its job's result, then its colours' slots, then
// its record.
struct FrameSlot {
    std::size_t ticket = 0;  // its job's in the pool
    FrameResult result;
    std::exception_ptr failure;
    FrameSlots slots;
    bool skipped = false;  // a frame before it in its animation failed: no slots
    std::vector<std::uint8_t> record;
    std::size_t lost = 0;  // pixels whose colour found the palette full

    // Its indices filled in and its record made, on any thread, once it has its slots.
    void Fill() {
        if (!skipped && !failure) {
            try {
                FrameIndexMap indices(result.colours, slots);
                record = SerializeFrameRecord(result.frame, &indices);
                lost = indices.LostPixels();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        result.frame = FrameInfo{};  // its runs and colours go now
        result.colours = FrameColours{};
        slots = FrameSlots{};
    }
};

// One animation's palette, filled in the animation's frame order whichever
// thread's job ends first. The job whose frame's turn has come gives its
// colours their slots, then those of the frames after it already decoded (a
// step per colour, not per pixel), and hands those frames on to be filled.
// A job whose turn has not come leaves its frame here and ends: no thread
// waits for another's frame, and none takes a lock. Each frame has a state:
// the turn passes to the next frame by an atomic step on that frame's state,
// and its decoding ends with another, so that exactly one of the two threads
// finds the other's mark and goes on with the turn.
class AnimationTurns {
public:
    using Slotted = std::vector<std::shared_ptr<FrameSlot>>;

    explicit AnimationTurns(std::size_t frames)
        : states_(std::make_unique<std::atomic<std::uint8_t>[]>(frames)),
          waiting_(frames),
          frames_(frames) {
        states_[0].store(kTurnCame);
    }

    // Frame `k` of the animation is decoded (or failed), its result in
    // `slot`. Returns the frames that got their slots meanwhile, in order,
    // this one among them when its turn came.
    Slotted Arrive(std::size_t k, const std::shared_ptr<FrameSlot>& slot) {
        Slotted slotted;
        waiting_[k] = slot;
        std::uint8_t state = kWaiting;
        if (states_[k].compare_exchange_strong(state, kDecoded))
            return slotted;  // not its turn yet
        // Its turn has come: this thread holds the turn until it reaches a
        // frame not yet decoded, which it leaves the turn to.
        for (std::size_t next = k;;) {
            AddSlots(*waiting_[next]);
            slotted.push_back(std::move(waiting_[next]));
            if (++next == frames_) return slotted;
            state = kWaiting;
            if (states_[next].compare_exchange_strong(state, kTurnCame)) return slotted;
        }
    }

    // Once the animation's last frame is done.
    const Palette& palette() const { return palette_; }

private:
    enum : std::uint8_t { kWaiting, kDecoded, kTurnCame };

    void AddSlots(FrameSlot& slot) {
        // A frame that failed ends the build: the frames after it need no slots.
        if (stopped_ || slot.result.error || slot.failure) {
            slot.skipped = true;
            stopped_ = true;
            return;
        }
        if (!index_) index_.emplace(palette_);
        try {
            slot.slots = AddFrameColours(slot.result.colours, *index_);
        } catch (...) {
            slot.failure = std::current_exception();
            stopped_ = true;
        }
    }

    std::unique_ptr<std::atomic<std::uint8_t>[]> states_;
    // Each frame's, from its decoding to its turn: set before its state.
    std::vector<std::shared_ptr<FrameSlot>> waiting_;
    const std::size_t frames_;
    // Touched only by the thread holding the turn.
    bool stopped_ = false;
    Palette palette_{};
    std::optional<PaletteIndex> index_;
};

// The palettes of the animations begun and not yet handed back: each made by
// the first of its animation's jobs to be made, on whichever thread, and taken
// by the caller with its last frame.
class AnimationTurnsTable {
public:
    explicit AnimationTurnsTable(const std::vector<AnimationSource>& animations)
        : animations_(animations),
          turns_(std::make_unique<std::atomic<AnimationTurns*>[]>(animations.size())) {}
    // Those of a build that stopped go with it.
    ~AnimationTurnsTable() {
        for (std::size_t a = 0; a < animations_.size(); ++a) Take(a);
    }
    AnimationTurnsTable(const AnimationTurnsTable&) = delete;
    AnimationTurnsTable& operator=(const AnimationTurnsTable&) = delete;

    AnimationTurns& Of(std::size_t a) {
        AnimationTurns* turns = turns_[a].load();
        if (turns) return *turns;
        auto made = std::make_unique<AnimationTurns>(animations_[a].frames.size());
        if (!turns_[a].compare_exchange_strong(turns, made.get())) return *turns;
        return *made.release();
    }
    // Once the animation's last frame is handed back: no job touches it after.
    std::unique_ptr<AnimationTurns> Take(std::size_t a) {
        return std::unique_ptr<AnimationTurns>(turns_[a].exchange(nullptr));
    }

private:
    const std::vector<AnimationSource>& animations_;
    std::unique_ptr<std::atomic<AnimationTurns*>[]> turns_;
};

using FrameResultSlot = std::shared_ptr<FrameSlot>;

// Every frame of the project is submitted to the pool in order; its record,
// handed back in that order, goes to the writer.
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
        // A palette's choice from many colours is shared out over threads of
        // its own, started when an animation first needs them, not while the
        // frames are counted: mapping their stacks then holds up the counting
        // threads. They run the choice together with the caller, which leads
        // it: one job each, so that each of its steps wakes them all at once.
        // The caller is one of the team: a thread fewer (a pool of one would
        // run its jobs on the caller).
        std::unique_ptr<OrderedPool<char>> choosing;
        const std::size_t members = threads_ > 1 ? threads_ : 0;
        const auto runTogether = [&](const std::function<void(std::size_t)>& work) {
            if (!choosing)
                choosing = std::make_unique<OrderedPool<char>>(std::max(2u, threads_ - 1), threads_,
                                                               [](char&) {});
            // Members the system gave no thread for are done without.
            const std::size_t started = std::min(members, choosing->Threads() + 1);
            for (std::size_t member = 1; member < started; ++member)
                choosing->Submit([&work, member] {
                    work(member);
                    return char{};
                });
            work(0);
            choosing->Finish();
        };
        OrderedPool<FrameColourCount> pool(
            threads_, FramesAhead(threads_), [&](FrameColourCount& count) {
                const std::size_t animation = cursor.AnimationOfNextFrame();
                if (count.error) Fail(animation, *count.error);
                histogram.Add(count.bins);
                if (framesCounted) framesCounted(++counted);
                if (cursor.Advance()) {
                    const ThreadsTogether together{members, runTogether};
                    fittings_[animation].palette =
                        ChooseQuantizedPalette(histogram, options.maxColours, together);
                    fittings_[animation].dither = options.dither;
                }
            });
        // The threads make the jobs themselves as room comes, none waiting
        // for the caller to hand it the next.
        std::vector<const FrameSource*> frames;
        for (const AnimationSource& animation : animations_)
            for (const FrameSource& frame : animation.frames) frames.push_back(&frame);
        pool.SubmitEach(frames.size(), [&](std::size_t index) {
            return [this, &frame = *frames[index]](std::size_t) {
                return std::optional(CountFrameColours(frame, settings_));
            };
        });
    }

    void Encode() {
        ProjectCursor cursor(animations_, consume_);
        // Frame `index` of the project is frame index - firstFrame[a] of
        // animation a; the jobs are made on the threads that take them.
        std::vector<std::size_t> firstFrame;
        std::size_t frameCount = 0;
        for (const AnimationSource& animation : animations_) {
            firstFrame.push_back(frameCount);
            frameCount += animation.frames.size();
        }
        AnimationTurnsTable turns(animations_);
        FrameWindow window(threads_);
        std::size_t ahead = window.Least();
        OrderedPool<FrameResultSlot> pool(
            threads_, ahead,
            [&](std::shared_ptr<FrameSlot>& slot) {
                if (const std::size_t after = window.After(slot->record.size()); after != ahead)
                    pool.Ahead(ahead = after);
                HandBack(cursor, turns, *slot);
            },
            window.Most());
        threadsStarted_ = pool.Threads();
        pool.SubmitEach(
            frameCount, [&](std::size_t index) -> OrderedPool<FrameResultSlot>::DeferredJob {
                // The last animation to start at or before it (one without frames starts
                // where the next one does).
                const std::size_t a = static_cast<std::size_t>(
                    std::upper_bound(firstFrame.begin(), firstFrame.end(), index) -
                    firstFrame.begin() - 1);
                const std::size_t k = index - firstFrame[a];
                const ColourFitting* fitting = fittings_.empty() ? nullptr : &fittings_[a];
                return
                    [this, &pool, &frame = animations_[a].frames[k], fitting, turns = &turns.Of(a),
                     k](std::size_t ticket) -> std::optional<FrameResultSlot> {
                        auto slot = std::make_shared<FrameSlot>();
                        slot->ticket = ticket;
                        try {
                            slot->result = RunFrameJob(frame, settings_, fitting);
                        } catch (...) {  // the frames after it must not wait for it
                            slot->failure = std::current_exception();
                        }
                        // The frames slotted by this job are filled on free threads,
                        // its own here; one still waiting for its turn is filled by
                        // the job that gives it its slots.
                        bool own = false;
                        for (std::shared_ptr<FrameSlot>& slotted : turns->Arrive(k, slot)) {
                            if (slotted == slot) {
                                own = true;
                                continue;
                            }
                            pool.Post(slotted->ticket, [slotted] {
                                slotted->Fill();
                                return slotted;
                            });
                        }
                        if (!own) return std::nullopt;
                        slot->Fill();
                        return slot;
                    };
            });
        cursor.PassEmpty();
    }

private:
    // In project order, on the calling thread: the frame's record handed on
    // once it is done, and its animation once its last frame is.
    void HandBack(ProjectCursor& cursor, AnimationTurnsTable& turns, FrameSlot& slot) {
        const std::size_t animation = cursor.AnimationOfNextFrame();
        if (cursor.FirstOfItsAnimation()) {
            built_ = BuiltAnimation{};
            messages_.str({});
            findings_.clear();
        }
        if (slot.result.error) Fail(animation, *slot.result.error);
        if (slot.failure) std::rethrow_exception(slot.failure);
        messages_ << slot.result.messages;
        findings_.push_back(slot.result.findings);
        findings_.back().paletteFull = slot.lost;
        if (stream_) {
            stream_(animation, slot.record);
            slot.record = {};
        } else {
            try {
                built_.frames.Add(std::move(slot.record));
            } catch (const std::bad_alloc&) {
                base::Problem problem(base::Problem::Step::kEncode, {},
                                      "not enough memory to hold its frames' runs until its "
                                      "entry is written");
                problem.place = animations_[animation].place;
                Fail(animation, problem);
            }
        }
        if (framesDone_) framesDone_(++done_);
        if (cursor.Advance()) FinishAnimation(animation, turns.Take(animation)->palette());
    }

    void FinishAnimation(std::size_t animation, const Palette& palette) {
        messages_ << AnimationMessages(animations_[animation], findings_, settings_.prefix);
        built_.messages = messages_.str();
        built_.palette = palette;
        consume_(animation, built_);
    }

    // The animation is handed over with its error, reported alone, and nothing after it.
    [[noreturn]] void Fail(std::size_t animation, const base::Problem& error) {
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
    std::ostringstream messages_;
    std::vector<FrameFindings> findings_;  // its frames' so far
    std::size_t done_ = 0;

public:
    // The threads the pool could start beside the caller's.
    std::size_t threadsStarted_ = 0;
};

}  // namespace

std::size_t BuildAnimations(const std::vector<AnimationSource>& animations, unsigned threads,
                            const std::string& prefix, FrameFiles& files,
                            const std::function<void(std::size_t, BuiltAnimation&)>& consume,
                            const std::function<void(std::size_t)>& framesDone,
                            const RecordStream& stream,
                            const std::optional<QuantizeOptions>& quantize,
                            const std::function<void(std::size_t)>& framesCounted) {
    Scheduler scheduler(animations, threads, prefix, files, consume, framesDone, stream);
    try {
        if (quantize) scheduler.CountColours(*quantize, framesCounted);
        scheduler.Encode();
    } catch (const Stopped&) {
    }
    return scheduler.threadsStarted_;
}

std::optional<base::Problem> EntrySizeProblem(const std::string& place,
                                              std::span<const std::int32_t> frameSizes) {
    // The entry's length field counts what follows its header.
    std::int64_t body =
        static_cast<std::int64_t>(uop::kBodyFixedSize) + 4 * std::int64_t(frameSizes.size());
    for (std::int32_t size : frameSizes) body += size;
    if (body <= INT32_MAX) return std::nullopt;
    base::Problem problem(
        base::Problem::Step::kEncode, {},
        "its entry would take " +
            std::to_string(body + static_cast<std::int64_t>(uop::kEntryHeaderSize)) +
            " bytes, more than a patch entry holds (" + std::to_string(INT32_MAX) +
            " bytes after its header); split its frames into several animations");
    problem.place = place;
    return problem;
}

}  // namespace quenfrel::pipeline
