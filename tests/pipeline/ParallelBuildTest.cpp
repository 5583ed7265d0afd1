// Builds on several threads give the bytes and the messages of the core writer
// encoding one frame after another, for any number of threads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>

#include "model/Colour.h"
#include "model/FrameEncoder.h"
#include "model/Messages.h"
#include "model/PixelRows.h"
#include "model/PixelRules.h"
#include "model/Quantizer.h"
#include "model/RunHeader.h"
#include "patch/PatchReader.h"
#include "patch/PatchWriter.h"
#include "pipeline/ParallelBuild.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFrameFiles.h"
#include "tests/support/TestPatches.h"
#include "tests/support/TestPixels.h"
#include "tests/support/TestProject.h"

namespace quenfrel::pipeline {
namespace {

// Whether `messages` tell, in one line, of pixels out of reach in the frames
// that `frames` starts and `end` ends.
bool TellsOutOfReach(const std::string& messages, const std::string& frames,
                     const std::string& end) {
    const std::size_t at = messages.find(" outside offsets -512..511 from its center, ");
    const std::size_t named = messages.find(", left out, in " + frames, at);
    const std::size_t ends = messages.find(end + "; move the center or crop\n", named);
    return at != std::string::npos && named != std::string::npos && ends != std::string::npos &&
           messages.find('\n', at) == ends + end.size() + 25;
}

namespace fs = std::filesystem;
using namespace test;

struct Built {
    std::vector<std::uint8_t> bytes;  // the patch
    std::string messages;
    std::optional<base::Problem> error;
    std::size_t handedOver = 0;
    bool operator==(const Built&) const = default;
};

// The patch of the animations handed over, written as they come: whole
// entries, or, streamed, each record as it is done and the head written back.
Built BuildOn(unsigned threads, const std::vector<AnimationSource>& animations,
              bool streamed = false, const std::optional<QuantizeOptions>& quantize = {}) {
    Built built;
    std::vector<std::size_t> frameCounts;
    for (const AnimationSource& animation : animations)
        frameCounts.push_back(animation.frames.size());
    base::MemorySink patch;
    PatchWriter writer(patch, CountEntries(frameCounts));
    TestFrameFiles files;
    std::size_t begun = animations.size();
    const RecordStream stream = [&](std::size_t index, std::vector<std::uint8_t>& record) {
        EXPECT_EQ(index, built.handedOver);  // after the animation before is handed over
        if (begun != index) writer.BeginEntry(animations[index].frames.size());
        begun = index;
        writer.WriteRecord(record);
    };
    BuildAnimations(
        animations, threads, "quenfrel build: ", files,
        [&](std::size_t index, BuiltAnimation& animation) {
            EXPECT_EQ(index, built.handedOver);
            ++built.handedOver;
            if (!animation.error && !animations[index].frames.empty()) {
                if (streamed) {
                    EXPECT_EQ(animation.frames.Count(), 0u);
                    writer.FinishEntry(animations[index].blockNumber, animation.palette);
                } else {
                    writer.WriteEntry(animations[index].blockNumber, animation.palette,
                                      animation.frames);
                }
            }
            built.messages += animation.messages;
            built.error = animation.error;
        },
        {}, streamed ? stream : RecordStream(), quantize);
    built.bytes = patch.data();
    return built;
}

class ParallelBuild : public ::testing::Test {
protected:
    std::string FramePath(std::size_t frame) const {
        return (folder_ / ("f" + std::to_string(frame) + ".bmp")).string();
    }
    // Adds a frame to the last animation, as a file and as the oracle sees it.
    void AddFrame(Picture picture, std::optional<FrameCenter> center = {}) {
        const fs::path path = FramePath(pictures_.size());
        WriteBmpFile(path, picture);
        animations_.back().frames.push_back({path.string(), center, std::nullopt, {}});
        pictures_.push_back(std::make_unique<Picture>(std::move(picture)));
        FrameInfo frame = FrameOf(*pictures_.back());
        if (center) {
            frame.centerX = center->x;
            frame.centerY = center->y;
        }
        project_.AppendFrame(project_.AnimationCount() - 1, std::move(frame));
    }
    // Adds a frame stored in `bits` a pixel, drawn by `rules`: the oracle sees
    // the picture as the rules draw it.
    void AddStoredFrame(const Picture& picture, int bits, bool topDown, const PixelRules& rules) {
        const fs::path path = FramePath(pictures_.size());
        WriteFile(path, BmpBytes(picture, bits, topDown));
        FrameSource frame{path.string(), std::nullopt, std::nullopt, {}};
        frame.drawing.rules = rules;
        animations_.back().frames.push_back(frame);
        auto drawn = std::make_unique<Picture>(picture);
        ApplyPixelRules(drawn->pixels, false, rules);
        project_.AppendFrame(project_.AnimationCount() - 1, FrameOf(*drawn));
        pictures_.push_back(std::move(drawn));
    }
    void AddAnimation(std::int32_t block) {
        const std::string name = "a" + std::to_string(block);
        animations_.push_back(
            {name, block, {}, {}, {}, "--anim " + name + ":" + std::to_string(block)});
        project_.AppendAnimation(block);
    }

