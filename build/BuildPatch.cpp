/*
 * Builds a whole patch: the entry count goes to the PatchWriter first, then BuildAnimations calls
 * back with each built animation to be written or to have its error thrown.
 */
#include "build/BuildPatch.h"

#include <exception>

#include "patch/PatchWriter.h"

namespace quenfrel::build {

void BuildPatch(ByteSink& out, const std::vector<AnimationSource>& animations,
                const BuildSettings& settings, BuildObserver& observer) {
    std::vector<std::size_t> frameCounts;
    for (const AnimationSource& animation : animations)
        frameCounts.push_back(animation.frames.size());
    PatchWriter writer(out, CountEntries(frameCounts));

    const auto write = [&](std::size_t index, BuiltAnimation& built) {
        // Warnings go out before the throws below, so they are told even for an animation that
        // fails.
        if (!built.messages.empty()) observer.Warnings(built.messages);
        if (built.failure) std::rethrow_exception(built.failure);
        if (!built.error.empty()) throw FrameError(built.error);
        if (!animations[index].frames.empty())  // left out of the entry count too
            writer.WriteEntry(animations[index].blockNumber, built.palette, built.frames);
        // Reported for an animation without frames as well, though no entry was written for it.
        observer.Written(index, built.palette);
    };
    const auto framesDone = [&](std::size_t done) { observer.FramesDone(done); };
    BuildAnimations(animations, settings.threads, settings.prefix, settings.files, write,
                    framesDone);
}

}  // namespace quenfrel::build
