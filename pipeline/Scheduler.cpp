/*
 * Runs the build on a set of workers that share one mutex, while the calling thread collects the
 * results in project order. WorkOnce picks the work: a posted fill first, then the next animation
 * to encode, then a frame to prepare ahead. An encoder gets its frames through Take, posts fills
 * that write their records into slots, and waits for them in Drain. The lock guards queues, states
 * and slots, and is let go during the heavy work and the callbacks. Run streams finished records
 * or waits for whole animations, and stops the workers however it ends.
 */
#include "pipeline/Scheduler.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>
#include <thread>

#include "model/FrameEncoder.h"
#include "model/ThreadScratch.h"
#include "patch/PatchWriter.h"
#include "pipeline/AnimationEncoding.h"

namespace quenfrel::pipeline {

namespace {

// Used by PrepareNext and Take alike, so the problem reads the same whichever thread ran out of
// memory.
base::Problem OutOfMemory(const FrameSource& frame) {
    return base::Problem(base::Problem::Step::kEncode, frame.path,
                         "not enough memory to encode the frame (at most 1024 x 1024 of its "
                         "pixels are held)");
}

// Frames prepared ahead hold their runs and their colours, three bytes an
// opaque pixel: large frames are prepared ahead only while these stay below
// this, so that few of them wait at once.
constexpr std::size_t kPreparedBytesAtMost = std::size_t{8} << 20;

// Take subtracts what PrepareNext added, so a prepared frame's colours must not change in between.
std::size_t BytesHeld(const PreparedFrame& prepared) {
    return 3 * prepared.colours.pixels.size();
}

}  // namespace

Scheduler::Scheduler(const std::vector<AnimationSource>& animations, unsigned threads,
                     std::string prefix, FrameFiles& files)
    : animations_(animations),
      prefix_(std::move(prefix)),
      preparation_{files, prefix_},
      threads_(std::max(1u, threads)),
      maxInFlight_(threads_),
      preparedLimit_(4 * threads_),
      results_(animations.size()),
      records_(animations.size()) {
    // firstFrame_ gets one entry more than there are animations, so that each one's end is the
    // next one's start: 3, 0 and 2 frames give 0, 3, 3, 5. The frames point into the caller's
    // animations, which must outlive the scheduler.
    for (std::size_t a = 0; a < animations.size(); ++a) {
        firstFrame_.push_back(frames_.size());
        for (std::size_t k = 0; k < animations[a].frames.size(); ++k)
            frames_.push_back(Frame{a, &animations[a].frames[k], Frame::kWaiting, nullptr});
    }
    firstFrame_.push_back(frames_.size());
}

void Scheduler::Run(const std::function<void(std::size_t, BuiltAnimation&)>& consume,
                    const std::function<void(std::size_t)>& framesDone,
                    const RecordStream& stream) {
    streaming_ = static_cast<bool>(stream);
    stream_ = &stream;
    std::vector<std::jthread> workers;
    struct Stopper {
        Scheduler& scheduler;
        ~Stopper() { scheduler.Stop(); }  // before the workers are joined
    } stopper{*this};
    // A thread the system can't start (a limit on processes) leaves the work to
    // those there are; without any, the calling thread does it between results.
    for (std::size_t i = 0; i < threads_; ++i) {
        try {
            workers.emplace_back([this] {
                struct Release {
                    ~Release() { ReleaseThreadScratch(); }
                } release;
                Work();
            });
        } catch (const std::system_error&) {
            break;
        }
    }
    threadsStarted_ = workers.size();

    for (std::size_t a = 0; a < animations_.size(); ++a) {
        std::unique_lock lock(mutex_);
        // Counts the records streamed of animation a alone.
        streamed_ = 0;
        for (;;) {
            if (streaming_) StreamDone(a, lock);
            if (results_[a]) break;
            // Without workers nothing else would ever fill results_[a], so waiting is left for
            // when there is no work.
            if (workers.empty() && WorkOnce(lock)) continue;
            if (resultReady_.wait_for(lock, std::chrono::milliseconds(50)) ==
                    std::cv_status::timeout &&
                framesDone) {
                lock.unlock();
                framesDone(framesDone_);
                lock.lock();
            }
        }
        const std::unique_ptr<BuiltAnimation> built = std::move(results_[a]);
        // Read before consume, which may empty the result.
        const bool failed = built->error || built->failure;
        if (streaming_ && !failed) StreamDone(a, lock);
        records_[a].reset();
        lock.unlock();
        if (framesDone) framesDone(framesDone_);
        consume(a, *built);
        if (failed) return;
        lock.lock();
        // Counted as written only once consume has returned; the workers wake to ask InFlight
        // again.
        written_ = a + 1;
        workAvailable_.notify_all();
    }
}

void Scheduler::StreamDone(std::size_t animation, std::unique_lock<std::mutex>& lock) {
    RecordSlots* records = records_[animation].get();
    if (!records) return;  // not taken up yet
    // Stops at the first gap: with slots 0, 1 and 3 done, 0 and 1 are streamed and 3 waits for 2.
    // The size is read anew each time, as slots may be added while the lock is let go.
    while (streamed_ < records->size() && (*records)[streamed_].done) {
        std::vector<std::uint8_t> bytes = std::move((*records)[streamed_].bytes);
        ++streamed_;
        lock.unlock();
        (*stream_)(animation, bytes);
        lock.lock();
    }
}

RecordSlot& Scheduler::NewRecord(std::size_t animation) {
    std::lock_guard lock(mutex_);
    // The slot is filled in later, while others are added, so RecordSlots must keep its elements
    // in place as it grows.
    return records_[animation]->emplace_back();
}

void Scheduler::RecordDone(RecordSlot& record, std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    // The size is kept apart because the bytes are moved out when streamed or taken.
    record.size = static_cast<std::int32_t>(bytes.size());
    record.bytes = std::move(bytes);
    record.done = true;
    // Without streaming, Run waits for whole animations only.
    if (streaming_) resultReady_.notify_one();
}

// Doesn't look at done, so the animation's fills must have been drained first; the slots stay,
// with their sizes.
std::vector<std::vector<std::uint8_t>> Scheduler::TakeRecords(std::size_t animation) {
    std::lock_guard lock(mutex_);
    std::vector<std::vector<std::uint8_t>> taken;
    for (RecordSlot& record : *records_[animation]) taken.push_back(std::move(record.bytes));
    return taken;
}

void Scheduler::Post(FrameFill fill) {
    std::lock_guard lock(mutex_);
    // Counted before the fill can be run, so that Drain can't see zero too early; fill is moved
    // from on the next line.
    ++fill.of->pending;
    fillQueue_.push_back(std::move(fill));
    workAvailable_.notify_one();
}

// Runs the oldest fill; called with the lock held.
void Scheduler::RunFill(std::unique_lock<std::mutex>& lock) {
    FrameFill fill = std::move(fillQueue_.front());
    fillQueue_.pop_front();
    lock.unlock();
    std::size_t lost = 0;
    std::exception_ptr failure;
    std::vector<std::uint8_t> bytes;
    try {
        FillFrameIndices(*fill.frame, fill.colours, fill.slots);
        if (!fill.lost.empty()) {
            // Counts pixels, not colours: if only colour 2 is lost, pixels 2, 0, 2 add two.
            for (std::uint16_t local : fill.colours.pixels) lost += fill.lost[local] ? 1 : 0;
        }
        bytes = SerializeFrameRecord(*fill.frame);
        fill.frame->runs.reset();
    } catch (...) {
        failure = std::current_exception();
    }
    FrameFills& of = *fill.of;
    RecordSlot& record = *fill.record;
    fill = FrameFill{};  // its memory goes before the lock is taken
    lock.lock();
    if (!failure) {
        record.size = static_cast<std::int32_t>(bytes.size());
        record.bytes = std::move(bytes);
        record.done = true;
        if (streaming_) resultReady_.notify_one();
    }
    of.lost += lost;
    if (failure && !of.failure) of.failure = failure;
    // Lowered after a failure too, or Drain would wait for ever. The failed record stays not done,
    // so streaming halts before it.
    if (--of.pending == 0) fillsDone_.notify_all();
}

void Scheduler::Drain(FrameFills& fills) {
    std::unique_lock lock(mutex_);
    while (fills.pending > 0) {
        // The waiting encoder runs fills itself, perhaps another animation's; if it is the only
        // thread, nobody else would.
        if (!fillQueue_.empty()) {
            RunFill(lock);
        } else {
            fillsDone_.wait(lock);
        }
    }
}

void Scheduler::Stop() {
    // With the lock held, a worker can't miss the wake-up between testing stop_ and starting to
    // wait.
    std::lock_guard lock(mutex_);
    stop_ = true;
    workAvailable_.notify_all();
    frameReady_.notify_all();
}

// Helpers prepare frames ahead, in project order, while few prepared frames
// wait; an encoder takes up its own frames as their turn comes.
bool Scheduler::CanPrepareNext() {
    // Skips frames that encoders took themselves; no frame returns to kWaiting, so the cursor
    // never has to go back.
    while (nextPrepare_ < frames_.size() && frames_[nextPrepare_].state != Frame::kWaiting)
        ++nextPrepare_;
    // The limits are tested before a frame starts, so they can be overshot. Opaque frames of 1024
    // x 1024 count 3 MiB each: with two ready, 6 MiB still lets a third start, and 9 MiB stops the
    // next.
    return nextPrepare_ < frames_.size() && InFlight(frames_[nextPrepare_].animation) &&
           prepared_ < preparedLimit_ && preparedBytes_ < kPreparedBytesAtMost;
}

// Prepares the next frame in project order; called with the lock held.
void Scheduler::PrepareNext(std::unique_lock<std::mutex>& lock) {
    Frame& frame = frames_[nextPrepare_++];
    frame.state = Frame::kPreparing;
    // Counted from the start, while the bytes are added only when the frame is ready and its size
    // known.
    ++prepared_;
    lock.unlock();
    PreparedFrame prepared;
    try {
        prepared = PrepareFrame(*frame.source, preparation_);
    } catch (const std::bad_alloc&) {
        prepared = PreparedFrame{};
        prepared.error = OutOfMemory(*frame.source);
    } catch (...) {  // passed on to the frame's encoder
        prepared = PreparedFrame{};
        prepared.failure = std::current_exception();
    }
    lock.lock();
    preparedBytes_ += BytesHeld(prepared);
    frame.prepared = std::make_unique<PreparedFrame>(std::move(prepared));
    frame.state = Frame::kReady;
    frameReady_.notify_all();
}

void Scheduler::Work() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (!WorkOnce(lock)) workAvailable_.wait(lock);
    }
}

