// The writer's share of a build: serializing encoded animations into a patch in
// memory, 20 animations of 10 sprites each (the frames encoded once, up front).
#include <benchmark/benchmark.h>

#include "bench/BenchPictures.h"
#include "model/FrameEncoder.h"
#include "patch/PatchWriter.h"
#include "tests/support/TestProject.h"

namespace quenfrel::bench {
namespace {

class NullReporter : public Reporter {
public:
    void Report(std::string_view) override {}
};

// The pictures are encoded before the timed loop, so the figure covers gathering the records and
// writing them, not the encoding.
void SerializeProject(benchmark::State& state) {
    test::Picture sprite = SpriteOnWhite();
    test::Project project;
    NullReporter reporter;
    test::PictureAccess access;
    for (int a = 0; a < 20; ++a) {
        const std::size_t anim = project.AppendAnimation(a);
        for (int f = 0; f < 10; ++f) {
            FrameInfo& frame = project.AppendFrame(anim, test::FrameOf(sprite));
            EncodeFrame(frame, project.Animation(anim).palette, access, reporter);
        }
    }
    // Taken after the last append and encode, so each pass reads the same 20 finished animations.
    const ProjectView view = project.View();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        // A new sink for each pass makes every patch start empty; the sink's own setup and growth
        // are therefore part of the time.
        base::MemorySink patch;
        PatchWriter writer(patch, static_cast<std::int32_t>(view.size()));
        for (const AnimationView& animation : view) {
            FrameRecords records = FrameRecords::Of(animation.frames);
            writer.WriteEntry(animation.anim->blockNumber, animation.anim->palette, records);
        }
        bytes += static_cast<std::int64_t>(patch.data().size());
        // Nothing else uses the finished bytes, so without this the optimizer could drop work
        // being measured.
        benchmark::DoNotOptimize(patch.data().data());
    }
    // This is the total over all passes, from which the library works out bytes per second.
    state.SetBytesProcessed(bytes);
}

BENCHMARK(SerializeProject);

}  // namespace
}  // namespace quenfrel::bench
