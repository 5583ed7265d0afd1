// The portable core's encoding of a frame set, natively: each ".bmp" decoded
// once, then every frame encoded from its pixels with a palette of its own,
// pass after pass. bench/compare.sh sets this beside the window's encoding of
// the same files under Wine.
//
//   quenfrel_core_encode_time FILE.bmp...
#include <cstdio>
#include <span>

#include "bench/FrameSetTiming.h"
#include "model/FrameEncoder.h"

using namespace quenfrel;

int main(int argc, char** argv) {
    std::vector<picture::Image> images;
    if (argc < 2) {
        std::fprintf(stderr, "usage: quenfrel_core_encode_time FILE.bmp...\n");
        return 2;
    }
    if (!bench::DecodeAll(std::span(argv + 1, static_cast<std::size_t>(argc - 1)), images))
        return 1;
    std::vector<FrameInfo> frames(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        frames[i].width = static_cast<std::int16_t>(images[i].width);
        frames[i].height = static_cast<std::int16_t>(images[i].height);
        SetDefaultCenter(frames[i]);
    }
    bench::NullReporter reporter;
    const double core = bench::MedianNsPerPixel(15, bench::PixelCount(images), [&] {
        for (std::size_t i = 0; i < images.size(); ++i) {
            Palette palette{};
            bench::ImageReader reader(images[i]);
            EncodeFramePixels(frames[i], palette, reader, reporter);
        }
    });
    std::printf("%zu frames, %lld pixels\n", images.size(),
                static_cast<long long>(bench::PixelCount(images)));
    bench::PrintFigure("core EncodeFramePixels", core);
    return 0;
}