    // The patch the core writer writes, encoding frame after frame.
    std::vector<std::uint8_t> OraclePatch() {
        base::MemorySink sink;
        PictureEncoding encoding;
        WritePatch(sink, project_.View(), encoding);
        return sink.data();
    }

    TempFolder temp_;
    const fs::path& folder_ = temp_.path();
    std::vector<AnimationSource> animations_;
    std::vector<std::unique_ptr<Picture>> pictures_;
    Project project_;
};

Picture ManyColourSprite(std::mt19937& rng, int colours) {
    Picture picture(1 + static_cast<int>(rng() % 40), 1 + static_cast<int>(rng() % 40));
    for (std::uint32_t& pixel : picture.pixels) {
        if (rng() % 3 == 0) continue;  // white background
        const auto i = static_cast<std::uint32_t>(rng() % static_cast<unsigned>(colours));
        pixel = 0x800000 | (i / 32 % 32) << 11 | (i % 32) << 3 | (i / 1024) << 19;
    }
    return picture;
}

TEST_F(ParallelBuild, GivesTheCoreWritersBytesForAnyNumberOfThreads) {
    std::mt19937 rng(5);
    // Small animations, more than any window, some past 256 colours.
    for (int a = 0; a < 12; ++a) {
        AddAnimation(a);
        const int frames = a == 4 ? 0 : 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < frames; ++f) AddFrame(ManyColourSprite(rng, a % 3 == 0 ? 600 : 40));
    }
    // A long one, more frames than are prepared ahead; one frame out of reach.
    AddAnimation(100);
    for (int f = 0; f < 70; ++f) AddFrame(ManyColourSprite(rng, 300));
    AddFrame(Picture(3, 3, R), FrameCenter{600, 0});