bool Scheduler::WorkOnce(std::unique_lock<std::mutex>& lock) {
    {
        if (!fillQueue_.empty()) {
            RunFill(lock);
        } else if (nextEncode_ < animations_.size() && InFlight(nextEncode_)) {
            const std::size_t animation = nextEncode_++;
            // Must exist before the encoder runs, since NewRecord adds to it.
            records_[animation] = std::make_unique<RecordSlots>();
            // The encoder is given the scheduler, whose Take, NewRecord, Post and Drain lock the
            // mutex themselves.
            lock.unlock();
            BuiltAnimation built = EncodeAnimationInTurn(*this, animation);
            lock.lock();
            results_[animation] = std::make_unique<BuiltAnimation>(std::move(built));
            resultReady_.notify_one();
        } else if (CanPrepareNext()) {
            PrepareNext(lock);
        } else {
            return false;
        }
    }
    return true;
}

PreparedFrame Scheduler::Take(std::size_t which, PaletteIndex& index) {
    std::unique_lock lock(mutex_);
    Frame& frame = frames_[which];
    if (frame.state == Frame::kWaiting) {
        // Nobody has begun this frame, so the encoder prepares it itself; the mark keeps helpers
        // off it, and it never counts as prepared ahead.
        frame.state = Frame::kTaken;
        lock.unlock();
        PreparedFrame prepared;
        try {
            prepared = PrepareFrameInTurn(*frame.source, preparation_, index);
        } catch (const std::bad_alloc&) {
            throw base::ProblemError(OutOfMemory(*frame.source));
        }
        if (prepared.error) throw base::ProblemError(*prepared.error);
        return prepared;
    }
    // Reached only when a helper has the frame in hand or has finished it.
    frameReady_.wait(lock, [&] { return stop_ || frame.state == Frame::kReady; });
    if (stop_) throw base::ProblemError(base::Problem(base::Problem::Step::kEncode, {}, "stopped"));
    frame.state = Frame::kTaken;
    --prepared_;
    preparedBytes_ -= BytesHeld(*frame.prepared);
    // A place among the prepared frames is free again.
    workAvailable_.notify_one();
    const std::unique_ptr<PreparedFrame> prepared = std::move(frame.prepared);
    // What went wrong in a helper is thrown here, on the encoder's thread and in the frame's turn.
    if (prepared->failure) std::rethrow_exception(prepared->failure);
    if (prepared->error) throw base::ProblemError(*prepared->error);
    return std::move(*prepared);
}

}  // namespace quenfrel::pipeline
