// The shared palette of an animation whose frames hold more colours than fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/Colour.h"
#include "model/Quantizer.h"

namespace quenfrel {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

struct Frames {
    int width = 0, height = 0;
    std::vector<std::vector<std::uint32_t>> pixels;

    std::vector<QuantizerFrame> View() {
        std::vector<QuantizerFrame> view;
        for (auto& frame : pixels) view.push_back({width, height, frame});
        return view;
    }
};

int SquaredDistance(std::uint32_t a, std::uint32_t b) {
    int total = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
        total += d * d;
    }
    return total;
}

std::uint32_t Widened(std::uint16_t rgb555) {
    return std::uint32_t{Widen5(rgb555 >> 10 & 0x1F)} |
           std::uint32_t{Widen5(rgb555 >> 5 & 0x1F)} << 8 |
           std::uint32_t{Widen5(rgb555 & 0x1F)} << 16;
}

// Three frames of 300 colours in all, spread over the colour cube, on a white
// background, each colour on a few pixels.
Frames ThreeHundredColours() {
    Frames frames{40, 30, {}};
    for (int f = 0; f < 3; ++f) {
        std::vector<std::uint32_t>& pixels = frames.pixels.emplace_back(40 * 30, kWhite);
        for (int i = 0; i < 100; ++i) {
            const std::uint32_t n = static_cast<std::uint32_t>(f * 100 + i);
            const std::uint32_t colour = ((n * 2654435761u >> 8) & 0xF0F0F0) | 0x080808;
            for (int k = 0; k < 3; ++k)
                pixels[static_cast<std::size_t>(i * 11 + k) % pixels.size()] = colour;
        }
    }
    return frames;
}

TEST(Quantizer, KeepsEveryPixelAtItsNearestPaletteColour) {
    Frames frames = ThreeHundredColours();
    const Frames original = frames;
    std::set<std::uint32_t> colours;
    for (const auto& frame : original.pixels)
        for (std::uint32_t c : frame) colours.insert(c);
    ASSERT_EQ(colours.size(), 301u);  // and white

    std::vector<QuantizerFrame> view = frames.View();
    const QuantizeResult result = QuantizeFrames(view);
    ASSERT_TRUE(result.changed);
    ASSERT_LE(result.palette.size(), 256u);
    EXPECT_GE(result.palette.size(), 250u);  // the palette's room is used
    for (std::uint16_t c : result.palette) EXPECT_FALSE(IsTransparent(c)) << std::hex << c;

    std::set<std::uint16_t> used;
    double squared = 0;
    int opaque = 0;
    for (std::size_t f = 0; f < frames.pixels.size(); ++f) {
        for (std::size_t i = 0; i < frames.pixels[f].size(); ++i) {
            const std::uint32_t before = original.pixels[f][i], after = frames.pixels[f][i];
            if (before == kWhite) {
                EXPECT_EQ(after, kWhite);
                continue;
            }
            used.insert(ColourToRgb555(after));
            int nearest = INT32_MAX;
            for (std::uint16_t c : result.palette)
                nearest = std::min(nearest, SquaredDistance(before, Widened(c)));
            ASSERT_EQ(SquaredDistance(before, after), nearest) << "frame " << f << " pixel " << i;
            squared += SquaredDistance(before, after);
            ++opaque;
        }
    }
    EXPECT_LE(used.size(), 256u);
    for (std::uint16_t c : used)
        EXPECT_NE(std::find(result.palette.begin(), result.palette.end(), c), result.palette.end());
    // 44 colours too many: most keep their place, the rest share a near one.
    EXPECT_LT(squared / opaque, 60.0);

    Frames again = original;
    std::vector<QuantizerFrame> againView = again.View();
    EXPECT_EQ(QuantizeFrames(againView).palette, result.palette);
    EXPECT_EQ(again.pixels, frames.pixels);
}

// Eight frames of a smooth gradient with noise: 11,687 RGB555 values, so
// that the large boxes and the refinement's parts are shared out.
Frames GradientWithNoise() {
    Frames frames{96, 80, {}};
    std::uint32_t seed = 7;
    for (int f = 0; f < 8; ++f) {
        std::vector<std::uint32_t>& pixels = frames.pixels.emplace_back();
        for (int y = 0; y < frames.height; ++y) {
            for (int x = 0; x < frames.width; ++x) {
                seed = seed * 1103515245u + 12345u;
                const std::uint32_t noise = seed >> 16 & 0x1F;
                const std::uint32_t r = (x * 255 / 95 + noise) & 0xFF;
                const std::uint32_t g = (y * 3 + f * 29 + (noise >> 1)) & 0xFF;
                const std::uint32_t b = ((x + y) * 2 + f * 13 + (noise >> 2)) & 0xFF;
                pixels.push_back(r | g << 8 | b << 16);
            }
        }
    }
    return frames;
}