    const Built one = BuildOn(1, animations_);
    EXPECT_EQ(one.bytes, OraclePatch());
    EXPECT_EQ(one.handedOver, animations_.size());
    EXPECT_FALSE(one.error);
    EXPECT_TRUE(TellsOutOfReach(one.messages, "frame " + FramePath(pictures_.size() - 1) + " (",
                                " pixels)"))
        << one.messages;
    EXPECT_NE(one.messages.find("--anim a100:100: more colours than the palette's 256"),
              std::string::npos);
    for (bool streamed : {false, true}) {
        for (unsigned threads : {1u, 2u, 3u, 5u, 8u, 16u}) {
            SCOPED_TRACE(std::to_string(threads) + (streamed ? " threads, streamed" : " threads"));
            EXPECT_EQ(BuildOn(threads, animations_, streamed), one);
        }
    }
}

// With --quantize, each animation's palette comes from its frames' colours
// counted frame by frame: the bytes of the quantizer given all of an
// animation's pictures at once, for any number of threads.
TEST_F(ParallelBuild, QuantizedGivesTheBytesOfAllOfAnAnimationsPicturesQuantizedAtOnce) {
    std::mt19937 rng(11);
    for (int a = 0; a < 4; ++a) {
        AddAnimation(a);
        for (int f = 0; f < 6; ++f) AddFrame(ManyColourSprite(rng, a == 2 ? 30 : 700));
    }
    for (const bool dither : {false, true}) {
        std::vector<Picture> fitted;
        fitted.reserve(pictures_.size());  // the oracle's frames point at them
        for (const auto& picture : pictures_) fitted.push_back(*picture);
        Project project;
        std::size_t next = 0;
        for (const AnimationSource& animation : animations_) {
            std::vector<QuantizerFrame> frames;
            for (std::size_t k = 0; k < animation.frames.size(); ++k) {
                Picture& picture = fitted[next + k];
                frames.push_back({picture.width, picture.height, picture.pixels});
            }
            QuantizeFrames(frames, {kPaletteSize, dither});
            project.AppendAnimation(animation.blockNumber);
            for (std::size_t k = 0; k < animation.frames.size(); ++k)
                project.AppendFrame(project.AnimationCount() - 1, FrameOf(fitted[next + k]));
            next += animation.frames.size();
        }
        const std::vector<std::uint8_t> oracle = WriteProject(project);
        for (bool streamed : {false, true}) {
            for (unsigned threads : {1u, 3u, 8u}) {
                SCOPED_TRACE(std::to_string(threads) +
                             (dither ? " threads, dithered" : " threads"));
                const Built built =
                    BuildOn(threads, animations_, streamed, QuantizeOptions{kPaletteSize, dither});
                EXPECT_FALSE(built.error);
                EXPECT_EQ(built.bytes, oracle);
                EXPECT_EQ(built.messages.find("more colours than the palette"), std::string::npos);
            }
        }
    }
}

// Only the pixels within reach of the center are kept while a file is read:
// frames larger than that reach, their centers anywhere, give the bytes of the
// whole picture's encoding, and the pixels left out are reported.
TEST_F(ParallelBuild, KeepsOnlyTheReachOfLargeFramesAndGivesTheWholePicturesBytes) {
    Picture large(1300, 1100);
    const std::uint32_t colours[] = {W, R, G, B, K, 0x123456, 0x808080};
    for (int y = 0; y < large.height; ++y)
        for (int x = 0; x < large.width; ++x)
            large.at(x, y) = colours[(x / 7 + y / 5 + x * y % 3) % 7];
    AddAnimation(1);
    const std::optional<FrameCenter> centers[] = {
        std::nullopt,           FrameCenter{0, 0},      FrameCenter{1299, -1099},
        FrameCenter{700, -50},  FrameCenter{-300, 200}, FrameCenter{2000, -3000},
        FrameCenter{511, -511},
    };
    for (const auto& center : centers) AddFrame(large, center);

    const Built built = BuildOn(3, animations_);
    EXPECT_FALSE(built.error);
    EXPECT_EQ(built.bytes, OraclePatch());
    // Told once for the animation: its first frames named, then how many more.
    EXPECT_TRUE(TellsOutOfReach(built.messages, "frames " + FramePath(0) + " (", " and 4 more"))
        << built.messages;
}

// Each stored format and row order is read straight into the encoder's codes,
// the band rule taken as the rows are read: the core writer's bytes of the
// pictures as the rules draw them, and the same warnings, on every road.
TEST_F(ParallelBuild, ReadsEveryStoredFormatIntoTheEncodersCodesOnEveryRoad) {
    std::mt19937 rng(17);
    const std::uint32_t colours[] = {W,        K,        0x070707, 0xF8F8F8, R,        G,
                                     0x080000, 0xF7FFFF, 0x123456, B,        0x000008, 0xFFFFF7,
                                     0x3C1E0F, 0x050300, 0xFAFBFC, 0x7F7F7F};
    const PixelRules rules[] = {
        {}, {.keepBlack = true}, {.keepWhite = true}, {.keepBlack = true, .keepWhite = true}};
    std::vector<std::size_t> nearBlack;
    for (const int bits : {1, 4, 8, 24, 32}) {
        for (const bool topDown : {false, true}) {
            const PixelRules& rule = rules[animations_.size() % 4];
            AddAnimation(static_cast<std::int32_t>(animations_.size()));
            nearBlack.push_back(0);
            for (int f = 0; f < 3; ++f) {
                // Wider than the reach now and then, so that rows are cut as they are read.
                const int width = f == 2 && !topDown ? 1100 : 1 + static_cast<int>(rng() % 70);
                Picture sprite(width, 1 + static_cast<int>(rng() % 20));
                for (std::uint32_t& pixel : sprite.pixels)
                    pixel = colours[rng() % (bits >= 8 ? 16u : 1u << bits)];
                // Counted where a run header reaches, as the encoder counts them.
                const FrameInfo frame = FrameOf(sprite);
                for (int y = 0; y < sprite.height; ++y)
                    for (int x = 0; x < sprite.width; ++x)
                        nearBlack.back() += ColourToRgb555(sprite.at(x, y)) == kTransparentBlack &&
                                            PixelXOffset(frame, x) >= kMinRunOffset &&
                                            PixelXOffset(frame, x) <= kMaxRunOffset;
                AddStoredFrame(sprite, bits, topDown, rule);
            }
        }
    }
    const Built first = BuildOn(1, animations_);
    EXPECT_FALSE(first.error);
    EXPECT_EQ(first.bytes, OraclePatch());
    for (std::size_t a = 0; a < animations_.size(); ++a) {
        const std::string told = animations_[a].place + ": " + std::to_string(nearBlack[a]) +
                                 " near-black pixels left transparent, in ";
        EXPECT_EQ(first.messages.find(told) != std::string::npos, !rules[a % 4].keepBlack)
            << told << "\n"
            << first.messages;
    }
    const PixelRoad widest = ActivePixelRoad();
    for (const PixelRoad road : {PixelRoad::kOneByOne, PixelRoad::kSse2, PixelRoad::kAvx2}) {
        ChoosePixelRoad(road);
        for (const unsigned threads : {1u, 8u}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(road)) + " road, " +
                         std::to_string(threads) + " threads");
            EXPECT_EQ(BuildOn(threads, animations_), first);
        }
    }
    ChoosePixelRoad(widest);
}

