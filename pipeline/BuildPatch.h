// A build written as a patch: its animations built on a few threads (see
// ParallelBuild.h) and handed to the patch writer in project order, each entry
// written as soon as its animation is done, so that only a few animations are
// held at once.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/ByteSink.h"
#include "model/Quantizer.h"
#include "model/Records.h"
#include "pipeline/FrameFiles.h"
#include "pipeline/ParallelBuild.h"
#include "pipeline/Sources.h"

namespace quenfrel::pipeline {

// What the command around a build hears of it, on the calling thread.
class BuildObserver {
public:
    virtual ~BuildObserver() = default;
    // Now and then, with the number of frames encoded so far.
    virtual void FramesDone(std::size_t done) = 0;
    // The same while --quantize counts the frames' colours, before encoding.
    virtual void FramesCounted(std::size_t done) { static_cast<void>(done); }
    // An animation's warnings, one line each, before the animation is written.
    virtual void Warnings(const std::string& lines) = 0;
    // Animation `index` is written, with the palette its frames filled; or left
    // out of the patch, when it has no frames.
    virtual void Written(std::size_t index, const Palette& palette) = 0;
    // Fewer threads than asked could be started (the system allows no more):
    // the build went on with `started`, or on the calling thread alone.
    virtual void FewerThreads(std::size_t started, std::size_t asked) {
        (void)started, (void)asked;
    }
};

struct BuildSettings {
    unsigned threads =
        1;  // asked for; the build takes no more than its cores hold (EncodingThreads.h)
    std::string prefix;  // starts every warning line
    FrameFiles& files;
    // When set, each animation's colours are fitted into its palette (see
    // ParallelBuild.h).
    std::optional<QuantizeOptions> quantize = std::nullopt;
};

// Writes the patch of `animations` into `out`. Throws base::ProblemError for the first
// frame that can't be read; a failed write passes on as it is.
void BuildPatch(base::ByteSink& out, const std::vector<AnimationSource>& animations,
                const BuildSettings& settings, BuildObserver& observer);

}  // namespace quenfrel::pipeline
