// Builds the entries of a project's animations on a few threads and hands them
// back in project order. Frames are decoded ahead on any thread; each animation
// is encoded on one thread, frame after frame, into its own palette, so the
// bytes are the same for any number of threads. At most `threads` animations
// are in flight (taken up and not yet handed back), and at most a few frames per
// thread wait decoded, so memory follows the largest animation, not the project.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Problem.h"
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
    std::exception_ptr failure;          // any other failure (memory, an entry too large); or null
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
// Returns the number of threads that could be started: fewer than `threads`
// when the system allows no more, 0 when the calling thread did all the work.
std::size_t BuildAnimations(const std::vector<AnimationSource>& animations, unsigned threads,
                            const std::string& prefix, FrameFiles& files,
                            const std::function<void(std::size_t, BuiltAnimation&)>& consume,
                            const std::function<void(std::size_t)>& framesDone = {},
                            const RecordStream& stream = {});

// Why an animation whose frames' records have these sizes can't be a patch
// entry, with its size; its place is `place`. Nothing when it can.
std::optional<base::Problem> EntrySizeProblem(const std::string& place,
                                              std::span<const std::int32_t> frameSizes);

// The number of threads a build uses unless told: the cores, at most 8.
unsigned DefaultBuildThreads();

}  // namespace quenfrel::pipeline
