// Frames the way artists make them, through `quenfrel build`: PNG and alpha,
// the keep rules, centers given in bulk, palettes fitted, and --strict.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "cli/commands/BuildCommand.h"
#include "model/Colour.h"
#include "patch/PatchReader.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestSystem.h"

namespace quenfrel::test {
namespace {

namespace fs = std::filesystem;

CommandOutcome RunBuild(const std::vector<std::string>& args) {
    return RunCommand(cli::RunBuild, args);
}

// Each test gets its own temporary folder. Png and Bmp write frames into it and return their paths
// for the command line. Read and FirstFrame open the patch that was built, and Drawn turns a frame
// into a map of pixels, so that tests compare colours and places without regard to runs or palette
// order.
class FrameOptions : public ::testing::Test {
protected:
    // A PNG of 8-bit RGBA pixels (0xAABBGGRR), rows from the top.
    std::string Png(const std::string& name, int width, const std::vector<std::uint32_t>& rgba) {
        WriteFile(folder_.path() / name, RgbaPngBytes(width, rgba));
        return folder_ / name;
    }
    std::string Bmp(const std::string& name, const Picture& picture) {
        fs::create_directories((folder_.path() / name).parent_path());
        WriteBmpFile(folder_.path() / name, picture);
        return folder_ / name;
    }
    PatchContents Read(const std::string& name) {
        PatchContents contents = ReadPatch(ReadBytes(folder_ / name));
        // An invalid patch fails the test here but the contents are still returned, as a fatal
        // ASSERT can't be used in a function with a result.
        EXPECT_TRUE(contents.valid());
        return contents;
    }
    // A frame's opaque pixels, by their column and row from the top, as RGB555.
    static std::map<std::pair<int, int>, std::uint16_t> Drawn(const PatchEntry& entry,
                                                              const PatchFrame& frame) {
        std::map<std::pair<int, int>, std::uint16_t> drawn;
        // A run's offsets count from the center, and the center from the left and bottom edges, so
        // for a height of 6, centerY -3 and yOffset -3 the row is 6 - 3 - 3 = 0. Pixel k of a run
        // lies k columns further right. Pixels no run covers have no key.
        for (const PatchRun& run : frame.runs) {
            const auto indices = frame.IndicesOf(run);
            for (std::size_t k = 0; k < indices.size(); ++k)
                drawn[{frame.centerX + run.xOffset + static_cast<int>(k),
                       frame.height + frame.centerY + run.yOffset}] = entry.palette[indices[k]];
        }
        return drawn;
    }

    // The first frame of the patch's first entry, drawn.
    std::map<std::pair<int, int>, std::uint16_t> FirstFrame(const std::string& name) {
        const PatchContents contents = Read(name);
        // An empty map fails a later compare instead of reading an entry or frame that isn't
        // there.
        if (contents.entries.empty() || contents.entries[0].frames.empty()) return {};
        return Drawn(contents.entries[0], contents.entries[0].frames[0]);
    }