// A PNG costs the window it gives, whatever size it claims and however many
// threads read at once: large pictures whose kept part is a small one's give
// that one's bytes, at one thread and at eight.
TEST_F(ParallelBuild, ReadsLargePngsRowByRowToTheirWindow) {
    const auto write = [&](const std::string& name, std::vector<std::uint8_t> bytes) {
        const fs::path path = folder_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path.string();
    };
    const auto animation = [](std::int32_t block) {
        const std::string name = "a" + std::to_string(block);
        return AnimationSource{name, block, {},
                               {},   {},    "--anim " + name + ":" + std::to_string(block)};
    };
    // The red square is in the middle of each; the center is the square's.
    const std::string small = write("small.png", LargeSquarePng(1024, 1024, 256));
    std::vector<AnimationSource> large = {animation(1), animation(2)};
    std::vector<AnimationSource> oracle = large;
    const std::vector<std::uint8_t> largeFile = LargeSquarePng(8192, 8192, 256);
    for (int f = 0; f < 8; ++f) {
        large[0].frames.push_back({write("large" + std::to_string(f) + ".png", largeFile),
                                   FrameCenter{4096, -4096},
                                   std::nullopt,
                                   {}});
        oracle[0].frames.push_back({small, FrameCenter{512, -512}, std::nullopt, {}});
    }
    large[1].frames.push_back({write("huge.png", LargeSquarePng(16383, 16383, 256)),
                               FrameCenter{8191, -8192},
                               std::nullopt,
                               {}});
    oracle[1].frames.push_back({small, FrameCenter{512, -512}, std::nullopt, {}});

    // Each frame's runs: where they are and what they hold.
    const auto runsOf = [](const Built& built) {
        std::vector<std::vector<std::uint8_t>> frames;
        const PatchContents contents = ReadPatch(built.bytes);
        EXPECT_FALSE(contents.problem);
        for (const PatchEntry& entry : contents.entries) {
            for (const PatchFrame& frame : entry.frames) {
                std::vector<std::uint8_t> runs = frame.indices;
                for (const PatchRun& run : frame.runs) {
                    runs.push_back(static_cast<std::uint8_t>(run.xOffset));
                    runs.push_back(static_cast<std::uint8_t>(run.yOffset));
                }
                frames.push_back(std::move(runs));
            }
        }
        return frames;
    };
    const Built expected = BuildOn(1, oracle);
    ASSERT_FALSE(expected.error);
    ASSERT_EQ(runsOf(expected).size(), 9u);
    for (unsigned threads : {1u, 8u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const Built built = BuildOn(threads, large);
        EXPECT_FALSE(built.error);
        EXPECT_EQ(built.messages, expected.messages);
        EXPECT_EQ(runsOf(built), runsOf(expected));
    }
}

// The format's length field is 32-bit: an animation past it is refused by name and size.
TEST(EntrySize, AnAnimationPastTheFormatsSizeIsNamedWithItsSize) {
    const std::int32_t half = INT32_MAX / 2;
    EXPECT_FALSE(EntrySizeProblem("--anim Walk:12", std::vector<std::int32_t>{half, 1000}));
    const std::optional<base::Problem> tooLarge =
        EntrySizeProblem("--anim Walk:12", std::vector<std::int32_t>{half, half, 1000});
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->place + ": " + tooLarge->reason,
              "--anim Walk:12: its entry would take 2147485187 bytes, more than a patch entry "
              "holds (2147483647 bytes after its header); split its frames into several "
              "animations");
}

