// The animation quantizer beside ImageMagick's: both fit the same 12 frames of
// 24-bit art (a plasma disc on white, over 20000 colours a frame) into 256
// colours, and the mean squared error per opaque pixel (the squared RGB
// distance from the original, over 8-bit components) of each is printed side
// by side. ImageMagick runs once, as `convert FRAMES +append -colours 256`, and
// once without its default dithering. The time measured is the quantizer's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "model/Colour.h"
#include "model/Quantizer.h"
#include "picture/FrameFile.h"
#include "tests/support/FrameFileLoading.h"

namespace quenfrel::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 12;
constexpr int kSide = 200;

// A non-empty `error` means the rest must not be used. An error figure of -1 means that no
// measurement was made, as a real mean of squares can't be negative.
struct Animation {
    std::vector<std::vector<std::uint32_t>> frames;  // the originals, 0x00BBGGRR
    double imageMagick = -1;                         // its error, dithered as by default
    double imageMagickPlain = -1;                    // its error with +dither
    std::string error;
};

// Adds up the three low bytes and ignores the top one. For 0x00030004 against 0 that is 4 x 4 + 3
// x 3 = 25.
double SquaredDistance(std::uint32_t a, std::uint32_t b) {
    double total = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double d = double(a >> shift & 0xFF) - double(b >> shift & 0xFF);
        total += d * d;
    }
    return total;
}

// The error over the opaque pixels of the frames laid side by side.
double MeanSquaredError(const std::vector<std::vector<std::uint32_t>>& originals,
                        const std::vector<std::uint32_t>& appended) {
    double sum = 0;
    std::size_t count = 0;
    for (int f = 0; f < kFrames; ++f) {
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const std::uint32_t before = originals[f][std::size_t(y) * kSide + x];
                // The original decides whether a pixel counts, not the result, so both quantizers
                // are averaged over the same pixels.
                if (IsTransparent(ColourToRgb555(before))) continue;
                // A row of the appended picture spans all 12 frames, 2400 pixels. Pixel x = 5, y =
                // 1 of frame 2 is at 2400 + 400 + 5 = 2805.
                sum += SquaredDistance(before,
                                       appended[std::size_t(y) * kSide * kFrames + f * kSide + x]);
                ++count;
            }
        }
    }
    return count ? sum / double(count) : 0;
}

// Goes through the shell, with the command's output thrown away. True only when it ends with
// status 0, so a missing program counts as a failure too.
bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

Animation MakeAnimation() {
    Animation animation;
    // The process id in the name keeps two runs at the same time out of each other's files.
    const fs::path work =
        fs::temp_directory_path() / ("quenfrel-quantizer-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    std::string frames;
    for (int f = 1; f <= kFrames && animation.error.empty(); ++f) {
        // Appended rather than added: GCC 12 warns falsely on "literal" + string.
        const std::string name = std::string("f").append(std::to_string(f)).append(".png");
        const std::string path = (work / name).string();
        frames += " " + path;
        // Lays plasma over white through a mask: a white circle about (100, 100) that passes
        // through (100, 10), so its radius is 90. The frame number is the seed, which gives each
        // frame its own plasma.
        if (!Run("convert -size 200x200 xc:white \\( -seed " + std::to_string(f) +
                 " -size 200x200 plasma:fractal \\) \\( -size 200x200 xc:black -fill white -draw "
                 "'circle 100,100 100,10' \\) -composite -type TrueColor " +
                 path)) {
            animation.error = "ImageMagick's convert cannot make the frames";
            break;
        }
        picture::DecodeResult decoded = picture::LoadFrameFile(path);
        // After a refused file the loop's condition ends the work, and `error` keeps the pixels
        // pushed below from being used.
        if (!decoded.ok()) animation.error = path + ": " + decoded.problem->reason;
        animation.frames.push_back(std::move(decoded.image.pixels));
    }
    // Leaves `error` as it was when the command, the decoding or the width check fails, so the -1
    // it started with marks the failure. The width must be 2400, or the frames would not lie where
    // MeanSquaredError looks for them.
    const auto quantized = [&](const std::string& options, double& error) {
        const std::string out = (work / "imagemagick.png").string();
        if (!Run("convert" + frames + " +append " + options + " " + out)) return;
        picture::DecodeResult decoded = picture::LoadFrameFile(out);
        if (decoded.ok() && decoded.image.width == kSide * kFrames)
            error = MeanSquaredError(animation.frames, decoded.image.pixels);
    };
    if (animation.error.empty()) {
        quantized("-colors 256", animation.imageMagick);
        quantized("+dither -colors 256", animation.imageMagickPlain);
        if (animation.imageMagick < 0) animation.error = "ImageMagick's convert failed";
    }
    // With an error code `remove_all` doesn't throw, so a folder that can't be removed doesn't
    // cost the measurements.
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return animation;
}

const Animation& TheAnimation() {
    // Made on the first call and kept, so the runs with and without dithering share the same
    // frames and ImageMagick's work is done once.
    static const Animation animation = MakeAnimation();
    return animation;
}

// Lays the frames from left to right as `+append` does, so one error function serves both results.
std::vector<std::uint32_t> Appended(const std::vector<std::vector<std::uint32_t>>& frames) {
    std::vector<std::uint32_t> appended(std::size_t(kSide) * kSide * kFrames);
    for (int f = 0; f < kFrames; ++f)
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                appended[std::size_t(y) * kSide * kFrames + f * kSide + x] =
                    frames[f][std::size_t(y) * kSide + x];
    return appended;
}

void QuantizeAnimation(benchmark::State& state) {
    // Fetched before the timed loop, so making the frames isn't part of the time.
    const Animation& animation = TheAnimation();
    if (!animation.error.empty()) {
        state.SkipWithError(animation.error.c_str());
        return;
    }
    const bool dither = state.range(0) != 0;
    std::vector<std::vector<std::uint32_t>> frames;
    for (auto _ : state) {
        // Every round starts from the originals, since the result is read back from `frames` after
        // the loop. Without the copy, later rounds would be given colours already reduced. The
        // copying is part of the measured time.
        frames = animation.frames;
        std::vector<QuantizerFrame> view;
        for (auto& frame : frames) view.push_back({kSide, kSide, frame});
        benchmark::DoNotOptimize(QuantizeFrames(view, {256, dither}));
    }
    const double ours = MeanSquaredError(animation.frames, Appended(frames));
    // Dithered is compared with dithered and plain with plain.
    const double theirs = dither ? animation.imageMagick : animation.imageMagickPlain;
    state.counters["mse"] = ours;
    state.counters["mse_imagemagick"] = theirs;
    // Below 1 means that this quantizer strays less from the originals than ImageMagick.
    state.counters["ratio"] = ours / theirs;
    std::fprintf(stderr,
                 "quantizer%s: mean squared error %.1f; ImageMagick (convert +append%s -colors "
                 "256) %.1f; ratio %.3f\n",
                 dither ? " --dither" : "", ours, dither ? "" : " +dither", theirs, ours / theirs);
}
// The argument is the dither switch, 0 for off and 1 for on.
BENCHMARK(QuantizeAnimation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace quenfrel::bench
