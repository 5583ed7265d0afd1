#include "cli/ParallelBuild.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "bmp/BmpDecoder.h"
#include "cli/DecodedFrame.h"
#include "cli/Utf8Path.h"
#include "model/Color.h"
#include "model/FrameEncoder.h"
#include "model/Messages.h"
#include "model/PaletteIndex.h"
#include "model/RunHeader.h"
#include "model/TwoStepEncoding.h"
#include "patch/PatchFormat.h"
#include "patch/PatchWriter.h"

namespace quenfrel::cli {

namespace {

// A frame file that can't be decoded; the message names the file.
class FrameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A frame decoded and encoded as far as it goes without its animation's palette.
struct PreparedFrame {
    FrameInfo frame;
    FrameColours colours;
    std::string messages;
    std::string error;                 // the file can't be read: the other fields are empty
    bool assigned = false;             // encoded into the palette already; `colours` is empty
    std::size_t lost = 0;              // when assigned: pixels whose colour found the palette full
    std::exception_ptr failure;        // preparing failed otherwise (memory)
    std::vector<std::uint8_t> record;  // when assigned: the frame's record in the patch
};

// Pixels of an encoded frame whose colour found no slot: those that took slot
// 0's colour in its place. Nothing is lost while a slot is free.
// `frame` is the frame's window, whose pixels `image` holds.
std::size_t PixelsWithoutSlot(const FrameInfo& frame, const Palette& palette,
                              const bmp::Image& image) {
    if (palette.back() == 0) return 0;
    std::size_t count = 0;
    for (const RunNode* run = frame.runs.get(); run && run->header != kRunListEnd;
         run = run->next.get()) {
        const int y = RunYOffset(run->header) + frame.centerY + frame.height;
        const int x = RunXOffset(run->header) + frame.centerX;
        const std::size_t first = static_cast<std::size_t>(y) * image.width + x;
        for (std::size_t i = 0; i < run->pixels.size(); ++i)
            count += palette[run->pixels[i]] != ColorToRgb555(image.pixels[first + i]) ? 1 : 0;
    }
    return count;
}

// How messages name an animation: by its place in the manifest, or as given.
std::string AnimationLabel(const AnimationArgument& animation) {
    if (!animation.place.empty()) return animation.place;
    return "--anim " + animation.name + ":" + std::to_string(animation.blockNumber);
}

std::string OutOfMemory(const FrameArgument& frame) {
    return frame.path +
           ": not enough memory to encode the frame (at most 1024 x 1024 of its pixels are held)";
}

class Reports : public Reporter {
public:
    Reports(std::string prefix, std::ostringstream& out) : prefix_(std::move(prefix)), out_(out) {}
    void SetFrame(const std::string* path) { path_ = path; }
    void Report(std::string_view message) override {
        out_ << prefix_ << (path_ ? *path_ : std::string()) << ": " << message << '\n';
    }

private:
    std::string prefix_;
    std::ostringstream& out_;
    const std::string* path_ = nullptr;
};

class Build {
public:
    Build(const std::vector<AnimationArgument>& animations, unsigned threads, std::string prefix)
        : animations_(animations),
          prefix_(std::move(prefix)),
          window_(std::max(1u, threads)),
          preparedLimit_(4 * window_),
          results_(animations.size()) {
        for (std::size_t a = 0; a < animations.size(); ++a) {
            firstFrame_.push_back(frames_.size());
            for (std::size_t k = 0; k < animations[a].frames.size(); ++k)
                frames_.push_back(Frame{a, &animations[a].frames[k], Frame::kWaiting, nullptr});
        }
        firstFrame_.push_back(frames_.size());
    }

    void Run(const std::function<void(std::size_t, BuiltAnimation&)>& consume,
             const std::function<void(std::size_t)>& framesDone) {
        std::vector<std::jthread> workers;
        struct Stopper {
            Build& build;
            ~Stopper() { build.Stop(); }  // before the workers are joined
        } stopper{*this};
        for (unsigned i = 0; i < window_; ++i) workers.emplace_back([this] { Work(); });

        for (std::size_t a = 0; a < animations_.size(); ++a) {
            std::unique_lock lock(mutex_);
            while (!resultReady_.wait_for(lock, std::chrono::milliseconds(50),
                                          [&] { return results_[a] != nullptr; })) {
                if (!framesDone) continue;
                lock.unlock();
                framesDone(framesDone_);
                lock.lock();
            }
            const std::unique_ptr<BuiltAnimation> built = std::move(results_[a]);
            lock.unlock();
            if (framesDone) framesDone(framesDone_);
            const bool failed = !built->error.empty() || built->failure;
            consume(a, *built);
            if (failed) return;
            lock.lock();
            written_ = a + 1;
            workAvailable_.notify_all();
        }
    }

private:
    // The fills of one animation: how many are not done, and the pixels they
    // found without a slot. Guarded by the build's mutex.
    struct Fills {
        std::size_t pending = 0;
        std::size_t lost = 0;
        std::exception_ptr failure;
    };
    // A frame's runs to fill in from its colours' slots.
    struct Fill {
        FrameInfo* frame;
        FrameColours colours;
        std::vector<std::uint8_t> slots;
        std::vector<bool> lost;  // per colour, when the palette is full
        Fills* of;
        std::vector<std::uint8_t>* record;  // the frame's record, written here
    };