std::uint64_t Fnv(std::uint64_t hash, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        hash = (hash ^ (value >> shift & 0xFF)) * 0x100000001B3;
    return hash;
}

// Runs the members on threads of their own, all at once.
ThreadsTogether OnThreads(std::size_t members) {
    return {members, [members](const std::function<void(std::size_t)>& work) {
                std::vector<std::thread> threads;
                for (std::size_t member = 0; member < members; ++member)
                    threads.emplace_back([&work, member] { work(member); });
                for (std::thread& thread : threads) thread.join();
            }};
}
const ThreadsTogether kOnThreads = OnThreads(3);

// The palette and the pixels of a known many-coloured set stay those it has
// always had, whether the work is shared out or not: a change of rounding
// anywhere in the choice shows here.
TEST(Quantizer, KeepsThePaletteAndPixelsOfAKnownSet) {
    struct Case {
        bool dither;
        bool threads;
        std::uint64_t palette, pixels;
    };
    const Case cases[] = {
        {false, false, 0x918AB3F7F0726C12, 0xA2585AA69D2768E5},
        {false, true, 0x918AB3F7F0726C12, 0xA2585AA69D2768E5},
        {true, false, 0x918AB3F7F0726C12, 0x7D49432A08F34C10},
        {true, true, 0x918AB3F7F0726C12, 0x7D49432A08F34C10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dither ? "dithered" : "mapped") +
                     (c.threads ? ", threads" : ""));
        Frames frames = GradientWithNoise();
        ColourHistogram histogram;
        for (const auto& frame : frames.pixels) histogram.Add(frame);
        const std::vector<std::uint16_t> palette =
            ChooseQuantizedPalette(histogram, 256, c.threads ? kOnThreads : ThreadsTogether());
        std::uint64_t paletteHash = 0xCBF29CE484222325, pixelHash = 0xCBF29CE484222325;
        for (std::uint16_t colour : palette) paletteHash = Fnv(paletteHash, colour);
        for (auto& frame : frames.pixels) {
            QuantizerFrame view{frames.width, frames.height, frame};
            FitFrameColours(view, palette, c.dither);
            for (std::uint32_t pixel : frame) pixelHash = Fnv(pixelHash, pixel);
        }
        EXPECT_EQ(palette.size(), 256u);
        EXPECT_EQ(paletteHash, c.palette);
        EXPECT_EQ(pixelHash, c.pixels);
    }
}

// However many threads share the choice and however few colours are allowed
// (the cut splitting boxes ahead of their turn, or stopping early), the
// palette is the one chosen on one thread.
TEST(Quantizer, ChoosesThePaletteOfOneThreadOnAnyTeam) {
    const Frames frames = GradientWithNoise();
    const auto choose = [&](std::size_t allowed, const ThreadsTogether& together) {
        ColourHistogram histogram;
        for (const auto& frame : frames.pixels) histogram.Add(frame);
        return ChooseQuantizedPalette(histogram, allowed, together);
    };
    for (const std::size_t allowed : {1u, 2u, 7u, 64u, 256u}) {
        const std::vector<std::uint16_t> alone = choose(allowed, {});
        EXPECT_EQ(alone.size(), allowed);
        for (const std::size_t members : {2u, 8u}) {
            SCOPED_TRACE(std::to_string(allowed) + " colours, " + std::to_string(members) +
                         " threads");
            EXPECT_EQ(choose(allowed, OnThreads(members)), alone);
        }
    }
}

