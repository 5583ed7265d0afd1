/*
 * Runs a build through a Scheduler that lives for one call, and picks the default number of
 * threads.
 */
#include "build/ParallelBuild.h"

#include <algorithm>
#include <thread>

#include "build/Scheduler.h"

namespace quenfrel::build {

void BuildAnimations(const std::vector<AnimationSource>& animations, unsigned threads,
                     const std::string& prefix, FrameFiles& files,
                     const std::function<void(std::size_t, BuiltAnimation&)>& consume,
                     const std::function<void(std::size_t)>& framesDone,
                     const RecordStream& stream) {
    Scheduler(animations, threads, prefix, files).Run(consume, framesDone, stream);
}

unsigned DefaultBuildThreads() {
    // hardware_concurrency may return 0 when the count is unknown, which becomes 1; 16 cores give
    // 8.
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

}  // namespace quenfrel::build
