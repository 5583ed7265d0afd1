#include "pipeline/AnimationEncoding.h"

#include <memory>
#include <new>
#include <sstream>
#include <vector>

#include "model/FrameColours.h"
#include "model/FrameEncoder.h"
#include "model/PaletteIndex.h"
#include "patch/PatchWriter.h"
#include "pipeline/Scheduler.h"

namespace quenfrel::pipeline {

namespace {

// Gives each prepared frame, in order, its slots of the animation's palette.
class Encoding {
public:
    Encoding(Scheduler& scheduler, std::size_t animation, std::ostringstream& messages)
        : scheduler_(scheduler),
          animation_(animation),
          next_(scheduler.FirstFrame(animation)),
          messages_(messages) {}

    void EncodeFrame(FrameInfo& frame, Palette& palette) {
        if (!index_) index_ = std::make_unique<PaletteIndex>(palette);  // cleared just now
        PreparedFrame prepared = scheduler_.Take(next_++, *index_);
        frame = std::move(prepared.frame);
        messages_ << prepared.messages;
        scheduler_.FrameDone();
        RecordSlot& record = scheduler_.NewRecord(animation_);
        if (prepared.assigned) {
            lost_ += prepared.lost;
            scheduler_.RecordDone(record, std::move(prepared.record));
            return;
        }
        // The colours go into the palette here, in order; the indices are
        // filled in on any thread, while the next frames are taken up.
        FrameFill fill{&frame, std::move(prepared.colours), {}, {}, &fills_, &record};
        fill.slots = AddFrameColours(fill.colours, *index_);
        if (palette.back() != 0) {  // full: some colours may have found no slot
            fill.lost.resize(fill.slots.size());
            for (std::size_t i = 0; i < fill.slots.size(); ++i)
                fill.lost[i] = palette[fill.slots[i]] != fill.colours.colours[i];
        }
        scheduler_.Post(std::move(fill));
    }

    // Waits until every frame's indices are filled in; then the pixels that
    // found the palette full and took slot 0's colour.
    std::size_t Finish() {
        scheduler_.Drain(fills_);
        if (fills_.failure) std::rethrow_exception(fills_.failure);
        return lost_ + fills_.lost;
    }
    // The fills refer to the frames and to this object.
    ~Encoding() { scheduler_.Drain(fills_); }
    Encoding(const Encoding&) = delete;
    Encoding& operator=(const Encoding&) = delete;

private:
    Scheduler& scheduler_;
    std::size_t animation_;
    std::size_t next_;
    std::ostringstream& messages_;
    std::unique_ptr<PaletteIndex> index_;
    std::size_t lost_ = 0;
    FrameFills fills_;
};

}  // namespace

BuiltAnimation EncodeAnimationInTurn(Scheduler& scheduler, std::size_t animation) {
    const AnimationSource& source = scheduler.animations()[animation];
    const std::string& prefix = scheduler.prefix();
    BuiltAnimation built;
    std::ostringstream messages;
    Palette palette{};
    std::vector<FrameInfo> frames(source.frames.size());
    try {
        Encoding encoding(scheduler, animation, messages);
        for (FrameInfo& frame : frames) encoding.EncodeFrame(frame, palette);
        if (const std::size_t lost = encoding.Finish()) {
            messages << prefix << source.place << ": more colours than the palette's 256; " << lost
                     << (lost == 1 ? " pixel was" : " pixels were")
                     << " written with the palette's first colour (--quantize fits the colours "
                        "into the palette)\n";
        }
        if (!scheduler.Streaming()) {  // else they went to the stream as they were done
            for (auto& record : scheduler.TakeRecords(animation))
                built.frames.Add(std::move(record));
        }
    } catch (const base::ProblemError& error) {
        built.error = error.problem();  // reported alone, as when the file is read first
        return built;
    } catch (const std::bad_alloc&) {
        built.error =
            base::Problem(base::Problem::Step::kEncode, {},
                          "not enough memory to hold its frames' runs until its entry is written");
        built.error->place = source.place;
        return built;
    } catch (...) {
        built.failure = std::current_exception();
    }
    built.palette = palette;
    built.messages = messages.str();
    return built;
}

}  // namespace quenfrel::pipeline