    TempFolder folder_;
};

TEST_F(FrameOptions, AlphaDecidesTransparencyAndOpaqueBlackAndWhiteStayVisible) {
    // Alpha 0, 127, 128, 255; then opaque black, white and a colour.
    const std::string png =
        Png("a.png", 7,
            {0x000000FF, 0x7F00FF00, 0x80FF0000, 0xFF123456, 0xFF000000, 0xFFFFFFFF, 0xFF0000FF});
    // That opaque black and white moved one step is a note: told with
    // --verbose, and --strict lets it pass; so is the partial alpha made hard
    // by a threshold given.
    const CommandOutcome quiet = RunBuild(
        {"-o", folder_ / "q.uop", "--strict", "--alpha-threshold", "128", "--anim", "A:1", png});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    const CommandOutcome built = RunBuild({"-o", folder_ / "a.uop", "--verbose", "--strict",
                                           "--alpha-threshold", "128", "--anim", "A:1", png});
    ASSERT_EQ(built.status, 0) << built.err;
    // Just alpha 127 and 128 count as partial, one on each side of the threshold; 0 and 255 are
    // told nowhere.
    EXPECT_EQ(built.err,
              cli::NotePrefix() +
                  "--anim A:1: 1 pixel of partial alpha left transparent and 1 "
                  "pixel made opaque, in frame " +
                  png + " by --alpha-threshold 128\n" + cli::NotePrefix() +
                  "--anim A:1: 2 opaque white or black pixels drawn one step off, in frame " + png +
                  ", as RGB555 0x7FFE or 0x0001, since white and black are transparent\n");
    const PatchContents contents = Read("a.uop");
    // Columns 0 and 1 are missing because alpha 0 and 127 are below 128. The colours keep blue in
    // the high byte, as the PNG words do, so 0x80FF0000 is 0xFF0000 here. Black and white differ
    // from the transparent 0x0000 and 0x7FFF in the lowest blue bit.
    const std::map<std::pair<int, int>, std::uint16_t> expected = {
        {{2, 0}, ColourToRgb555(0xFF0000)},
        {{3, 0}, ColourToRgb555(0x123456)},
        {{4, 0}, 0x0001},
        {{5, 0}, 0x7FFE},
        {{6, 0}, ColourToRgb555(0x0000FF)}};
    EXPECT_EQ(Drawn(contents.entries[0], contents.entries[0].frames[0]), expected);

    // A higher threshold leaves alpha 128 transparent too.
    ASSERT_EQ(RunBuild({"-o", folder_ / "b.uop", "--alpha-threshold", "129", "--anim", "A:1", png})
                  .status,
              0);
    EXPECT_EQ(FirstFrame("b.uop").count({2, 0}), 0u);

    // A 32-bit BMP's alpha mask counts only with --alpha.
    BmpLayout layout;
    layout.width = 3;
    layout.bitCount = 32;
    layout.compression = 6;  // BI_ALPHABITFIELDS
    layout.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    // Bytes are little-endian: 0x56, 0x34, 0x12, 0x00 read as 0x00123456, which the masks split
    // into alpha 0, red 0x12, green 0x34 and blue 0x56. The second pixel is the same but opaque,
    // and the third is opaque black. Three pixels of 4 bytes fill the row with no padding.
    layout.pixels = {0x56, 0x34, 0x12, 0x00, 0x56, 0x34, 0x12, 0xFF, 0, 0, 0, 0xFF};
    WriteFile(folder_.path() / "alpha.bmp", MakeBmp(layout));
    const std::string bmp = folder_ / "alpha.bmp";
    ASSERT_EQ(RunBuild({"-o", folder_ / "c.uop", "--anim", "A:1", bmp}).status, 0);
    // Without --alpha the alpha byte is ignored: both coloured pixels are drawn and the black one
    // is transparent. With it the first pixel goes, and the black one, now opaque, is drawn as
    // 0x0001.
    EXPECT_EQ(FirstFrame("c.uop").size(), 2u);
    ASSERT_EQ(RunBuild({"-o", folder_ / "d.uop", "--alpha", "--anim", "A:1", bmp}).status, 0);
    const PatchContents alpha = Read("d.uop");
    EXPECT_EQ(Drawn(alpha.entries[0], alpha.entries[0].frames[0]),
              (std::map<std::pair<int, int>, std::uint16_t>{{{1, 0}, ColourToRgb555(0x563412)},
                                                            {{2, 0}, 0x0001}}));
}

TEST_F(FrameOptions, NearBlackIsToldAndKeptWhenAsked) {
    const std::string frame = Bmp("k.bmp", Picture(4, {K, 0x050505, W, R}));
    const CommandOutcome plain = RunBuild({"-o", folder_ / "k.uop", "--anim", "K:1", frame});
    ASSERT_EQ(plain.status, 0);
    // K and 0x050505 are the 2 counted pixels. The dropped white one goes without a warning, and
    // only the red is left, hence one drawn pixel below.
    EXPECT_EQ(plain.err, kWarning + "--anim K:1: 2 near-black pixels left transparent, in frame " +
                             frame + "; --keep-black draws them\n");
    const std::vector<std::uint8_t> before = ReadBytes(folder_ / "k.uop");
    EXPECT_EQ(FirstFrame("k.uop").size(), 1u);

    const CommandOutcome kept = RunBuild(
        {"-o", folder_ / "kept.uop", "--keep-black", "--keep-white", "--anim", "K:1", frame});
    ASSERT_EQ(kept.status, 0);
    EXPECT_EQ(kept.err, "");
    const PatchContents contents = Read("kept.uop");
    EXPECT_EQ(Drawn(contents.entries[0], contents.entries[0].frames[0]),
              (std::map<std::pair<int, int>, std::uint16_t>{
                  {{0, 0}, 0x0001}, {{1, 0}, 0x0001}, {{2, 0}, 0x7FFE}, {{3, 0}, 0x7C00}}));
    // Without options the bytes are those of before.
    EXPECT_EQ(before, ReadBytes(folder_ / "k.uop"));
}

// An animated PNG is a still frame, its default image; the build says so.
TEST_F(FrameOptions, AnAnimatedPngGivesItsDefaultImageWithAWarning) {
    PngLayout png;
    png.width = 2;
    png.height = 1;
    png.samples = {255, 0, 0, 0, 255, 0};
    // The acTL chunk marks a PNG as animated and has to stand before the image data. Its
    // big-endian numbers say 2 frames and 0 plays, which means endless.
    png.chunksBeforeImage.push_back({"acTL", {0, 0, 0, 2, 0, 0, 0, 0}});
    WriteFile(folder_.path() / "spin.png", PngBytes(png));
    const std::string frame = folder_ / "spin.png";
    const CommandOutcome run = RunBuild({"-o", folder_ / "a.uop", "--anim", "A:1", frame});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.err, kWarning + frame +
                           ": an animated PNG: only its default image is read, as this frame; "
                           "save each of its frames as a picture of its own to use them\n");
    EXPECT_EQ(FirstFrame("a.uop"),
              (std::map<std::pair<int, int>, std::uint16_t>{{{0, 0}, 0x7C00}, {{1, 0}, 0x03E0}}));
}

TEST_F(FrameOptions, AnchorsAndCentersInBulkGiveTheCentersAskedFor) {
    // Frames of 10 x 6 and 7 x 5 pixels.
    Bmp("walk/1.bmp", Picture(10, 6, R));
    Bmp("walk/2.png.bmp", Picture(7, 5, G));
    const std::string walk = folder_ / "walk";
    const std::string one = folder_ / "walk/1.bmp";
    struct Case {
        std::vector<std::string> frames;  // after --anim A:1
        std::vector<std::pair<int, int>> centers;
    };
    // A center is counted from the bottom-left corner, with up as negative. The default is the
    // middle, halves cut toward zero: 10 x 6 gives (5, -3) and 7 x 5 gives (3, -2). An --anchor
    // before the first frame holds for the whole animation; an option after a frame or folder
    // holds for what it follows, each file of a folder included. In the last row 25% of 10 is 2.5,
    // cut to 2.
    const Case cases[] = {
        {{walk}, {{5, -3}, {3, -2}}},
        {{walk, "--center", "4,-1"}, {{4, -1}, {4, -1}}},
        {{walk, "--anchor", "bottom-center"}, {{5, 0}, {3, 0}}},
        {{"--anchor", "top-left", walk}, {{0, -6}, {0, -5}}},
        {{"--anchor", "top-right", one, "--center", "1,1", walk}, {{1, 1}, {10, -6}, {7, -5}}},
        {{one, "--anchor", "25%,50%", one, "--anchor", "bottom-right"}, {{2, -3}, {10, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-o", folder_ / "c.uop", "--anim", "A:1"};
        args.insert(args.end(), c.frames.begin(), c.frames.end());
        const CommandOutcome built = RunBuild(args);
        ASSERT_EQ(built.status, 0) << built.err;
        std::vector<std::pair<int, int>> centers;
        const PatchContents contents = Read("c.uop");
        for (const PatchFrame& frame : contents.entries[0].frames)
            centers.emplace_back(frame.centerX, frame.centerY);
        EXPECT_EQ(centers, c.centers) << ::testing::PrintToString(c.frames);
    }

    // A manifest's animation gives its anchor or center once, and a folder; a
    // frame's own center or anchor comes first.
    std::ofstream(folder_.path() / "m.json") << R"({"animations": [
  {"name": "A", "block": 1, "anchor": "bottom-center", "frames": "walk/"},
  {"name": "B", "block": 2, "center": {"x": 9, "y": 9},
   "frames": [{"file": "walk/1.bmp"}, {"file": "walk/1.bmp", "anchor": "center"}]},
  {"name": "C", "block": 3, "anchor": "top-right", "frames": "walk"},
  {"name": "D", "block": 4, "frames": [{"file": "walk/1.bmp", "anchor": "20%,50%"},
                                        {"center": {"x": -1, "y": 2}, "file": "walk/1.bmp"}],
   "anchor": "bottom-left"}
]})";
    // The stream that wrote m.json was a temporary, closed at the end of its statement, so the
    // file is complete before the build reads it.
    const CommandOutcome listed =
        RunBuild({"-o", folder_ / "m.uop", "--manifest", folder_ / "m.json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const PatchContents contents = Read("m.uop");
    std::vector<std::pair<int, int>> centers;
    for (const PatchEntry& entry : contents.entries)
        for (const PatchFrame& frame : entry.frames)
            centers.emplace_back(frame.centerX, frame.centerY);
    // In order: A has its bottom-center for both files; B has its own 9, 9 and then the second
    // frame's center anchor; C has top-right; D has 20% of 10 = 2 and then the given -1, 2. D's
    // bottom-left is used by no frame, as both bring their own.
    EXPECT_EQ(centers, (std::vector<std::pair<int, int>>{
                           {5, 0}, {3, 0}, {9, 9}, {5, -3}, {10, -6}, {7, -5}, {2, -3}, {-1, 2}}));

    const CommandOutcome bad =
        RunBuild({"-o", folder_ / "x.uop", "--anim", "A:1", one, "--anchor", "middle"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--anchor middle: expected one of top-left"), std::string::npos)
        << bad.err;
}

TEST_F(FrameOptions, QuantizeFitsTheColoursOfAllFramesIntoOnePalette) {
    // 300 colours over two frames.
    Picture first(150, 2, W), second(150, 2, W);
    // Red holds x % 32 and green x / 32 in the five bits RGB555 keeps, so each x has its own
    // colour. Blue is 0x80 in one frame and 0x40 in the other, so no colour is shared: 150 + 150 =
    // 300, too many for 256 slots.
    for (int x = 0; x < 150; ++x) {
        first.at(x, 0) = static_cast<std::uint32_t>(0x800000 | (x / 32) << 11 | (x % 32) << 3);
        second.at(x, 1) =
            static_cast<std::uint32_t>(0x400000 | ((x + 150) / 32) << 11 | (x % 32) << 3);
    }
    const std::string a = Bmp("q1.bmp", first), b = Bmp("q2.bmp", second);
    const CommandOutcome overflow = RunBuild({"-o", folder_ / "o.uop", "--anim", "Q:1", a, b});
    EXPECT_NE(overflow.err.find("more colours than the palette's 256"), std::string::npos);

    for (const char* option : {"--quantize", "--dither"}) {
        const CommandOutcome fitted =
            RunBuild({"-o", folder_ / "q.uop", option, "--anim", "Q:1", a, b});
        ASSERT_EQ(fitted.status, 0) << fitted.err;
        EXPECT_EQ(fitted.err, "") << option;
        const PatchContents contents = Read("q.uop");
        EXPECT_LE(UsedPaletteSlots(contents.entries[0].palette), 256u);
        // The pictures are white, and so transparent, but for one row of 150 pixels each; none of
        // those may vanish when colours are merged.
        EXPECT_EQ(Drawn(contents.entries[0], contents.entries[0].frames[0]).size(), 150u);
        EXPECT_EQ(Drawn(contents.entries[0], contents.entries[0].frames[1]).size(), 150u);
    }
    // Colours that fit come through --quantize as they are.
    const std::string small = Bmp("s.bmp", Picture(3, {R, G, B}));
    ASSERT_EQ(RunBuild({"-o", folder_ / "s1.uop", "--anim", "S:1", small}).status, 0);
    ASSERT_EQ(RunBuild({"-o", folder_ / "s2.uop", "--quantize", "--anim", "S:1", small}).status, 0);
    // The bytes must match, so the option may not even reorder the palette when nothing has to be
    // fitted.
    EXPECT_EQ(ReadBytes(folder_ / "s1.uop"), ReadBytes(folder_ / "s2.uop"));
}

TEST_F(FrameOptions, StrictFailsOnEveryWarningAndWritesNothing) {
    const std::string fine = Bmp("fine.bmp", Picture(2, {R, G}));
    const std::string black = Bmp("black.bmp", Picture(2, {K, G}));
    Picture wide(600, 1, W);
    // Opaque pixels at both ends keep the full width in play: with the center at 550 the left one
    // lies 550 columns away, past the 512 the case is about.
    wide.at(0, 0) = R;
    wide.at(599, 0) = G;
    const std::string distant = Bmp("wide.bmp", wide);
    Picture many(300, 1, W);
    for (int x = 0; x < 300; ++x)
        many.at(x, 0) = static_cast<std::uint32_t>(0x800000 | (x / 32) << 11 | (x % 32) << 3);
    const std::string overflow = Bmp("many.bmp", many);
    struct Case {
        const char* what;
        std::vector<std::string> animations;
        int status;
    };
    // Two of the warnings come with a twin row where an option removes the cause: --keep-black and
    // --quantize turn status 1 into 0. E:2 names an animation without frames, which is left out
    // with a warning.
    const Case cases[] = {
        {"no warning", {"--anim", "A:1", fine}, 0},
        {"near-black dropped", {"--anim", "A:1", black}, 1},
        {"near-black kept", {"--keep-black", "--anim", "A:1", black}, 0},
        {"reach past 512", {"--anim", "A:1", distant, "--center", "550,0"}, 1},
        {"palette overflow", {"--anim", "A:1", overflow}, 1},
        {"overflow quantized", {"--quantize", "--anim", "A:1", overflow}, 0},
        {"animation left out", {"--anim", "A:1", fine, "--anim", "E:2"}, 1},
        {"one block twice", {"--anim", "A:1", fine, "--anim", "B:1", fine}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // --strict goes first so that erasing the first argument below takes away just that.
        std::vector<std::string> args = {"--strict", "-o", folder_ / "strict.uop"};
        args.insert(args.end(), c.animations.begin(), c.animations.end());
        // An earlier case may have written the file, which would then look like output of this
        // one.
        fs::remove(folder_.path() / "strict.uop");
        const CommandOutcome built = RunBuild(args);
        EXPECT_EQ(built.status, c.status) << built.err;
        EXPECT_EQ(fs::exists(folder_.path() / "strict.uop"), c.status == 0);
        if (c.status != 0) {
            EXPECT_NE(built.err.find(kWarning), std::string::npos) << built.err;
            EXPECT_NE(built.err.find("--strict"), std::string::npos) << built.err;
        }
        EXPECT_EQ(built.err.find("ERROR"), std::string::npos) << built.err;
        // Without --strict each is written, with its warning.
        args.erase(args.begin());
        // Warnings alone do not fail the build: each row gives status 0 once --strict is gone.
        EXPECT_EQ(RunBuild(args).status, 0);
    }
}

}  // namespace
}  // namespace quenfrel::test