// The bins come out in the order of their RGB555 values with every pixel
// counted, whatever the order the colours came in, and the histogram is empty
// after, ready for the next frame.
TEST(Quantizer, CountsEachColourOnceInItsBin) {
    const std::vector<std::uint32_t> pixels = {0x0000F8, 0x000000, 0x0000F9, 0xF80000,
                                               0xFFFFFF, 0x0000FA, 0x080808, 0xF80000};
    ColourHistogram histogram;
    histogram.Add(pixels);
    const std::vector<ColourHistogram::Bin> bins = histogram.Drain();
    ASSERT_EQ(bins.size(), 3u);  // black and white are not counted
    EXPECT_EQ(bins[0].rgb555, 0x001F);
    EXPECT_EQ(bins[0].count, 2u);
    EXPECT_EQ(bins[0].sum, (std::array<std::uint64_t, 3>{0, 0, 2 * 0xF8}));
    EXPECT_EQ(bins[1].rgb555, 0x0421);
    EXPECT_EQ(bins[1].count, 1u);
    EXPECT_EQ(bins[2].rgb555, 0x7C00);
    EXPECT_EQ(bins[2].count, 3u);
    EXPECT_EQ(bins[2].sum, (std::array<std::uint64_t, 3>{0xF8 + 0xF9 + 0xFA, 0, 0}));
    EXPECT_TRUE(histogram.Drain().empty());

    // Bins added to bins: the same sums in any order.
    std::vector<ColourHistogram::Bin> reversed(bins.rbegin(), bins.rend());
    histogram.Add(reversed);
    histogram.Add(bins);
    const std::vector<ColourHistogram::Bin> twice = histogram.Drain();
    ASSERT_EQ(twice.size(), bins.size());
    for (std::size_t i = 0; i < bins.size(); ++i) {
        EXPECT_EQ(twice[i].rgb555, bins[i].rgb555);
        EXPECT_EQ(twice[i].count, 2 * bins[i].count);
        for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(twice[i].sum[c], 2 * bins[i].sum[c]);
    }
}

TEST(Quantizer, LeavesColoursThatFitAlone) {
    // 400 8-bit colours but 4 RGB555 values: the palette holds them as they are.
    Frames frames{20, 20, {std::vector<std::uint32_t>(400)}};
    for (std::uint32_t i = 0; i < 400; ++i)
        frames.pixels[0][i] =
            0x203040 + (i % 8) + ((i / 8) % 8 << 8) + (i / 64 % 2 << 16) + (i / 200 << 4);
    const Frames original = frames;
    std::vector<QuantizerFrame> view = frames.View();
    EXPECT_FALSE(QuantizeFrames(view).changed);
    EXPECT_EQ(frames.pixels, original.pixels);
}

TEST(Quantizer, NeverChoosesATransparentColour) {
    // Three near-black colours merged into one: their mean would be black.
    Frames frames{3, 1, {{0x000008, 0x000800, 0x080000}}};
    std::vector<QuantizerFrame> view = frames.View();
    const QuantizeResult result = QuantizeFrames(view, {1, false});
    EXPECT_EQ(result.palette, std::vector<std::uint16_t>{0x0001});
    for (std::uint32_t pixel : frames.pixels[0]) EXPECT_EQ(ColourToRgb555(pixel), 0x0001);
}

TEST(Quantizer, DitheringKeepsTheAverageColourOfAnArea) {
    // A grey ramp drawn in two colours: dithering mixes them so that each
    // column keeps its brightness on average; nearest-colour mapping can't.
    Frames plain{64, 64, {std::vector<std::uint32_t>(64 * 64)}};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            plain.pixels[0][y * 64 + x] = 0x010101u * static_cast<std::uint32_t>(40 + x * 2);
    Frames dithered = plain;
    const Frames original = plain;
    std::vector<QuantizerFrame> plainView = plain.View(), ditheredView = dithered.View();
    const QuantizeResult a = QuantizeFrames(plainView, {2, false});
    const QuantizeResult b = QuantizeFrames(ditheredView, {2, true});
    EXPECT_EQ(a.palette, b.palette);

    // The columns whose grey lies between the two colours can be matched.
    ASSERT_EQ(b.palette.size(), 2u);
    const int dark = static_cast<int>(Widened(b.palette[0]) & 0xFF);
    const int light = static_cast<int>(Widened(b.palette[1]) & 0xFF);
    const auto columnError = [&](const Frames& frames) {
        double worst = 0;
        for (int x = 0; x < 64; ++x) {
            const int grey = 40 + x * 2;
            if (grey < std::min(dark, light) || grey > std::max(dark, light)) continue;
            double sum = 0;
            for (int y = 0; y < 64; ++y)
                sum += static_cast<double>(frames.pixels[0][y * 64 + x] & 0xFF) - grey;
            worst = std::max(worst, std::abs(sum / 64));
        }
        return worst;
    };
    EXPECT_LT(columnError(dithered), 8.0);
    EXPECT_GT(columnError(plain), 20.0);
    for (std::uint32_t pixel : dithered.pixels[0]) {
        const std::uint16_t c = ColourToRgb555(pixel);
        EXPECT_NE(std::find(b.palette.begin(), b.palette.end(), c), b.palette.end());
    }
}

}  // namespace
}  // namespace quenfrel
