// What the two timing programs share: the frame set decoded by the core, a
// pixel reader over a decoded frame, and a clock that times whole passes over
// the set. They run without Google Benchmark, which has no Windows build here.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include "model/PixelReader.h"
#include "model/Reporter.h"
#include "picture/BmpDecoder.h"
#include "tests/support/FrameFileLoading.h"

namespace quenfrel::bench {

class NullReporter : public Reporter {
public:
    void Report(std::string_view) override {}
};

class ImageReader : public PixelReader {
public:
    explicit ImageReader(const picture::Image& image) : image_(image) {}
    std::span<const std::uint32_t> Row(int y) override {
        const auto width = static_cast<std::size_t>(image_.width);
        return std::span(image_.pixels).subspan(static_cast<std::size_t>(y) * width, width);
    }

private:
    const picture::Image& image_;
};

// Decodes every file; false, after saying which file and why, when one is refused.
inline bool DecodeAll(std::span<char* const> paths, std::vector<picture::Image>& images) {
    for (const char* path : paths) {
        picture::DecodeResult decoded = picture::LoadBmpFile(path);
        if (!decoded.ok()) {
            std::fprintf(stderr, "%s: %s\n", path, decoded.problem->reason.c_str());
            return false;
        }
        images.push_back(std::move(decoded.image));
    }
    return true;
}

inline std::int64_t PixelCount(const std::vector<picture::Image>& images) {
    std::int64_t pixels = 0;
    for (const picture::Image& image : images)
        pixels += static_cast<std::int64_t>(image.width) * image.height;
    return pixels;
}

// The median over `passes` timed passes (after one untimed), in ns a pixel:
// the median, because other work on the machine slows single passes.
template <class Pass>
double MedianNsPerPixel(int passes, std::int64_t pixels, Pass pass) {
    pass();
    std::vector<double> perPixel;
    for (int i = 0; i < passes; ++i) {
        const auto start = std::chrono::steady_clock::now();
        pass();
        const std::chrono::duration<double, std::nano> took =
            std::chrono::steady_clock::now() - start;
        perPixel.push_back(took.count() / static_cast<double>(pixels));
    }
    std::sort(perPixel.begin(), perPixel.end());
    return perPixel[perPixel.size() / 2];
}

// One figure a line: its name, then ns a pixel (bench/compare.sh reads these).
inline void PrintFigure(const char* name, double nsPerPixel) {
    std::printf("%-34s %9.3f ns/pixel\n", name, nsPerPixel);
}

}  // namespace quenfrel::bench
