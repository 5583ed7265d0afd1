// The threads of a build and what each does next. A worker fills in the indices
// of frames whose colours have their slots, else takes up the next animation
// while fewer than `threads` are in flight (taken up and not yet handed back),
// else decodes a frame ahead while few decoded frames wait. The calling thread
// hands the animations back in project order as they are done.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/FrameColours.h"
#include "model/PaletteIndex.h"
#include "model/Records.h"
#include "pipeline/FrameFiles.h"
#include "pipeline/FramePreparation.h"
#include "pipeline/ParallelBuild.h"
#include "pipeline/Sources.h"

namespace quenfrel::pipeline {

// The fills of one animation: how many are not done, and the pixels they found
// without a slot. Guarded by the scheduler.
struct FrameFills {
    std::size_t pending = 0;
    std::size_t lost = 0;
    std::exception_ptr failure;
};

// A frame's record in the patch, once done. An animation's records stay in
// place as more are added, so that fills on other threads write into them.
struct RecordSlot {
    std::vector<std::uint8_t> bytes;  // let go once streamed
    std::int32_t size = 0;
    bool done = false;  // guarded by the scheduler, as are size and bytes once done
};
using RecordSlots = std::deque<RecordSlot>;

// A frame's runs to fill in from its colours' slots, on any thread.
struct FrameFill {
    FrameInfo* frame;
    FrameColours colours;
    std::vector<std::uint8_t> slots;
    std::vector<bool> lost;  // per colour, when the palette is full
    FrameFills* of;
    RecordSlot* record;  // the frame's record, written here
};

class Scheduler {
public:
    Scheduler(const std::vector<AnimationSource>& animations, unsigned threads, std::string prefix,
              FrameFiles& files);

    void Run(const std::function<void(std::size_t, BuiltAnimation&)>& consume,
             const std::function<void(std::size_t)>& framesDone, const RecordStream& stream);
    // The threads that Run() could start (fewer than asked when the system
    // allows no more; 0 when the calling thread did all the work).
    std::size_t ThreadsStarted() const { return threadsStarted_; }

    // For the encoding of an animation, on its thread.
    const std::vector<AnimationSource>& animations() const { return animations_; }
    const std::string& prefix() const { return prefix_; }
    std::size_t FirstFrame(std::size_t animation) const { return firstFrame_[animation]; }
    // Hands over frame `which` of the project: prepared by a helper, or encoded
    // here whole into the palette that `index` indexes when no helper has taken
    // it up. Throws base::ProblemError for a file that can't be read.
    PreparedFrame Take(std::size_t which, PaletteIndex& index);
    void FrameDone() { ++framesDone_; }
    // The next record of an animation, and its bytes once they are done.
    RecordSlot& NewRecord(std::size_t animation);
    void RecordDone(RecordSlot& record, std::vector<std::uint8_t> bytes);
    // Once an animation's fills are drained, its records' bytes in order, when
    // they are not streamed.
    std::vector<std::vector<std::uint8_t>> TakeRecords(std::size_t animation);
    bool Streaming() const { return streaming_; }
    void Post(FrameFill fill);
    // Waits for an animation's fills, running fills meanwhile.
    void Drain(FrameFills& fills);

private:
    // Kept small: a project of thousands of frames holds one of these per frame.
    struct Frame {
        std::size_t animation;
        const FrameSource* source;
        enum State { kWaiting, kPreparing, kReady, kTaken } state = kWaiting;
        std::unique_ptr<PreparedFrame> prepared;  // while kReady
    };

    void Work();
    // Does one piece of work, if there is one; called with the lock held.
    bool WorkOnce(std::unique_lock<std::mutex>& lock);
    void Stop();
    bool InFlight(std::size_t animation) const { return animation < written_ + maxInFlight_; }
    bool CanPrepareNext();
    void PrepareNext(std::unique_lock<std::mutex>& lock);
    void RunFill(std::unique_lock<std::mutex>& lock);
    // Hands the done records of `animation` that follow those handed already to
    // the stream, in order; called with the lock held, which it lets go meanwhile.
    void StreamDone(std::size_t animation, std::unique_lock<std::mutex>& lock);

    const std::vector<AnimationSource>& animations_;
    const std::string prefix_;
    const Preparation preparation_;
    const std::size_t threads_;
    std::size_t threadsStarted_ = 0;
    const std::size_t maxInFlight_;        // animations taken up and not yet handed back, at most
    const std::size_t preparedLimit_;      // frames prepared ahead at most
    std::vector<Frame> frames_;            // every frame of the project, in order
    std::vector<std::size_t> firstFrame_;  // per animation, its first frame in frames_

    std::mutex mutex_;
    std::condition_variable workAvailable_;  // idle workers wait here
    std::condition_variable frameReady_;     // encoders waiting for a frame
    std::condition_variable resultReady_;    // the consumer
    std::condition_variable fillsDone_;      // encoders waiting for their fills
    std::deque<FrameFill> fillQueue_;
    std::vector<std::unique_ptr<BuiltAnimation>> results_;  // done, not yet handed over
    std::vector<std::unique_ptr<RecordSlots>> records_;     // of the animations in flight
    bool streaming_ = false;                                // set before the workers start
    const RecordStream* stream_ = nullptr;
    std::size_t streamed_ = 0;  // records of the animation being handed back, streamed
    std::size_t written_ = 0;   // animations handed back
    std::size_t nextEncode_ = 0;
    std::atomic<std::size_t> framesDone_ = 0;  // encoded into their palette
    std::size_t nextPrepare_ = 0;              // no frame before it waits to be prepared
    std::size_t prepared_ = 0;                 // frames prepared or being prepared, not yet taken
    std::size_t preparedBytes_ = 0;            // what the prepared frames not yet taken hold
    bool stop_ = false;
};

}  // namespace quenfrel::pipeline
