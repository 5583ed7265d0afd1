// The encoder against the least any encoder must do: read each pixel once and
// write one byte for it. Both read through the same pixel seam; compare their
// items per second (pixels) in one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bench/BenchPictures.h"
#include "model/Colour.h"
#include "model/FrameColours.h"
#include "model/FrameEncoder.h"
#include "model/PixelRows.h"
#include "model/RunHeader.h"
#include "model/RunList.h"
#include "tests/support/ReferenceEncoder.h"

namespace quenfrel::bench {
namespace {

class NullReporter : public Reporter {
public:
    void Report(std::string_view) override {}
};

test::Picture PictureFor(int kind) {
    switch (kind) {
        case 0:
            return SpriteOnWhite();
        case 1:
            return SpriteOnWhite(0x030201);  // near-black background
        default:
            return ManyColours();
    }
}

const char* KindName(int kind) {
    static const char* const names[] = {"sprite_on_white", "sprite_on_near_black",
                                        "over_256_colours"};
    return names[kind];
}

void PlainLoop(benchmark::State& state) {
    test::Picture picture = PictureFor(static_cast<int>(state.range(0)));
    state.SetLabel(KindName(static_cast<int>(state.range(0))));
    std::vector<std::uint8_t> out(picture.pixels.size());
    test::PictureReader reader(picture);
    for (auto _ : state) {
        std::uint8_t* write = out.data();
        for (int y = 0; y < picture.height; ++y) {
            const std::span<const std::uint32_t> row = reader.Row(y);
            for (int x = 0; x < picture.width; ++x)
                *write++ = static_cast<std::uint8_t>(row[static_cast<std::size_t>(x)]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(picture.pixels.size()));
}

// The same loop kept scalar, one pixel a step, as a compiler without
// vectorisation builds it: the least a per-pixel encoder could cost.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-vectorize")))
#endif
void PlainLoopScalar(benchmark::State& state) {
    test::Picture picture = PictureFor(static_cast<int>(state.range(0)));
    state.SetLabel(KindName(static_cast<int>(state.range(0))));
    std::vector<std::uint8_t> out(picture.pixels.size());
    test::PictureReader reader(picture);
    for (auto _ : state) {
        std::uint8_t* write = out.data();
        for (int y = 0; y < picture.height; ++y) {
            const std::span<const std::uint32_t> row = reader.Row(y);
#if defined(__clang__)
#pragma clang loop vectorize(disable)
#endif
            for (int x = 0; x < picture.width; ++x)
                *write++ = static_cast<std::uint8_t>(row[static_cast<std::size_t>(x)]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(picture.pixels.size()));
}

void Encode(benchmark::State& state) {
    test::Picture picture = PictureFor(static_cast<int>(state.range(0)));
    state.SetLabel(KindName(static_cast<int>(state.range(0))));
    FrameInfo frame = test::FrameOf(picture);
    NullReporter reporter;
    for (auto _ : state) {
        Palette palette{};
        test::PictureReader reader(picture);
        EncodeFramePixels(frame, palette, reader, reporter);
        benchmark::DoNotOptimize(frame.runs.Bytes().data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(picture.pixels.size()));
}

// The two steps of a parallel build, on one thread: runs and the frame's own
// colours, then the palette.
void EncodeTwoStep(benchmark::State& state) {
    test::Picture picture = PictureFor(static_cast<int>(state.range(0)));
    state.SetLabel(KindName(static_cast<int>(state.range(0))));
    FrameInfo frame = test::FrameOf(picture);
    NullReporter reporter;
    FrameColours colours;
    for (auto _ : state) {
        Palette palette{};
        test::PictureReader reader(picture);
        EncodeFrameRuns(frame, reader, reporter, colours);
        PaletteIndex index(palette);
        AssignFrameColours(frame, colours, index);
        benchmark::DoNotOptimize(frame.runs.Bytes().data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(picture.pixels.size()));
}

// The reference encoder (two passes, the slots scanned one by one), for scale.
void EncodeWithTheReference(benchmark::State& state) {
    test::Picture picture = PictureFor(static_cast<int>(state.range(0)));
    state.SetLabel(KindName(static_cast<int>(state.range(0))));
    FrameInfo frame = test::FrameOf(picture);
    NullReporter reporter;
    for (auto _ : state) {
        Palette palette{};
        test::PictureReader reader(picture);
        test::ReferenceEncodeFrame(frame, palette, reader, reporter);
        benchmark::DoNotOptimize(frame.runs.Bytes().data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(picture.pixels.size()));
}

// Two costs inside every encoding, for seeing where its time goes: making a
// run list of the frame's run count and lengths (the record's shape, in one
// buffer a frame), and converting every pixel to RGB555.
void RunListOnly(benchmark::State& state) {
    test::Picture picture = PictureFor(static_cast<int>(state.range(0)));
    state.SetLabel(KindName(static_cast<int>(state.range(0))));
    FrameInfo frame = test::FrameOf(picture);
    NullReporter reporter;
    Palette palette{};
    test::PictureReader reader(picture);
    EncodeFramePixels(frame, palette, reader, reporter);
    std::vector<std::uint32_t> headers;
    std::vector<std::uint32_t> lengths;
    frame.runs.ForEach([&](std::uint32_t header, std::span<const std::uint8_t> pixels) {
        headers.push_back(header);
        lengths.push_back(static_cast<std::uint32_t>(pixels.size()));
    });
    const std::vector<std::uint8_t> indices(picture.pixels.size());
    std::size_t opaque = 0;
    for (std::uint32_t length : lengths) opaque += length;
    const std::span<const std::uint8_t> used(indices.data(), opaque);
    for (auto _ : state) {
        RunList list = MakeRunList(headers, lengths, used);
        benchmark::DoNotOptimize(list.Bytes().data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(picture.pixels.size()));
}

// One table load a pixel from codes converted beforehand, into one byte: the
// least a lookup of each pixel's slot adds to the plain loop, whatever finds
// the runs.
void LookupsOnly(benchmark::State& state) {
    test::Picture picture = PictureFor(static_cast<int>(state.range(0)));
    state.SetLabel(KindName(static_cast<int>(state.range(0))));
    std::vector<std::uint16_t> codes(picture.pixels.size());
    std::transform(picture.pixels.begin(), picture.pixels.end(), codes.begin(), ColourToRgb555);
    std::vector<std::uint16_t> table(32768);
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<std::uint16_t>(i * 7 % 257);
    std::vector<std::uint8_t> out(codes.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < codes.size(); ++i)
            out[i] = static_cast<std::uint8_t>(table[codes[i]]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(picture.pixels.size()));
}

void ConvertOnly(benchmark::State& state) {
    test::Picture picture = PictureFor(static_cast<int>(state.range(0)));
    state.SetLabel(KindName(static_cast<int>(state.range(0))));
    std::vector<std::uint16_t> row(static_cast<std::size_t>(picture.width));
    test::PictureReader reader(picture);
    for (auto _ : state) {
        for (int y = 0; y < picture.height; ++y) {
            const std::span<const std::uint32_t> colours = reader.Row(y);
            std::transform(colours.begin(), colours.end(), row.begin(), ColourToRgb555);
            benchmark::DoNotOptimize(row.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(picture.pixels.size()));
}

// The rows' conversion as the encoder makes it (model/PixelRows.h: codes and
// transparency, several pixels a step), beside a copy of the same bytes.
void ConvertRows(benchmark::State& state) {
    test::Picture picture = PictureFor(static_cast<int>(state.range(0)));
    state.SetLabel(KindName(static_cast<int>(state.range(0))));
    std::vector<std::uint16_t> row(static_cast<std::size_t>(picture.width));
    std::vector<std::uint64_t> opaque(MaskWords(static_cast<std::size_t>(picture.width)));
    test::PictureReader reader(picture);
    for (auto _ : state) {
        for (int y = 0; y < picture.height; ++y) {
            ConvertToRgb555(reader.Row(y), row.data(), opaque.data());
            benchmark::DoNotOptimize(row.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(picture.pixels.size()));
}

void CopyRows(benchmark::State& state) {
    test::Picture picture = PictureFor(static_cast<int>(state.range(0)));
    state.SetLabel(KindName(static_cast<int>(state.range(0))));
    std::vector<std::uint32_t> row(static_cast<std::size_t>(picture.width));
    test::PictureReader reader(picture);
    for (auto _ : state) {
        for (int y = 0; y < picture.height; ++y) {
            const std::span<const std::uint32_t> colours = reader.Row(y);
            std::memcpy(row.data(), colours.data(), colours.size_bytes());
            benchmark::DoNotOptimize(row.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(picture.pixels.size()));
}

BENCHMARK(PlainLoop)->DenseRange(0, 2);
BENCHMARK(PlainLoopScalar)->DenseRange(0, 2);
BENCHMARK(Encode)->DenseRange(0, 2);
BENCHMARK(EncodeTwoStep)->DenseRange(0, 2);
BENCHMARK(EncodeWithTheReference)->DenseRange(0, 2);
BENCHMARK(RunListOnly)->DenseRange(0, 2);
BENCHMARK(LookupsOnly)->DenseRange(0, 2);
BENCHMARK(ConvertOnly)->DenseRange(0, 2);
BENCHMARK(ConvertRows)->DenseRange(0, 2);
BENCHMARK(CopyRows)->DenseRange(0, 2);

}  // namespace
}  // namespace quenfrel::bench
