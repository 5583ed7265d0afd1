// Decoding 200 × 200 pictures in each stored format, per pixel, against the
// plain loop of EncoderBench (reading a pixel and writing one byte); and a
// frame without alpha made ready for the encoder, decoded to colours and each
// row then converted to codes, against decoded straight into the codes.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "model/PixelRows.h"
#include "picture/BmpDecoder.h"
#include "tests/support/BmpFixture.h"

namespace quenfrel::bench {
namespace {

// File() turns a format number from 0 to 7 into a whole BMP held in memory, its pixels made by
// RandomRows() or RleRows(), and each benchmark builds that file once, before its timed loop.
// Decode() times DecodeBmp(); DecodeThenConvert() and DecodeToCodes() both go through
// DecodeBmpWindow() and differ in where the RGB555 codes are made. The format number also picks
// the label, so File()'s cases, both name lists and the registered ranges must agree.
constexpr int kSide = 200;

// Stored bytes of random pixels at `bitCount` bits, rows padded to four bytes.
std::vector<std::uint8_t> RandomRows(int bitCount) {
    // A fixed seed gives the same bytes in every run, so timings from separate runs are of the
    // same picture.
    std::mt19937 rng(17);
    // Bits are rounded up to whole 32-bit words before the bytes are counted: at 1 bit, (200 + 31)
    // / 32 is 7 words, so 28 bytes for 25 bytes of pixels.
    const std::size_t stride = (std::size_t(kSide) * bitCount + 31) / 32 * 4;
    std::vector<std::uint8_t> rows(stride * kSide);
    for (std::uint8_t& byte : rows) byte = static_cast<std::uint8_t>(rng());
    return rows;
}

// RLE8: runs of 1 to 16 pixels of one index, each row ended by its mark.
std::vector<std::uint8_t> RleRows() {
    std::mt19937 rng(19);
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide;) {
            // The last run is cut to what is left of the row: at x = 195 a draw of 12 becomes 5. A
            // run is at least 1, since a count of 0 marks an escape in RLE8.
            const int run = std::min<int>(kSide - x, 1 + static_cast<int>(rng() % 16));
            rows.push_back(static_cast<std::uint8_t>(run));
            rows.push_back(static_cast<std::uint8_t>(rng()));
            x += run;
        }
        rows.push_back(0);
        rows.push_back(0);
    }
    // The pair 0, 1 ends the whole picture, where 0, 0 ends just a row.
    rows.push_back(0);
    rows.push_back(1);
    return rows;
}

std::vector<std::uint8_t> File(int format) {
    test::BmpLayout layout;
    layout.width = kSide;
    layout.height = kSide;
    std::vector<std::uint32_t> palette(256);
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<std::uint32_t>(i * 0x010305);
    switch (format) {
        case 0:
            layout.bitCount = 24;
            break;
        case 1:
            layout.bitCount = 32;
            break;
        case 2:
            layout.bitCount = 16;
            // Compression 3 tells a BMP reader to take the channels from the masks; 16-bit pixels
            // without it, as in case 3, are 5-5-5.
            layout.compression = 3;
            layout.masks = {0xF800, 0x07E0, 0x001F};
            break;
        case 3:
            layout.bitCount = 16;
            break;
        case 4:
            layout.bitCount = 8;
            layout.palette = palette;
            break;
        case 5:
            layout.bitCount = 4;
            // A 4-bit index reaches 15, so 16 entries cover every random value.
            layout.palette.assign(palette.begin(), palette.begin() + 16);
            break;
        case 6:
            layout.bitCount = 1;
            layout.palette = {0xFFFFFF, 0x0000FF};
            break;
        default:
            layout.bitCount = 8;
            layout.compression = 1;
            layout.palette = palette;
            layout.pixels = RleRows();
            // Returns early because the runs are already the pixel data; the random rows below
            // would replace them.
            return test::MakeBmp(layout);
    }
    layout.pixels = RandomRows(layout.bitCount);
    return test::MakeBmp(layout);
}

void Decode(benchmark::State& state) {
    static const char* const names[] = {"24-bit", "32-bit", "16-bit 5-6-5", "16-bit 5-5-5",
                                        "8-bit",  "4-bit",  "1-bit",        "RLE8"};
    const auto format = static_cast<int>(state.range(0));
    state.SetLabel(names[format]);
    const std::vector<std::uint8_t> file = File(format);
    // Tried once outside the timing: after SkipWithError the loop does not run, and the error is
    // reported in place of a speed.
    if (!picture::DecodeBmp(file).ok()) state.SkipWithError("the file is not read");
    for (auto _ : state) {
        picture::DecodeResult result = picture::DecodeBmp(file);
        benchmark::DoNotOptimize(result.image.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

BENCHMARK(Decode)->DenseRange(0, 7);

const char* const kLabels[] = {"24-bit", "32-bit", "16-bit 5-6-5", "16-bit 5-5-5",
                               "8-bit",  "4-bit",  "1-bit",        "RLE8"};

picture::PixelWindow Whole(std::int32_t width, std::int32_t height) {
    return {0, 0, width, height};
}

// The pixels' memory kept from one frame to the next, as a build's threads keep it.
void DecodeThenConvert(benchmark::State& state) {
    const auto format = static_cast<int>(state.range(0));
    state.SetLabel(kLabels[format]);
    const std::vector<std::uint8_t> file = File(format);
    const BandRule rule;
    std::vector<std::uint32_t> storage;
    std::vector<std::uint16_t> codes(kSide);
    std::vector<std::uint64_t> opaque(MaskWords(kSide));
    BandCounts counted;
    for (auto _ : state) {
        MemorySource source(file);
        picture::WindowResult read = picture::DecodeBmpWindow(source, Whole, std::move(storage));
        const std::vector<std::uint32_t>& pixels = read.picture.held.pixels;
        // Row y starts at y * kSide, so row 3 is pixels 600 to 799. Each row overwrites the same
        // codes and mask.
        for (std::size_t y = 0; y < std::size_t(kSide); ++y) {
            const BandCounts inRow = ConvertToRgb555(std::span(pixels).subspan(y * kSide, kSide),
                                                     codes.data(), opaque.data(), rule);
            counted.black += inRow.black;
        }
        benchmark::DoNotOptimize(codes.data());
        // Hands the memory back for the next pass; `pixels` refers into `read`, so this has to
        // come after the last row is converted.
        storage = std::move(read.picture.held.pixels);
    }
    // Using the sum here keeps the compiler from dropping the counting as unused work.
    benchmark::DoNotOptimize(counted);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void DecodeToCodes(benchmark::State& state) {
    const auto format = static_cast<int>(state.range(0));
    state.SetLabel(kLabels[format]);
    const std::vector<std::uint8_t> file = File(format);
    const BandRule rule;
    picture::Rgb555Image storage;
    for (auto _ : state) {
        MemorySource source(file);
        // No colour storage is passed in, just the codes' own, which goes round from pass to pass
        // as the colours' does in DecodeThenConvert().
        picture::WindowResult read =
            picture::DecodeBmpWindow(source, Whole, {}, rule, true, std::move(storage));
        benchmark::DoNotOptimize(read.picture.codes.codes.data());
        storage = std::move(read.picture.codes);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

BENCHMARK(DecodeThenConvert)->DenseRange(0, 7);
BENCHMARK(DecodeToCodes)->DenseRange(0, 7);

}  // namespace
}  // namespace quenfrel::bench