    void Post(Fill fill) {
        std::lock_guard lock(mutex_);
        ++fill.of->pending;
        fillQueue_.push_back(std::move(fill));
        workAvailable_.notify_one();
    }

    // Runs the oldest fill; called with the lock held.
    void RunFill(std::unique_lock<std::mutex>& lock) {
        Fill fill = std::move(fillQueue_.front());
        fillQueue_.pop_front();
        lock.unlock();
        std::size_t lost = 0;
        std::exception_ptr failure;
        try {
            FillFrameIndices(*fill.frame, fill.colours, fill.slots);
            if (!fill.lost.empty()) {
                for (std::uint16_t local : fill.colours.pixels) lost += fill.lost[local] ? 1 : 0;
            }
            *fill.record = SerializeFrameRecord(*fill.frame);
            fill.frame->runs.reset();
        } catch (...) {
            failure = std::current_exception();
        }
        Fills& of = *fill.of;
        fill = Fill{};  // its memory goes before the lock is taken
        lock.lock();
        of.lost += lost;
        if (failure && !of.failure) of.failure = failure;
        if (--of.pending == 0) fillsDone_.notify_all();
    }

    // Waits for an animation's fills, running fills meanwhile.
    void Drain(Fills& fills) {
        std::unique_lock lock(mutex_);
        while (fills.pending > 0) {
            if (!fillQueue_.empty()) {
                RunFill(lock);
            } else {
                fillsDone_.wait(lock);
            }
        }
    }

    // Kept small: a project of thousands of frames holds one of these per frame.
    struct Frame {
        std::size_t animation;
        const FrameArgument* argument;
        enum State { kWaiting, kPreparing, kReady, kTaken } state = kWaiting;
        std::unique_ptr<PreparedFrame> prepared;  // while kReady
    };

    void Stop() {
        std::lock_guard lock(mutex_);
        stop_ = true;
        workAvailable_.notify_all();
        frameReady_.notify_all();
    }

    bool InWindow(std::size_t animation) const { return animation < written_ + window_; }

    // Helpers prepare frames ahead, in project order, while few prepared frames
    // wait; an encoder takes up its own frames as their turn comes.
    bool CanPrepareNext() {
        while (nextPrepare_ < frames_.size() && frames_[nextPrepare_].state != Frame::kWaiting)
            ++nextPrepare_;
        return nextPrepare_ < frames_.size() && InWindow(frames_[nextPrepare_].animation) &&
               prepared_ < preparedLimit_;
    }

    // Decodes the frame and encodes it, into the palette through `index` when
    // given (the frame's turn has come), else as far as it goes without it. The
    // pixels are then let go.
    PreparedFrame Prepare(const FrameArgument& argument, PaletteIndex* index,
                          const Palette* palette) {
        PreparedFrame prepared;
        DecodedFrame decoded = DecodeFrame(argument, prepared.error);
        if (!prepared.error.empty()) return prepared;
        const bmp::WindowedPicture& picture = decoded.picture;
        FrameInfo& frame = prepared.frame;
        frame = FrameOfPicture(picture.width, picture.height, argument.center);
        // Only the window can reach the patch: it is encoded as a frame of its own
        // with the same center, which gives the frame's runs.
        FrameInfo window = WindowFrame(frame, picture.window);
        window.hBitmap = &decoded;
        std::ostringstream messages;
        Reports reports(prefix_, messages);
        reports.SetFrame(&argument.path);
        DecodedFrameAccess access;
        std::string error;
        if (std::unique_ptr<PixelReader> reader = access.Open(window, error)) {
            if (index) {
                EncodeFramePixels(window, *index, *reader, reports);
                prepared.lost = PixelsWithoutSlot(window, *palette, picture.held);
            } else {
                EncodeFrameRuns(window, *reader, reports, prepared.colours);
            }
            frame.runs = std::move(window.runs);
            if (picture.opaqueOutside > 0) reports.Report(kMsgFrameOutOfReach);
            if (index) {
                prepared.record = SerializeFrameRecord(frame);
                frame.runs.reset();
            }
        } else {  // written as an empty frame, as EncodeFrame does
            reports.Report(error);
            frame.runs = std::make_unique<RunNode>();
        }
        prepared.assigned = index != nullptr;
        prepared.messages = messages.str();
        return prepared;
    }

