#include "pipeline/BuildPatch.h"

#include <span>
#include <string>
#include <thread>
#include <vector>

#include "patch/GatheringSink.h"
#include "patch/PatchWriter.h"
#include "pipeline/EncodingThreads.h"
#include "pipeline/ParallelBuild.h"

namespace quenfrel::pipeline {

void BuildPatch(base::ByteSink& out, const std::vector<AnimationSource>& animations,
                const BuildSettings& settings, BuildObserver& observer) {
    std::vector<std::size_t> frameCounts;
    for (const AnimationSource& animation : animations)
        frameCounts.push_back(animation.frames.size());
    // The writes go out about 1 MB at a time, each entry's head written back
    // into them before they do, unless the entry is larger than what is held.
    // With threads, they are written behind: handing back the frames never
    // waits for the system.
    const unsigned threads = EncodingThreads(settings.threads, std::thread::hardware_concurrency());
    GatheringSink gathered(
        out, threads > 1 ? GatheringSink::Writes::kBehind : GatheringSink::Writes::kInline);
    PatchWriter writer(gathered, CountEntries(frameCounts));

    // Into a file, each record is written as soon as it and those before it
    // are done, and the entry's head once the palette is known; into a pipe
    // or a device, the whole entry once its animation is done.
    const bool streaming = out.CanWriteBack();
    std::size_t begun = animations.size();  // the animation whose entry is begun
    std::vector<std::int32_t> streamed;     // the sizes of its records so far
    const auto stream = [&](std::size_t index, std::vector<std::uint8_t>& record) {
        if (begun != index) {
            gathered.Hold();  // the entry's head is filled in before it goes out
            writer.BeginEntry(animations[index].frames.size());
            begun = index;
            streamed.clear();
        }
        streamed.push_back(static_cast<std::int32_t>(record.size()));
        writer.WriteRecord(record);
        record = {};
    };
    const auto write = [&](std::size_t index, BuiltAnimation& built) {
        if (!built.messages.empty()) observer.Warnings(built.messages);
        if (built.error) {
            gathered.CheckWritten();  // a failed write of the frames before comes first
            throw base::ProblemError(*built.error);
        }
        // An entry past the format's 32-bit length is named with its size.
        const std::span<const std::int32_t> sizes =
            streaming ? std::span<const std::int32_t>(streamed) : built.frames.RecordSizes();
        if (std::optional<base::Problem> problem = EntrySizeProblem(animations[index].place, sizes))
            throw base::ProblemError(*problem);
        if (animations[index].frames.empty()) {
            // left out of the entry count too
        } else if (streaming) {
            writer.FinishEntry(animations[index].blockNumber, built.palette);
            gathered.Release();
        } else {
            writer.WriteEntry(animations[index].blockNumber, built.palette, built.frames);
        }
        observer.Written(index, built.palette);
    };
    const auto framesDone = [&](std::size_t done) { observer.FramesDone(done); };
    const auto framesCounted = [&](std::size_t done) { observer.FramesCounted(done); };
    const std::size_t started = BuildAnimations(
        animations, threads, settings.prefix, settings.files, write, framesDone,
        streaming ? RecordStream(stream) : RecordStream(), settings.quantize, framesCounted);
    gathered.Flush();
    if (threads > 1 && started < threads) observer.FewerThreads(started, settings.threads);
}

}  // namespace quenfrel::pipeline
