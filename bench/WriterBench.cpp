// The writer's share of a build: serializing encoded animations into a patch in
// memory, 20 animations of 10 sprites each (the frames encoded once, up front).
#include <benchmark/benchmark.h>

#include "bench/BenchPictures.h"
#include "model/FrameEncoder.h"
#include "patch/PatchWriter.h"

namespace quenfrel::bench {
namespace {

class NullReporter : public Reporter {
public:
    void Report(std::string_view) override {}
};

void SerializeProject(benchmark::State& state) {
    test::Picture sprite = SpriteOnWhite();
    Project project;
    NullReporter reporter;
    test::PictureAccess access;
    for (int a = 0; a < 20; ++a) {
        const std::size_t anim = project.AppendAnimation(a);
        for (int f = 0; f < 10; ++f) {
            FrameInfo& frame = project.AppendFrame(anim, test::FrameOf(sprite));
            EncodeFrame(frame, project.Animation(anim).palette, access, reporter);
        }
    }
    const ProjectView view = project.View();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t> header = SerializeFileHeader(CountEntries(view));
        bytes += static_cast<std::int64_t>(header.size());
        for (const AnimationView& animation : view) {
            std::vector<std::uint8_t> entry = SerializeAnimationEntry(animation);
            bytes += static_cast<std::int64_t>(entry.size());
            benchmark::DoNotOptimize(entry.data());
        }
    }
    state.SetBytesProcessed(bytes);
}

BENCHMARK(SerializeProject);

}  // namespace
}  // namespace quenfrel::bench