    // Prepares the next frame in project order; called with the lock held.
    void PrepareNext(std::unique_lock<std::mutex>& lock) {
        Frame& frame = frames_[nextPrepare_++];
        frame.state = Frame::kPreparing;
        ++prepared_;
        lock.unlock();
        PreparedFrame prepared;
        try {
            prepared = Prepare(*frame.argument, nullptr, nullptr);
        } catch (const std::bad_alloc&) {
            prepared = PreparedFrame{};
            prepared.error = OutOfMemory(*frame.argument);
        } catch (...) {  // passed on to the frame's encoder
            prepared = PreparedFrame{};
            prepared.failure = std::current_exception();
        }
        lock.lock();
        frame.prepared = std::make_unique<PreparedFrame>(std::move(prepared));
        frame.state = Frame::kReady;
        frameReady_.notify_all();
    }

    void Work() {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            if (!fillQueue_.empty()) {
                RunFill(lock);
            } else if (nextEncode_ < animations_.size() && InWindow(nextEncode_)) {
                const std::size_t animation = nextEncode_++;
                lock.unlock();
                BuiltAnimation built = Encode(animation);
                lock.lock();
                results_[animation] = std::make_unique<BuiltAnimation>(std::move(built));
                resultReady_.notify_one();
            } else if (CanPrepareNext()) {
                PrepareNext(lock);
            } else {
                workAvailable_.wait(lock);
            }
        }
    }

    // Hands over frame `index`: prepared by a helper, or encoded here whole into
    // the palette that `palette` indexes when no helper has taken it up.
    PreparedFrame Take(std::size_t which, PaletteIndex& index, const Palette& palette) {
        std::unique_lock lock(mutex_);
        Frame& frame = frames_[which];
        if (frame.state == Frame::kWaiting) {
            frame.state = Frame::kTaken;
            lock.unlock();
            PreparedFrame prepared;
            try {
                prepared = Prepare(*frame.argument, &index, &palette);
            } catch (const std::bad_alloc&) {
                throw FrameError(OutOfMemory(*frame.argument));
            }
            if (!prepared.error.empty()) throw FrameError(prepared.error);
            return prepared;
        }
        frameReady_.wait(lock, [&] { return stop_ || frame.state == Frame::kReady; });
        if (stop_) throw FrameError("stopped");
        frame.state = Frame::kTaken;
        --prepared_;
        workAvailable_.notify_one();
        const std::unique_ptr<PreparedFrame> prepared = std::move(frame.prepared);
        if (prepared->failure) std::rethrow_exception(prepared->failure);
        if (!prepared->error.empty()) throw FrameError(prepared->error);
        return std::move(*prepared);
    }

    // Gives each prepared frame, in order, its slots of the animation's palette.
    class Encoding : public FrameEncoding {
    public:
        Encoding(Build& build, std::size_t animation, std::ostringstream& messages)
            : build_(build), next_(build.firstFrame_[animation]), messages_(messages) {}

        void EncodeFrame(FrameInfo& frame, Palette& palette) override {
            if (!index_) index_ = std::make_unique<PaletteIndex>(palette);  // cleared just now
            PreparedFrame prepared = build_.Take(next_++, *index_, palette);
            frame = std::move(prepared.frame);
            messages_ << prepared.messages;
            ++build_.framesDone_;
            std::vector<std::uint8_t>& record = records_.emplace_back();
            if (prepared.assigned) {
                lost_ += prepared.lost;
                record = std::move(prepared.record);
                return;
            }
            // The colours go into the palette here, in order; the indices are
            // filled in on any thread, while the next frames are taken up.
            Fill fill{&frame, std::move(prepared.colours), {}, {}, &fills_, &record};
            fill.slots = AddFrameColours(fill.colours, *index_);
            if (palette.back() != 0) {  // full: some colours may have found no slot
                fill.lost.resize(fill.slots.size());
                for (std::size_t i = 0; i < fill.slots.size(); ++i)
                    fill.lost[i] = palette[fill.slots[i]] != fill.colours.colours[i];
            }
            build_.Post(std::move(fill));
        }

