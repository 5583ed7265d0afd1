// Builds the entries of a project's animations on a few threads and hands them
// back in project order. Each frame's job (FrameJob.h) runs on any thread, a
// few frames ahead; the results come back in project order, and there each
// frame's colours get their slots of its animation's palette, frame after
// frame, so the bytes are the same for any number of threads. Only the frames
// ahead are held, so memory follows the largest frame, not the project.
// With --quantize, a pass over the pictures comes first: each animation's
// colours are counted frame by frame and its palette chosen from their
// histogram; the pictures are fitted into it as their frames are encoded.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Problem.h"
#include "model/Quantizer.h"
#include "model/Records.h"
#include "patch/PatchWriter.h"
#include "pipeline/FrameFiles.h"
#include "pipeline/Sources.h"

namespace quenfrel::pipeline {

struct BuiltAnimation {
    FrameRecords frames;   // the frames' records, in order, for the patch writer
    Palette palette{};     // as the frames filled it
    std::string messages;  // the encoder's reports, one line each, as they go to stderr
    std::optional<base::Problem> error;  // the first frame that can't be read or encoded
};

// Takes a frame's record, on the calling thread: its animation, its bytes.
using RecordStream = std::function<void(std::size_t, std::vector<std::uint8_t>&)>;

// The frames' files are read through `files`. The messages' lines start with
// `prefix`. `consume` runs on the calling thread, once per animation in project
// order; when it throws, the build stops and the exception passes on. The first
// animation with an error is handed over and none after it.
// `framesDone`, when given, also runs on the calling thread, now and then while
// it waits, with the number of frames encoded so far.
// `stream`, when given, takes every frame's record on the calling thread, in
// project order, as soon as it and those before it are done, so that a long
// animation's records need not wait in memory for its palette; `frames` then
// holds none, and `consume` follows the animation's last record.
// `quantize`, when given, fits each animation's colours into its palette;
// `framesCounted` then runs like `framesDone` while the colours are counted.
// Returns the threads that could be started beside the caller's: fewer than
// `threads` when the system allows no more (the work goes on with those).
std::size_t BuildAnimations(const std::vector<AnimationSource>& animations, unsigned threads,
                            const std::string& prefix, FrameFiles& files,
                            const std::function<void(std::size_t, BuiltAnimation&)>& consume,
                            const std::function<void(std::size_t)>& framesDone = {},
                            const RecordStream& stream = {},
                            const std::optional<QuantizeOptions>& quantize = std::nullopt,
                            const std::function<void(std::size_t)>& framesCounted = {});

// Why an animation whose frames' records have these sizes can't be a patch
// entry, with its size; its place is `place`. Nothing when it can.
std::optional<base::Problem> EntrySizeProblem(const std::string& place,
                                              std::span<const std::int32_t> frameSizes);

}  // namespace quenfrel::pipeline
