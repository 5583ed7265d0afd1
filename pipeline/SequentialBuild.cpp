// The build where no thread can be started (the browser): each animation's
// frames read and encoded one after the other on the calling thread, into the
// palette as their turn comes, which gives the bytes of the threaded build.
#include <new>
#include <sstream>

#include "base/Problem.h"
#include "model/PaletteIndex.h"
#include "pipeline/FramePreparation.h"
#include "pipeline/ParallelBuild.h"

namespace quenfrel::pipeline {

namespace {

// Builds the animations in order and stops after the first that fails. BuildAnimation prepares
// each frame against the one palette of its animation, then streams or keeps the record; a failure
// leaves the frame loop as an exception, which goes to KeepFailure. BuildAnimations hands each
// result to consume, a failed one too, before it begins the next.
BuiltAnimation BuildAnimation(const AnimationSource& source, const Preparation& preparation,
                              std::size_t index, const RecordStream& stream,
                              const std::function<void(std::size_t)>& frameDone) {
    BuiltAnimation built;
    std::ostringstream messages;
    try {
        PaletteIndex palette(built.palette);
        std::size_t lost = 0;
        for (const FrameSource& frame : source.frames) {
            PreparedFrame prepared;
            try {
                prepared = PrepareFrameInTurn(frame, preparation, palette);
            } catch (const std::bad_alloc&) {
                // The frame's path is put in here because the outer catch knows only the
                // animation's place.
                throw base::ProblemError(base::Problem(base::Problem::Step::kEncode, frame.path,
                                                       "not enough memory to encode the frame"));
            }
            messages << prepared.messages;
            if (prepared.error) throw base::ProblemError(*prepared.error);
            lost += prepared.lost;
            if (stream) {
                // A streamed record is not kept, so built.frames stays empty when there is a
                // stream.
                stream(index, prepared.record);
            } else {
                built.frames.Add(std::move(prepared.record));
            }
            frameDone(1);
        }
        if (lost) messages << PaletteFullWarning(preparation.prefix, source.place, lost);
    } catch (...) {
        if (KeepFailure(built, source.place)) return built;
    }
    built.messages = messages.str();
    return built;
}

}  // namespace

void BuildAnimations(const std::vector<AnimationSource>& animations, unsigned /*threads*/,
                     const std::string& prefix, FrameFiles& files,
                     const std::function<void(std::size_t, BuiltAnimation&)>& consume,
                     const std::function<void(std::size_t)>& framesDone,
                     const RecordStream& stream) {
    const Preparation preparation{files, prefix};
    std::size_t done = 0;
    const auto frameDone = [&](std::size_t count) {
        // The count runs on across animations: after one of 3 frames, the next one's first frame
        // reports 4.
        done += count;
        if (framesDone) framesDone(done);
    };
    for (std::size_t a = 0; a < animations.size(); ++a) {
        BuiltAnimation built = BuildAnimation(animations[a], preparation, a, stream, frameDone);
        // Read before the call, since consume gets a reference through which it may change or
        // empty the result.
        const bool failed = built.error || built.failure;
        consume(a, built);
        if (failed) return;
    }
}

}  // namespace quenfrel::pipeline