TEST_F(ParallelBuild, StopsAtTheFirstFrameThatCannotBeRead) {
    std::mt19937 rng(9);
    for (int a = 0; a < 10; ++a) {
        AddAnimation(a);
        for (int f = 0; f < 3; ++f) AddFrame(ManyColourSprite(rng, 20));
    }
    // Animation 4's second frame and animation 7's first are not BMP files.
    for (const auto& [animation, frame] : {std::pair{4, 1}, std::pair{7, 0}}) {
        std::ofstream(animations_[animation].frames[frame].path) << "not a bitmap";
    }
    const Built one = BuildOn(1, animations_);
    EXPECT_EQ(one.handedOver, 5u);
    ASSERT_TRUE(one.error);
    EXPECT_EQ(one.error->path, animations_[4].frames[1].path);
    for (unsigned threads : {2u, 4u, 8u}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(BuildOn(threads, animations_), one);
    }
}

// Frame files that open, give their first `good` bytes and then fail to read,
// as a file of the system does (model/ByteSources.h).
class FailingFrameFiles : public FrameFiles {
public:
    explicit FailingFrameFiles(std::size_t good) : good_(good) {}
    std::unique_ptr<ByteSource> Open(const std::string& path,
                                     std::optional<base::Problem>& problem) override {
        std::unique_ptr<ByteSource> file = files_.Open(path, problem);
        return file ? std::make_unique<Failing>(std::move(file), good_) : nullptr;
    }

private:
    class Failing : public ByteSource {
    public:
        Failing(std::unique_ptr<ByteSource> file, std::size_t good)
            : file_(std::move(file)), left_(good) {}
        std::size_t Read(std::uint8_t* into, std::size_t count) override {
            if (left_ == 0) {
                throw base::ProblemError(
                    base::Problem(base::Problem::Step::kRead, {}, "Input/output error", read_));
            }
            const std::size_t got = file_->Read(into, std::min(count, left_));
            left_ -= got;
            read_ += got;
            return got;
        }

    private:
        std::unique_ptr<ByteSource> file_;
        std::size_t left_;
        std::uint64_t read_ = 0;
    };

    TestFrameFiles files_;
    std::size_t good_;
};

TEST_F(ParallelBuild, AFrameThatFailsToReadIsNamedWithWhereItStopped) {
    std::mt19937 rng(5);
    AddAnimation(0);
    AddFrame(ManyColourSprite(rng, 20));
    // At the first byte, in the BMP's header, and in its pixels.
    for (std::size_t good : {0u, 2u, 60u}) {
        SCOPED_TRACE(good);
        FailingFrameFiles files(good);
        std::optional<base::Problem> problem;
        BuildAnimations(animations_, 2, "", files,
                        [&](std::size_t, BuiltAnimation& built) { problem = built.error; });
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->step, base::Problem::Step::kRead);
        EXPECT_EQ(problem->path, animations_[0].frames[0].path);
        EXPECT_EQ(problem->reason, "Input/output error");
    }
}

TEST_F(ParallelBuild, AConsumerThatThrowsEndsTheBuild) {
    std::mt19937 rng(2);
    for (int a = 0; a < 20; ++a) {
        AddAnimation(a);
        for (int f = 0; f < 5; ++f) AddFrame(ManyColourSprite(rng, 20));
    }
    for (unsigned threads : {1u, 4u}) {
        std::size_t seen = 0;
        TestFrameFiles files;
        EXPECT_THROW(BuildAnimations(animations_, threads, "", files,
                                     [&](std::size_t, BuiltAnimation&) {
                                         if (++seen == 3) throw std::runtime_error("disk full");
                                     }),
                     std::runtime_error);
        EXPECT_EQ(seen, 3u);
    }
}

}  // namespace
}  // namespace quenfrel::pipeline