        // Waits until every frame's indices are filled in; then the pixels that
        // found the palette full and took slot 0's colour.
        std::size_t Finish() {
            build_.Drain(fills_);
            if (fills_.failure) std::rethrow_exception(fills_.failure);
            return lost_ + fills_.lost;
        }
        // The frames' records, in order, once Finish() returned.
        std::deque<std::vector<std::uint8_t>>& Records() { return records_; }
        // The fills refer to the frames and to this object.
        ~Encoding() { build_.Drain(fills_); }
        Encoding(const Encoding&) = delete;
        Encoding& operator=(const Encoding&) = delete;

    private:
        Build& build_;
        std::size_t next_;
        std::ostringstream& messages_;
        std::unique_ptr<PaletteIndex> index_;
        std::size_t lost_ = 0;
        Fills fills_;
        std::deque<std::vector<std::uint8_t>> records_;  // stay in place as more are added
    };

    BuiltAnimation Encode(std::size_t animation) {
        const AnimationArgument& argument = animations_[animation];
        BuiltAnimation built;
        std::ostringstream messages;
        AnimInfo info;
        info.blockNumber = argument.blockNumber;
        std::vector<FrameInfo> frames(argument.frames.size());
        AnimationView view{&info, {}};
        for (FrameInfo& frame : frames) view.frames.push_back(&frame);
        try {
            Encoding encoding(*this, animation, messages);
            EncodeAnimation(view, encoding);
            if (const std::size_t lost = encoding.Finish()) {
                messages << prefix_ << AnimationLabel(argument)
                         << ": more colours than the palette's 256; " << lost
                         << (lost == 1 ? " pixel was" : " pixels were")
                         << " written with the palette's first colour\n";
            }
            if (!frames.empty()) {
                std::vector<std::int32_t> sizes;
                for (const auto& record : encoding.Records())
                    sizes.push_back(static_cast<std::int32_t>(record.size()));
                if (std::string problem = EntrySizeProblem(AnimationLabel(argument), sizes);
                    !problem.empty()) {
                    built.error = std::move(problem);
                    return built;
                }
                built.entry.push_back(SerializeEntryHead(view, sizes));
                for (auto& record : encoding.Records()) built.entry.push_back(std::move(record));
            }
        } catch (const FrameError& error) {
            built.error = error.what();  // reported alone, as when the file is read first
            return built;
        } catch (const std::bad_alloc&) {
            built.error = AnimationLabel(argument) +
                          ": not enough memory to hold its frames' runs until the entry is "
                          "written";
            return built;
        } catch (...) {
            built.failure = std::current_exception();
        }
        built.palette = info.palette;
        built.messages = messages.str();
        return built;
    }

    const std::vector<AnimationArgument>& animations_;
    const std::string prefix_;
    const std::size_t window_;             // animations in flight at most
    const std::size_t preparedLimit_;      // frames prepared ahead at most
    std::vector<Frame> frames_;            // every frame of the project, in order
    std::vector<std::size_t> firstFrame_;  // per animation, its first frame in frames_

    std::mutex mutex_;
    std::condition_variable workAvailable_;  // idle workers wait here
    std::condition_variable frameReady_;     // encoders waiting for a frame
    std::condition_variable resultReady_;    // the consumer
    std::condition_variable fillsDone_;      // encoders waiting for their fills
    std::deque<Fill> fillQueue_;
    std::vector<std::unique_ptr<BuiltAnimation>> results_;  // done, not yet handed over
    std::size_t written_ = 0;                               // animations handed back
    std::size_t nextEncode_ = 0;
    std::atomic<std::size_t> framesDone_ = 0;  // encoded into their palette
    std::size_t nextPrepare_ = 0;              // no frame before it waits to be prepared
    std::size_t prepared_ = 0;                 // frames prepared or being prepared, not yet taken
    bool stop_ = false;
};

}  // namespace

void BuildAnimations(const std::vector<AnimationArgument>& animations, unsigned threads,
                     const std::string& prefix,
                     const std::function<void(std::size_t, BuiltAnimation&)>& consume,
                     const std::function<void(std::size_t)>& framesDone) {
    Build(animations, threads, prefix).Run(consume, framesDone);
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

unsigned DefaultBuildThreads() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

}  // namespace quenfrel::cli
