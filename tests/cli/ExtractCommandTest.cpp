/*
 * Runs the extract command on patches built in memory and saved to the test's folder, then reads
 * the PNGs back and compares them pixel by pixel with pictures worked out here. The expected
 * colors take the same path as a real frame: down to 15 bits, then widened to 8 bits a channel or
 * made transparent. Other tests call the drawing and naming functions directly, where a center, a
 * mark or a padded number is easier to check without a file. Refusals are checked by exit status,
 * by a part of the message and by the absence of the output folder.
 */
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <memory>
#include <random>

#include "cli/patchfile/ContactSheet.h"
#include "cli/patchfile/ExtractCommand.h"
#include "cli/patchfile/FramePicture.h"
#include "model/Color.h"
#include "model/RunHeader.h"
#include "tests/cli/PatchFolder.h"
#include "tests/support/RandomSprite.h"
#include "tests/support/TestPatches.h"

namespace quenfrel::cli {
namespace {

using namespace test;

constexpr Rgba kClear{0, 0, 0, 0};

// A PNG read back through stb_image, as 8-bit RGBA.
RgbaImage LoadPng(const std::string& path) {
    int width = 0, height = 0, channels = 0;
    // The deleter hands the buffer back to stb_image on every return. The last argument asks for
    // four channels whatever the file holds, which is why the loop below steps by 4 and `channels`
    // is not used.
    const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load(path.c_str(), &width, &height, &channels, 4), &stbi_image_free);
    if (!pixels) {
        // ADD_FAILURE records the failure and goes on, since the ASSERT macros can't be used in a
        // function that returns a value.
        ADD_FAILURE() << path << ": " << stbi_failure_reason();
        return {};
    }
    RgbaImage image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const stbi_uc* p = pixels.get() + 4 * (static_cast<std::size_t>(y) * width + x);
            image.Set(x, y, {p[0], p[1], p[2], p[3]});
        }
    }
    return image;
}

// Transparency is decided on the 15-bit value, after the conversion, so a source color counts as
// transparent by what it becomes. Red is in bits 10 to 14, green in 5 to 9 and blue in 0 to 4:
// 0x7C00 gives red 31, widened to 255, with the other two 0.
Rgba Expected(std::uint32_t color) {
    const std::uint16_t rgb555 = ColorToRgb555(color);
    if (IsTransparent(rgb555)) return kClear;
    return {Widen5(rgb555 >> 10 & 0x1F), Widen5(rgb555 >> 5 & 0x1F), Widen5(rgb555 & 0x1F), 255};
}

// The sizes are asserted first so that the loops stay inside both pictures. A failed assertion
// returns from this helper only; the calling test goes on.
void ExpectSame(const RgbaImage& actual, const RgbaImage& expected, const std::string& what) {
    ASSERT_EQ(actual.width(), expected.width()) << what;
    ASSERT_EQ(actual.height(), expected.height()) << what;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x)
            ASSERT_EQ(actual.Get(x, y), expected.Get(x, y)) << what << " at " << x << "," << y;
    }
}

using Extract = PatchFolder;

