// The fast encoder (one row-wise pass, palette answered from the reverse index)
// and the two-step encoder of parallel builds against the reference two-pass
// encoder: identical run lists, palettes, reports and patch bytes, on a table of
// pictures and on random projects.
#include <gtest/gtest.h>

#include <random>

#include "model/FrameColours.h"
#include "model/FrameEncoder.h"
#include "model/PixelRows.h"
#include "model/Project.h"
#include "patch/PatchWriter.h"
#include "tests/support/ReferenceEncoder.h"
#include "tests/support/TestPixels.h"
#include "tests/support/TestProject.h"

namespace quenfrel {
namespace {

using namespace test;

// The reporter and the picture access live as long as the encoding object, so messages from a
// whole project's frames pile up in one list, and a fresh object is needed for each write.
class FastEncoding : public FrameEncoding {
public:
    void EncodeFrame(FrameInfo& frame, Palette& palette) override {
        // The namespace must be spelled out: inside the class the plain name finds the
        // two-argument member and the lookup stops there.
        quenfrel::EncodeFrame(frame, palette, access_, reporter);
    }
    ListReporter reporter;

private:
    PictureAccess access_;
};

// Runs and colours first, then the palette, as frames encoded on several threads are.
class TwoStepEncoding : public FrameEncoding {
public:
    void EncodeFrame(FrameInfo& frame, Palette& palette) override {
        // The bitmap handle has to be a non-null pointer to a Picture that is still alive, since
        // it is cast back and dereferenced.
        PictureReader reader(*static_cast<const Picture*>(frame.hBitmap));
        FrameColours colours;
        EncodeFrameRuns(frame, reader, reporter, colours);
        // The index is built from the palette as earlier frames of the animation left it, so
        // colours already held can keep their slots. The run step above works without the palette.
        PaletteIndex index(palette);
        const std::size_t lost = AssignFrameColours(frame, colours, index);
        // A zero must not be reported: it would add an entry to paletteFull, and those lists are
        // compared one to one.
        if (lost > 0) reporter.PaletteFull(lost);
    }
    ListReporter reporter;
};

class ReferenceEncoding : public FrameEncoding {
public:
    void EncodeFrame(FrameInfo& frame, Palette& palette) override {
        PictureReader reader(*static_cast<const Picture*>(frame.hBitmap));
        ReferenceEncodeFrame(frame, palette, reader, reporter);
    }
    ListReporter reporter;
};

// Holds copies of everything one write produced, because the next encoder runs over the same
// project and replaces its runs.
struct Snapshot {
    std::vector<std::uint8_t> bytes;
    std::vector<std::vector<RunRecord>> runs;  // per frame, in project order
    std::vector<Palette> palettes;
    std::vector<std::string> messages;
    std::vector<std::size_t> paletteFull;
};

// `reporter` has to be the one inside `encoding`; it is passed separately because the base class
// gives no way to reach it. Runs and palettes are read from the project only after WritePatch
// returns, as encoding leaves them there.
Snapshot Write(Project& project, FrameEncoding& encoding, ListReporter& reporter) {
    Snapshot shot;
    base::MemorySink sink;
    const ProjectView view = project.View();
    WritePatch(sink, view, encoding);
    shot.bytes = sink.data();
    for (const AnimationView& animation : view) {
        shot.palettes.push_back(animation.anim->palette);
        for (const FrameInfo* frame : animation.frames) shot.runs.push_back(RunsOf(*frame));
    }
    shot.messages = reporter.messages;
    shot.paletteFull = reporter.paletteFull;
    return shot;
}

// On every road of the pixels' conversion and lookups: the widest this
// processor has, and each narrower one forced.
void ExpectSameEncoding(Project& project) {
    for (const PixelRoad road :
         {PixelRoad::kAvx512, PixelRoad::kAvx2, PixelRoad::kSse2, PixelRoad::kOneByOne}) {
        ChoosePixelRoad(road);
        // The trace shows the road in use, read back after the choice, which on a processor
        // without the wider instructions need not be the one asked for.
        SCOPED_TRACE(static_cast<int>(ActivePixelRoad()));
        FastEncoding fast;
        ReferenceEncoding reference;
        const Snapshot expected = Write(project, reference, reference.reporter);
        TwoStepEncoding twoStep;
        // A braced list is evaluated left to right, so the fast encoder writes first and the
        // two-step one then encodes the same frames again. Both start with empty reporters.
        const Snapshot snapshots[] = {Write(project, fast, fast.reporter),
                                      Write(project, twoStep, twoStep.reporter)};
        for (const Snapshot& actual : snapshots) {
            EXPECT_EQ(actual.runs, expected.runs);
            EXPECT_EQ(actual.palettes, expected.palettes);
            EXPECT_EQ(actual.messages, expected.messages);
            EXPECT_EQ(actual.paletteFull, expected.paletteFull);
            EXPECT_EQ(actual.bytes, expected.bytes);
        }
    }
    // The chosen road outlives this function, so the widest is restored; otherwise later tests in
    // the process would stay on the one-by-one road.
    ChoosePixelRoad(PixelRoad::kAvx512);
}

// Owns the pixels that a FrameInfo only points to, so it must stay in place for as long as the
// project built from it is used.
struct Frame {
    Picture picture;
    int centerX;
    int centerY;
};

void ExpectSameEncoding(std::vector<std::vector<Frame>>& animations) {
    Project project;
    for (auto& frames : animations) {
        // The frame count doubles as the block number, so animations with equally many frames
        // share a number, and an empty one gets 0.
        const std::size_t anim = project.AppendAnimation(static_cast<std::int32_t>(frames.size()));
        for (Frame& f : frames) {
            FrameInfo& frame = project.AppendFrame(anim, FrameOf(f.picture));
            // These replace the center that FrameOf set. The table's extreme values, 32767 and
            // -32768, are just what 16 bits hold.
            frame.centerX = static_cast<std::int16_t>(f.centerX);
            frame.centerY = static_cast<std::int16_t>(f.centerY);
        }
    }
    ExpectSameEncoding(project);
}

// A picture of `width` × `height` whose pixel i has colour `colours(i)`.
template <typename Colours>
Picture Painted(int width, int height, Colours colours) {
    Picture picture(width, height);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = colours(i);
    return picture;
}

TEST(EncoderOracle, TableOfPictures) {
    struct Case {
        const char* name;
        std::vector<Frame> frames;
    };
    // Pixel i gets the i-th of distinct opaque RGB555 colours.
    const auto distinct = [](std::size_t i) {
        // Keeps the low three bits of a channel 0, so each step changes the RGB555 code.
        const auto five = [](std::size_t v) { return static_cast<std::uint32_t>(v % 32) << 3; };
        // The 1 added to the top channel keeps pixel 0 out of the near-black band: i = 0 gives
        // 0x080000 and i = 33 gives 0x080808. The largest index used here, 3089, is far from
        // wrapping or reaching white.
        return five(i) | five(i / 32) << 8 | five(1 + i / 1024) << 16;
    };
    Case cases[] = {
        {"worked example", {{Picture(4, {W, R, R, K, B, W, G, G}), 2, -1}}},
        {"empty and degenerate",
         {{Picture(0, 0), 0, 0}, {Picture(3, 0), 0, 0}, {Picture(5, 5, W), 2, -2}}},
        {"near white and near black split runs",
         {{Picture(6, {R, 0xF8F8F8, R, 0x070707, R, 0xF7F8F8, 0x00FFFF, 0x080000, W, K, G, B}), 3,
           -1}}},
        {"300 colours fill the palette and the rest get 0",
         {{Painted(300, 2, distinct), 150, -1}, {Painted(20, 20, distinct), 10, -10}}},
        // The reach starts 5 columns in, so steps of 32 straddle the mask's
        // words; runs of 1..70 columns, and the palette fills in the third row.
        {"runs across mask words, the reach starting mid-word",
         {{Painted(1030, 3,
                   [&](std::size_t i) {
                       // 71 is prime and doesn't divide 7919, so exactly 9 of any 71 consecutive
                       // pixels are white. Columns 0 to 899 cycle through 90 colours, while the
                       // last 130 columns bring new ones in each row.
                       return (i * 7919 % 71) < 9 ? W : distinct(i % 1030 < 900 ? i % 90 : i);
                   }),
           517, -1}}},
        {"center far to the left", {{Picture(40, 3, R), -600, -1}}},
        {"center far to the right and above", {{Picture(40, 3, R), 600, 600}}},
        {"center far below", {{Picture(4, 4, G), 2, -700}}},
        {"wider than the reach on both sides", {{Picture(1100, 2, B), 550, -1}}},
        {"taller than the reach", {{Picture(2, 1100, R), 1, -550}}},
        {"extreme centers", {{Picture(3, 3, R), 32767, -32768}, {Picture(3, 3, G), -32768, 32767}}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All frames of a case go into one animation and so share a palette, which lets a later
        // frame meet the slots an earlier one filled.
        std::vector<std::vector<Frame>> animations{c.frames};
        ExpectSameEncoding(animations);
    }
}

class RandomPictures {
public:
    // Every draw comes from this one generator, so adding, removing or reordering a draw changes
    // all pictures after it for the same seed.
    explicit RandomPictures(unsigned seed) : rng_(seed) {}

    int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

    std::uint32_t Background() {
        switch (Uniform(0, 4)) {
            case 0:
                return W;
            case 1:
                return K;
            case 2:
                return Near(248, 255);  // transparent like white
            case 3:
                return Near(0, 7);  // transparent like black
            default:
                return RandomColour();  // opaque: one run per reachable row
        }
    }

    // `inks` must not be empty, because the pick below ranges up to its size minus 1.
    Frame NextFrame(const std::vector<std::uint32_t>& inks) {
        const bool large = Uniform(0, 9) == 0;
        // Widths up to 1200 exceed the 1024 columns a header can place, so some large frames lose
        // pixels at the sides.
        const int width = large ? Uniform(500, 1200) : Uniform(0, 48);
        const int height = large ? Uniform(1, 8) : Uniform(0, 48);
        const bool tall = !large && Uniform(0, 9) == 0;
        Picture picture(tall ? Uniform(1, 6) : width, tall ? Uniform(500, 1100) : height,
                        Background());
        // A density of 0 leaves the background untouched and 100 repaints every pixel, since the
        // draw below runs from 0 to 99.
        const int density = Uniform(0, 100);
        for (std::uint32_t& pixel : picture.pixels) {
            if (Uniform(0, 99) >= density) continue;
            const int pick = Uniform(0, 19);
            pixel =
                pick == 0 ? Near(248, 255)
                : pick == 1
                    ? Near(0, 7)
                    : inks[static_cast<std::size_t>(Uniform(0, static_cast<int>(inks.size()) - 1))];
        }
        // The same halves as the default center, for example 5 and -3 for 10 × 7. They are taken
        // before the picture is moved from.
        int centerX = picture.width / 2;
        int centerY = -(picture.height / 2);
        if (Uniform(0, 2) == 0) {  // anywhere, also out of reach of every pixel
            centerX = Uniform(-1200, 1200);
            centerY = Uniform(-1200, 1200);
        }
        return {std::move(picture), centerX, centerY};
    }

    std::vector<std::uint32_t> Inks() {
        // About one set in four has more than 256 inks, so its animation can overflow the palette.
        // Duplicates are possible.
        const int count = Uniform(0, 3) == 0 ? Uniform(257, 700) : Uniform(1, 40);
        std::vector<std::uint32_t> inks(static_cast<std::size_t>(count));
        // About half the inks carry a set top byte, which must make no difference to the codes.
        for (std::uint32_t& ink : inks) ink = RandomColour() | (Uniform(0, 1) ? 0xFF000000u : 0u);
        return inks;
    }

private:
    // Each channel is drawn on its own, so the result is seldom grey but stays in the band: 248 to
    // 255 all share the top five bits 31, and 0 to 7 share 0.
    std::uint32_t Near(int low, int high) {
        return static_cast<std::uint32_t>(Uniform(low, high) | Uniform(low, high) << 8 |
                                          Uniform(low, high) << 16);
    }
    std::uint32_t RandomColour() {
        return std::uniform_int_distribution<std::uint32_t>(0, 0xFFFFFF)(rng_);
    }

    std::mt19937 rng_;
};

TEST(EncoderOracle, RandomProjectsGiveIdenticalPatches) {
    for (unsigned seed = 1; seed <= 120; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomPictures random(seed);
        std::vector<std::vector<Frame>> animations(static_cast<std::size_t>(random.Uniform(1, 3)));
        for (auto& frames : animations) {
            const std::vector<std::uint32_t> inks = random.Inks();  // shared by the frames
            // A count of 0 is wanted too: it gives an animation without frames.
            const int count = random.Uniform(0, 4);
            for (int i = 0; i < count; ++i) frames.push_back(random.NextFrame(inks));
        }
        // Called once all frames are in their vectors, because growing a vector afterwards would
        // move the pictures the project points to.
        ExpectSameEncoding(animations);
        // Stops at the first failing seed, which the trace names, instead of repeating the failure
        // for the remaining ones.
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace quenfrel
