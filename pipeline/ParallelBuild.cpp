#include "pipeline/ParallelBuild.h"

#include <algorithm>
#include <cstdint>
#include <thread>

#include "patch/PatchFormat.h"
#include "pipeline/Scheduler.h"

namespace quenfrel::pipeline {

std::size_t BuildAnimations(const std::vector<AnimationSource>& animations, unsigned threads,
                            const std::string& prefix, FrameFiles& files,
                            const std::function<void(std::size_t, BuiltAnimation&)>& consume,
                            const std::function<void(std::size_t)>& framesDone,
                            const RecordStream& stream) {
    Scheduler scheduler(animations, threads, prefix, files);
    scheduler.Run(consume, framesDone, stream);
    return scheduler.ThreadsStarted();
}

std::optional<base::Problem> EntrySizeProblem(const std::string& place,
                                              std::span<const std::int32_t> frameSizes) {
    // The entry's length field counts what follows its header.
    std::int64_t body =
        static_cast<std::int64_t>(uop::kBodyFixedSize) + 4 * std::int64_t(frameSizes.size());
    for (std::int32_t size : frameSizes) body += size;
    if (body <= INT32_MAX) return std::nullopt;
    base::Problem problem(
        base::Problem::Step::kEncode, {},
        "its entry would take " +
            std::to_string(body + static_cast<std::int64_t>(uop::kEntryHeaderSize)) +
            " bytes, more than a patch entry holds (" + std::to_string(INT32_MAX) +
            " bytes after its header); split its frames into several animations");
    problem.place = place;
    return problem;
}

unsigned DefaultBuildThreads() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

}  // namespace quenfrel::pipeline