TEST_F(Extract, EveryFramePngHoldsItsPictureInRgb555WidenedOnTransparency) {
    // The fixed seed gives the same sequence of random numbers on every run, so a failure can be
    // repeated.
    std::mt19937 random(5);
    std::vector<Picture> pictures;
    // Room for all nine up front, so that no later emplace_back moves a picture already made.
    pictures.reserve(9);
    Project project;
    std::uniform_int_distribution<int> shift(-12, 12);
    for (int anim = 0; anim < 3; ++anim) {
        // The blocks are 40, -3 and 42; the negative one takes its sign through the patch and into
        // the file names.
        project.AppendAnimation(anim == 1 ? -3 : 40 + anim);
        for (int f = 0; f < 3; ++f) {
            Picture& picture = pictures.emplace_back(RandomSprite(random));
            FrameInfo frame = FrameOf(picture);
            // Moving the center must change the reported position only; the expected PNG below is
            // still the source picture, pixel for pixel. The sum is an int, hence the cast back.
            frame.centerX = static_cast<std::int16_t>(frame.centerX + shift(random));
            frame.centerY = static_cast<std::int16_t>(frame.centerY + shift(random));
            project.AppendFrame(static_cast<std::size_t>(anim), std::move(frame));
        }
    }
    const std::string patch = Save("sprites.uop", WriteProject(project));
    const CommandOutcome run = RunCommand(RunExtract, {patch, "-o", Path("out")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    // Collected as the frames are checked and compared with the whole folder at the end, so a
    // stray file fails the test as much as a missing one.
    std::set<std::string> expectedNames;
    for (std::size_t a = 0; a < 3; ++a) {
        const std::int32_t block = project.Animation(a).blockNumber;
        expectedNames.insert(SheetPngName(a, 3, block));
        for (std::size_t f = 0; f < 3; ++f) {
            const std::string name = FramePngName(a, 3, block, f, 3);
            expectedNames.insert(name);
            const Picture& source = pictures[a * 3 + f];
            RgbaImage expected(source.width, source.height);
            for (int y = 0; y < source.height; ++y) {
                for (int x = 0; x < source.width; ++x)
                    expected.Set(x, y, Expected(source.pixels[y * source.width + x]));
            }
            ExpectSame(LoadPng(Path("out/" + name)), expected, name);
            const FrameInfo& frame = project.Frame(a, f);
            // The reported row counts from the top of the picture, while centerY counts from its
            // bottom edge: height 6 with centerY 0 gives row 6, height 1 with centerY -1 gives row
            // 0.
            EXPECT_NE(run.out.find(name + ": " + std::to_string(source.width) + "x" +
                                   std::to_string(source.height) + ", center at (" +
                                   std::to_string(frame.centerX) + ", " +
                                   std::to_string(frame.height + frame.centerY) + ")\n"),
                      std::string::npos)
                << run.out;
        }
    }
    EXPECT_EQ(Names("out"), expectedNames);
    // The other names come from the naming functions; this one is spelled out, so a change of the
    // format itself shows here.
    EXPECT_NE(expectedNames.count("entry02_block-3_frame001.png"), 0u);

    // The sheet on disk is the one drawn from the frames.
    const PatchContents contents = ReadPatch(WriteProject(project));
    std::vector<FramePicture> frames;
    for (const PatchFrame& frame : contents.entries[2].frames)
        frames.push_back(DrawFrame(frame, contents.entries[2].palette));
    // The sheet returned here is a temporary, but it lives until the end of the full expression,
    // so its image is valid throughout the comparison.
    ExpectSame(LoadPng(Path("out/entry03_block42_sheet.png")), DrawContactSheet(frames)->image,
               "sheet");
}

// A frame of 2 x 2 with its center at its bottom-left corner, holding a run far
// up and left of its box and one inside it.
std::vector<std::uint8_t> PatchWithRunsOutsideTheBox() {
    AnimInfo anim;
    anim.blockNumber = 9;
    anim.palette[0] = 0x7C00;
    anim.palette[1] = 0x001F;
    FrameInfo frame;
    frame.width = 2;
    frame.height = 2;
    frame.runs = std::make_unique<RunNode>();
    // Offsets are relative to the center. This run covers columns -3 and -2 of row -5, while the
    // box covers columns 0 to 1 and rows -2 to -1; the run at (1, -1) below falls within it.
    frame.runs->header = PackRunHeader(-3, -5, 2);
    frame.runs->pixels = {0, 1};
    frame.runs->next = std::make_unique<RunNode>();
    frame.runs->next->header = PackRunHeader(1, -1, 1);
    frame.runs->next->pixels = {0};
    // The list closes with a node given neither header nor pixels; only the two nodes before it
    // add to the picture.
    frame.runs->next->next = std::make_unique<RunNode>();
    MemorySink file;
    const FrameInfo* frames[] = {&frame};
    FrameRecords records = FrameRecords::Of(frames);
    PatchWriter(file, 1).WriteEntry(anim.blockNumber, anim.palette, records);
    return file.data();
}

TEST_F(Extract, RunsOutsideTheFramesBoxGrowThePicture) {
    const std::string patch = Save("wide.uop", PatchWithRunsOutsideTheBox());
    const CommandOutcome run = RunCommand(RunExtract, {patch, "-o", Path("out")});
    ASSERT_EQ(run.status, 0) << run.err;
    RgbaImage expected(5, 5);  // offsets -3..1 across, -5..-1 down; the center at (3, 5)
    // Adding the center (3, 5) to an offset gives its place in the picture: the first run starts
    // at (-3 + 3, -5 + 5) = (0, 0), and the second lands on (1 + 3, -1 + 5) = (4, 4).
    expected.Set(0, 0, {255, 0, 0, 255});
    expected.Set(1, 0, {0, 0, 255, 255});
    expected.Set(4, 4, {255, 0, 0, 255});
    ExpectSame(LoadPng(Path("out/entry01_block9_frame001.png")), expected, "grown frame");
    EXPECT_NE(run.out.find("5x5, center at (3, 5); runs reach outside the frame's 2x2"),
              std::string::npos)
        << run.out;

    // A box too large to draw gives way to the runs alone.
    PatchFrame huge;
    huge.width = 30000;
    huge.height = 30000;
    huge.AddRun(PackRunHeader(4, -2, 2), 4, -2, std::vector<std::uint8_t>{0, 0});
    Palette palette{};
    palette[0] = 0x03E0;
    const FramePicture picture = DrawFrame(huge, palette);
    EXPECT_TRUE(picture.boxDropped);
    EXPECT_EQ(picture.image.width(), 2);
    EXPECT_EQ(picture.image.height(), 1);
    // The center is measured from the picture's top-left pixel, here offset (4, -2), so it is at
    // (0 - 4, 0 + 2). It may lie outside the picture, and a negative column is valid.
    EXPECT_EQ(picture.centerColumn, -4);
    EXPECT_EQ(picture.centerRow, 2);
    EXPECT_EQ(picture.image.Get(1, 0), (Rgba{0, 255, 0, 255}));
}

TEST(ContactSheet, PutsTheCentersOnOneRowAndMarksThem) {
    PatchFrame tall;  // 1 x 6, center at its bottom; one pixel at the top
    tall.width = 1;
    tall.height = 6;
    tall.AddRun(PackRunHeader(0, -6, 1), 0, -6, std::vector<std::uint8_t>{0});
    PatchFrame low;  // 3 x 1, center 10 pixels to its left, right on its row
    low.width = 3;
    low.height = 1;
    low.centerX = -10;
    low.centerY = -1;
    low.AddRun(PackRunHeader(10, 0, 3), 10, 0, std::vector<std::uint8_t>{1, 1, 1});
    Palette palette{};
    palette[0] = 0x7C00;
    palette[1] = 0x03E0;
    const std::vector<FramePicture> frames{DrawFrame(tall, palette), DrawFrame(low, palette)};
    const std::optional<ContactSheet> sheet = DrawContactSheet(frames);
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->centerColumns.size(), 2u);
    const int row = sheet->centerRow;
    const int tallColumn = sheet->centerColumns[0];
    const int lowColumn = sheet->centerColumns[1];
    // Offsets from a center hold on the sheet too: the tall frame's pixel is 6 rows above the
    // shared row, and the low frame's run covers columns 10 to 12 right of its own center.
    EXPECT_EQ(sheet->image.Get(tallColumn, row - 6), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(sheet->image.Get(lowColumn + 12, row), (Rgba{0, 255, 0, 255}));
    // The marks: whole over the background, half over a frame's pixel.
    EXPECT_EQ(sheet->image.Get(tallColumn, row), kCenterMark);
    // The mark is a cross, not a square: the corner between two arms stays clear, while the end of
    // an arm is drawn.
    EXPECT_EQ(sheet->image.Get(lowColumn + kCenterMarkArm, row - kCenterMarkArm), kClear);
    EXPECT_EQ(sheet->image.Get(lowColumn + kCenterMarkArm, row), kCenterMark);
    PatchFrame under = low;
    // Only the plain offset changes, not the packed header, so drawing has to go by the former.
    // The run now covers columns 2 to 4, and column 3, checked below, is its middle pixel: green
    // drops from 255 to 128, red and blue rise from 0 to 128, and alpha stays full.
    under.runs[0].xOffset = 2;  // its pixels now lie under the mark's arm
    const std::vector<FramePicture> marked{DrawFrame(under, palette)};
    const std::optional<ContactSheet> over = DrawContactSheet(marked);
    EXPECT_EQ(over->image.Get(over->centerColumns[0] + 3, over->centerRow),
              (Rgba{128, 128, 128, 255}));
    // Frames stand apart, in order, with the gap between them.
    EXPECT_LT(tallColumn + kCenterMarkArm + kSheetGap, lowColumn - kCenterMarkArm + 1);
}

TEST_F(Extract, AnInvalidPatchIsRefusedAndNothingIsWritten) {
    std::vector<std::uint8_t> bytes = PatchWithRunsOutsideTheBox();
    // One byte after the end is enough to make the patch invalid, and the message must point at
    // that byte, the last offset of the file. An invalid patch gives status 1, where bad usage
    // gives 2.
    bytes.push_back(0);
    const CommandOutcome run = RunCommand(RunExtract, {Save("bad.uop", bytes), "-o", Path("out")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("invalid at offset " + std::to_string(bytes.size() - 1)),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("nothing was extracted"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Path("out")));
}

TEST_F(Extract, AFreeSlotIsDrawnTransparentWithAWarning) {
    std::vector<std::uint8_t> bytes = PatchWithRunsOutsideTheBox();
    // Adds up to 557, the offset of the first pixel index of the first run. The assertion below
    // expects the 0 stored there, and stops the test if another value shows that the layout has
    // moved.
    const std::size_t firstIndex = 12 + 13 + 516 + 4 + 8 + 4;
    ASSERT_EQ(bytes.at(firstIndex), 0);
    // The patch's palette sets only slots 0 and 1, so 77 names a slot without a color. That is a
    // warning and not an error: the status stays 0 and the pixel, at the top left of the grown
    // picture, comes out clear.
    bytes[firstIndex] = 77;
    const CommandOutcome run = RunCommand(RunExtract, {Save("odd.uop", bytes), "-o", Path("out")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("warning at offset " + std::to_string(firstIndex)), std::string::npos)
        << run.err;
    EXPECT_EQ(LoadPng(Path("out/entry01_block9_frame001.png")).Get(0, 0), kClear);
}

TEST_F(Extract, BadUsageGetsStatusTwo) {
    const std::string patch = Save("ok.uop", PatchWithRunsOutsideTheBox());
    const std::string file = Save("file.txt", {1, 2, 3});
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Each row breaks one rule and expects a telling part of the message. The last two have
    // well-formed arguments and fail on what is on disk: a patch that doesn't exist, and a file
    // where a folder is needed.
    const Case cases[] = {
        {{}, "no patch file given"},
        {{patch}, "no folder given"},
        {{patch, "-o"}, "-o needs a folder"},
        {{patch, "-o", Path("a"), "-o", Path("b")}, "-o is given twice"},
        {{patch, "--png", "-o", Path("a")}, "unknown option \"--png\""},
        {{patch, patch, "-o", Path("a")}, "is a second"},
        {{Path("none.uop"), "-o", Path("a")}, "none.uop: no such file"},
        {{patch, "-o", file}, "is not a folder"},
    };
    for (const Case& c : cases) {
        const CommandOutcome run = RunCommand(RunExtract, c.args);
        EXPECT_EQ(run.status, 2) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    // Several rows name this folder, and none of them may have created it.
    EXPECT_FALSE(std::filesystem::exists(Path("a")));
    EXPECT_EQ(RunCommand(RunExtract, {"-h"}).status, 0);
}

// Indexes start at 0 and the names at 1. Entries get at least two digits and frames three, more if
// the count needs them: entry 4 of 120 becomes 005, and frame 9 of 1500 becomes 0010. The block
// number is never padded.
TEST(ExtractNames, PadToTheLargestNumberAndKeepTheSign) {
    EXPECT_EQ(FramePngName(0, 1, -3, 0, 1), "entry01_block-3_frame001.png");
    EXPECT_EQ(FramePngName(119, 120, 7, 1499, 1500), "entry120_block7_frame1500.png");
    EXPECT_EQ(FramePngName(4, 120, 7, 9, 1500), "entry005_block7_frame0010.png");
    EXPECT_EQ(SheetPngName(0, 2, 2147483647), "entry01_block2147483647_sheet.png");
}

}  // namespace
}  // namespace quenfrel::cli
