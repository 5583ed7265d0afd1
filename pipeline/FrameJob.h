// A frame's job in a build, on any thread: its file read, its picture decoded
// (only the part that a run header can place), its center set, and its pixels
// turned into runs and the frame's own colours. The colours get their slots of
// the animation's palette afterwards, frame after frame in the animation's
// order (see ParallelBuild.h). The pixels are let go before it returns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Problem.h"
#include "model/FrameColours.h"
#include "model/Quantizer.h"
#include "model/Records.h"
#include "pipeline/AnimationFindings.h"
#include "pipeline/FrameFiles.h"
#include "pipeline/Sources.h"

namespace quenfrel::pipeline {

// What a frame's job found. A plain struct: each new finding is a field.
struct FrameResult {
    FrameInfo frame;         // its size, center and runs, the runs' indices not yet filled in
    FrameColours colours;    // its own colours, and each opaque pixel's place among them
    std::string messages;    // its warnings, one line each
    FrameFindings findings;  // told for its whole animation (AnimationFindings.h)
    std::optional<base::Problem> error;  // the file can't be read or encoded; the rest is empty
};

// How the frames of a build are read and told of.
struct FrameJobSettings {
    FrameFiles& files;
    const std::string& prefix;  // starts each message line, before the frame's path
};

// The colours that an animation's pictures are fitted into before their runs
// are found (--quantize); none when they fit the palette as they are.
struct ColourFitting {
    std::vector<std::uint16_t> palette;
    bool dither = false;
};

FrameResult RunFrameJob(const FrameSource& source, const FrameJobSettings& settings,
                        const ColourFitting* fitting = nullptr);

// The opaque colours of a frame's picture, where they can reach the patch,
// for an animation's histogram (--quantize). `error` as in FrameResult.
struct FrameColourCount {
    std::vector<ColourHistogram::Bin> bins;
    std::optional<base::Problem> error;
};
FrameColourCount CountFrameColours(const FrameSource& source, const FrameJobSettings& settings);

}  // namespace quenfrel::pipeline
