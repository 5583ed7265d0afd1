/*
 * Runs the extract command on patches built in memory and compares the PNG files, report and error
 * text with the expected ones. The command tests share a path: Save writes a patch's bytes into
 * the fixture's folder, RunCommand returns status, out and err, and LoadPng or Names looks at the
 * output folder. Two tests hand frames straight to the render functions, and one checks file names
 * alone. Status 0 means success, 1 a refused patch, 2 bad usage or an output that can't be
 * written. Run offsets count from a frame's center, rows above it negative.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

#include "cli/commands/ExtractCommand.h"
#include "cli/commands/InspectCommand.h"
#include "cli/commands/PreviewCommand.h"
#include "cli/commands/UnpackCommand.h"
#include "model/Colour.h"
#include "model/RunHeader.h"
#include "render/ContactSheet.h"
#include "render/FrameCanvas.h"
#include "tests/cli/commands/PatchFolder.h"
#include "tests/picture/AllocationProbe.h"
#include "tests/support/PipeFeeder.h"
#include "tests/support/PngRead.h"
#include "tests/support/RandomSprite.h"
#include "tests/support/TestPatches.h"
#include "tests/support/TestProject.h"

namespace quenfrel::cli {
namespace {

using namespace test;

constexpr picture::Rgba kClear{0, 0, 0, 0};

// Goes through RGB555 as the patch does, so precision beyond five bits a channel is lost before
// the compare. Red sits in bits 10 to 14, green in 5 to 9, blue in 0 to 4: 0x7C00 gives 31, 0 and
// 0, which widen to 255, 0 and 0.
picture::Rgba Expected(std::uint32_t colour) {
    const std::uint16_t rgb555 = ColourToRgb555(colour);
    if (IsTransparent(rgb555)) return kClear;
    return {Widen5(rgb555 >> 10 & 0x1F), Widen5(rgb555 >> 5 & 0x1F), Widen5(rgb555 & 0x1F), 255};
}

// The size is compared first, so Get is asked only for pixels both pictures have. A fatal ASSERT
// leaves just this helper, not the calling test, and stops at the first differing pixel instead of
// printing thousands.
void ExpectSame(const picture::RgbaImage& actual, const picture::RgbaImage& expected,
                const std::string& what) {
    ASSERT_EQ(actual.width(), expected.width()) << what;
    ASSERT_EQ(actual.height(), expected.height()) << what;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x)
            ASSERT_EQ(actual.Get(x, y), expected.Get(x, y)) << what << " at " << x << "," << y;
    }
}

using Extract = PatchFolder;

TEST_F(Extract, EveryFramePngHoldsItsPictureInRgb555WidenedOnTransparency) {
    std::mt19937 random(5);
    std::vector<Picture> pictures;
    // Reserves all nine places, so that no emplace_back moves the pictures already stored while
    // frames made from them are still in use.
    pictures.reserve(9);
    Project project;
    std::uniform_int_distribution<int> shift(-12, 12);
    for (int anim = 0; anim < 3; ++anim) {
        // Blocks 40, -3 and 42: the negative one puts a minus sign into the file names, and the
        // numbers do not follow the order of the entries.
        project.AppendAnimation(anim == 1 ? -3 : 40 + anim);
        for (int f = 0; f < 3; ++f) {
            Picture& picture = pictures.emplace_back(RandomSprite(random));
            FrameInfo frame = FrameOf(picture);
            // A shift of up to 12 pixels can put the center outside the picture. Only the reported
            // center may change by it, not the size or the pixels.
            frame.centerX = static_cast<std::int16_t>(frame.centerX + shift(random));
            frame.centerY = static_cast<std::int16_t>(frame.centerY + shift(random));
            project.AppendFrame(static_cast<std::size_t>(anim), std::move(frame));
        }
    }
    const std::string patch = Save("sprites.uop", WriteProject(project));
    const CommandOutcome run =
        RunCommand(RunExtract, {patch, "-o", Path("out"), "--canvas", "declared"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    std::set<std::string> expectedNames;
    for (std::size_t a = 0; a < 3; ++a) {
        const std::int32_t block = project.Animation(a).blockNumber;
        expectedNames.insert(SheetPngName(a, 3, block));
        for (std::size_t f = 0; f < 3; ++f) {
            const std::string name = FramePngName(a, 3, block, f, 3);
            expectedNames.insert(name);
            // Pictures lie in one flat list in the order they were appended, so animation 2, frame
            // 1 is number 7.
            const Picture& source = pictures[a * 3 + f];
            picture::RgbaImage expected(source.width, source.height);
            for (int y = 0; y < source.height; ++y) {
                for (int x = 0; x < source.width; ++x)
                    expected.Set(x, y, Expected(source.pixels[y * source.width + x]));
            }
            ExpectSame(LoadPng(Path("out/" + name)), expected, name);
            const FrameInfo& frame = project.Frame(a, f);
            // The center's row is told from the top, but centerY counts from the bottom edge: a
            // height of 20 with centerY -5 gives row 15.
            EXPECT_NE(
                run.out.find(name + ": " + std::to_string(source.width) + "x" +
                             std::to_string(source.height) + ", center at column " +
                             std::to_string(frame.centerX) + ", row " +
                             std::to_string(frame.height + frame.centerY) + " from the top\n"),
                std::string::npos)
                << run.out;
        }
    }
    // Comparing whole sets also catches a file too many, such as a temporary one left behind.
    EXPECT_EQ(Names("out"), expectedNames);
    EXPECT_NE(expectedNames.count("entry02_block-3_frame001.png"), 0u);

    // The sheet on disk is the one drawn from the frames.
    const PatchContents contents = ReadPatch(WriteProject(project));
    const PatchEntry& third = contents.entries[2];
    std::vector<render::FrameRows> rows;
    std::vector<render::CanvasBox> canvases;
    for (const PatchFrame& frame : third.frames) {
        rows.emplace_back(frame);
        canvases.push_back(render::CanvasOf(frame, render::CanvasChoice::Declared));
    }
    const std::vector<render::SheetLayout> sheets = render::LayOutSheets(canvases);
    ASSERT_EQ(sheets.size(), 1u);
    const render::DrawnPalette colours(third.palette);
    ExpectSame(LoadPng(Path("out/entry03_block42_sheet.png")),
               render::Render(render::SheetPicture(sheets[0], rows, canvases, colours)), "sheet");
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
    // The first run covers columns -3 and -2 on row -5, outside the box of columns 0 to 1 and rows
    // -2 to -1. The second is the single pixel at column 1, row -1, the box's bottom-right one.
    frame.runs =
        test::RunListOf({{PackRunHeader(-3, -5, 2), {0, 1}}, {PackRunHeader(1, -1, 1), {0}}});
    const FrameInfo* frames[] = {&frame};
    return WriteEntryOf(anim.blockNumber, anim.palette, frames);
}

TEST_F(Extract, RunsOutsideTheFramesBoxGrowThePicture) {
    const std::string patch = Save("wide.uop", PatchWithRunsOutsideTheBox());
    const CommandOutcome run =
        RunCommand(RunExtract, {patch, "-o", Path("out"), "--canvas", "declared"});
    ASSERT_EQ(run.status, 0) << run.err;
    picture::RgbaImage expected(5, 5);  // offsets -3..1 across, -5..-1 down; the center at (3, 5)
    // Adding 3 to the column and 5 to the row turns an offset into a pixel: the first run starts
    // at (-3 + 3, -5 + 5) = (0, 0), and the lone pixel lands at (1 + 3, -1 + 5) = (4, 4).
    expected.Set(0, 0, {255, 0, 0, 255});
    expected.Set(1, 0, {0, 0, 255, 255});
    expected.Set(4, 4, {255, 0, 0, 255});
    ExpectSame(LoadPng(Path("out/entry01_block9_frame001.png")), expected, "grown frame");
    // Row 5 lies just below the last row, 4, because a center at the bottom edge is not itself a
    // pixel of a declared canvas.
    EXPECT_NE(
        run.out.find(
            "5x5, center at column 3, row 5 from the top; runs reach outside the frame's 2x2"),
        std::string::npos)
        << run.out;
}

// A frame that declares far more than its runs hold.
PatchFrame LoneRunIn(int width, int height) {
    PatchFrame frame;
    frame.width = static_cast<std::int16_t>(width);
    frame.height = static_cast<std::int16_t>(height);
    frame.AddRun(PackRunHeader(4, -2, 2), 4, -2, std::vector<std::uint8_t>{0, 0});
    return frame;
}

// Right and bottom edges are exclusive, so {0, -2, 6, 1} is 6 by 3 pixels. The bounding box
// ignores the declared size, hence one result for 30000 x 30000 and 0 x 0. The declared box of 3 x
// 4 starts as columns 0 to 2 and rows -4 to -1, and the run pushes its right edge to 6. An empty
// declared box adds nothing, not even the center, which leaves the run alone.
TEST(FrameCanvas, TheBoundingBoxHoldsTheRunsAndTheCenter) {
    Palette palette{};
    palette[0] = 0x03E0;
    const render::DrawnPalette colours(palette);
    struct Case {
        render::CanvasChoice choice;
        int width, height;
        render::CanvasBox canvas;
    };
    const Case cases[] = {
        // The runs at x 4..5 on row -2, and the center pixel at (0, 0).
        {render::CanvasChoice::Bbox, 30000, 30000, {0, -2, 6, 1}},
        {render::CanvasChoice::Bbox, 0, 0, {0, -2, 6, 1}},
        // The declared box, center at its bottom left, grown to the runs.
        {render::CanvasChoice::Declared, 3, 4, {0, -4, 6, 0}},
        {render::CanvasChoice::Declared, 0, 0, {4, -2, 6, -1}},
    };
    for (const Case& c : cases) {
        const PatchFrame frame = LoneRunIn(c.width, c.height);
        const render::CanvasBox canvas = render::CanvasOf(frame, c.choice);
        EXPECT_EQ(std::tie(canvas.left, canvas.top, canvas.right, canvas.bottom),
                  std::tie(c.canvas.left, c.canvas.top, c.canvas.right, c.canvas.bottom))
            << c.width << "x" << c.height;
        const render::FrameRows rows(frame);
        const picture::RgbaImage image =
            render::Render(render::FramePicture(rows, colours, canvas));
        // Subtracting the left and top edges moves an offset into the picture: with the canvas {4,
        // -2, 6, -1} the run fills pixels (0, 0) and (1, 0).
        EXPECT_EQ(image.Get(4 - canvas.left, -2 - canvas.top), (picture::Rgba{0, 255, 0, 255}));
        EXPECT_EQ(image.Get(5 - canvas.left, -2 - canvas.top), (picture::Rgba{0, 255, 0, 255}));
    }
}

TEST(ContactSheet, PutsTheCentersOnOneRowAndMarksThem) {
    PatchFrame tall;  // 1 x 6, center at its bottom; one pixel at the top
    tall.width = 1;
    tall.height = 6;
    tall.AddRun(PackRunHeader(0, -6, 1), 0, -6, std::vector<std::uint8_t>{0});
    PatchFrame low;  // 3 x 1, center 10 pixels to its left, right on its row
    low.width = 3;
    low.height = 1;
    // The run at offset 10 starts at column -10 + 10 = 0 of the frame, on row 1 - 1 + 0 = 0, so
    // its pixels lie level with the center.
    low.centerX = -10;
    low.centerY = -1;
    low.AddRun(PackRunHeader(10, 0, 3), 10, 0, std::vector<std::uint8_t>{1, 1, 1});
    Palette palette{};
    palette[0] = 0x7C00;
    palette[1] = 0x03E0;
    const render::DrawnPalette colours(palette);
    // Draws the frames on their declared canvases onto one sheet.
    struct Drawn {
        render::SheetLayout layout;
        picture::RgbaImage image;
    };
    // Everything SheetPicture is given lives until Render returns, and Drawn carries off its
    // layout and image by value. EXPECT stands in for ASSERT, which can only be used where the
    // function returns nothing.
    const auto draw = [&](std::vector<PatchFrame> frames) {
        std::vector<render::FrameRows> rows;
        std::vector<render::CanvasBox> canvases;
        for (const PatchFrame& frame : frames) {
            rows.emplace_back(frame);
            canvases.push_back(render::CanvasOf(frame, render::CanvasChoice::Declared));
        }
        const std::vector<render::SheetLayout> sheets = render::LayOutSheets(canvases);
        EXPECT_EQ(sheets.size(), 1u);
        return Drawn{sheets[0],
                     render::Render(render::SheetPicture(sheets[0], rows, canvases, colours))};
    };
    const Drawn sheet = draw({tall, low});
    ASSERT_EQ(sheet.layout.centerColumns.size(), 2u);
    const int row = sheet.layout.centerRow;
    const int tallColumn = sheet.layout.centerColumns[0];
    const int lowColumn = sheet.layout.centerColumns[1];
    EXPECT_EQ(sheet.image.Get(tallColumn, row - 6), (picture::Rgba{255, 0, 0, 255}));
    EXPECT_EQ(sheet.image.Get(lowColumn + 12, row), (picture::Rgba{0, 255, 0, 255}));
    // The marks: whole over the background, half over a frame's pixel.
    EXPECT_EQ(sheet.image.Get(tallColumn, row), render::kCenterMark);
    // The corner between two arms stays clear, so the mark is a cross and not a filled square.
    EXPECT_EQ(sheet.image.Get(lowColumn + render::kCenterMarkArm, row - render::kCenterMarkArm),
              kClear);
    EXPECT_EQ(sheet.image.Get(lowColumn + render::kCenterMarkArm, row), render::kCenterMark);
    PatchFrame under = low;
    under.runs[0].xOffset = 2;  // its pixels now lie under the mark's arm
    const Drawn over = draw({under});
    // Column 3 holds the middle one of the pixels at 2 to 4. Its green drops from 255 to 128 while
    // red and blue rise from 0 to 128, half way to the mark's colour.
    EXPECT_EQ(over.image.Get(over.layout.centerColumns[0] + 3, over.layout.centerRow),
              (picture::Rgba{128, 128, 128, 255}));
    // Frames stand apart, in order, with the gap between them.
    EXPECT_LT(tallColumn + render::kCenterMarkArm + render::kSheetGap,
              lowColumn - render::kCenterMarkArm + 1);
}

TEST_F(Extract, AnInvalidPatchIsRefusedAndNothingIsWritten) {
    std::vector<std::uint8_t> bytes = PatchWithRunsOutsideTheBox();
    // One byte after a complete patch makes it invalid, and the error has to name that byte's
    // offset, which is the old length.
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
    // The sum is 557, the place of the first run's first index. The assertion after it finds the 0
    // written there, so a change in the layout fails at that line instead of spoiling some other
    // field.
    const std::size_t firstIndex = 12 + 13 + 516 + 4 + 8 + 4;
    ASSERT_EQ(bytes.at(firstIndex), 0);
    // Slot 77 was never filled and holds 0, a transparent value. That brings a warning but no
    // refusal, and the pixel at the top left, otherwise red, comes out clear.
    bytes[firstIndex] = 77;
    const CommandOutcome run = RunCommand(RunExtract, {Save("odd.uop", bytes), "-o", Path("out")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("warning at offset " + std::to_string(firstIndex)), std::string::npos)
        << run.err;
    EXPECT_EQ(LoadPng(Path("out/entry01_block9_frame001.png")).Get(0, 0), kClear);
}

// The reader's warning reads alike in every command that reads a patch.
TEST_F(Extract, AFreeSlotGetsOneWordingInEveryCommand) {
    std::vector<std::uint8_t> bytes = PatchWithRunsOutsideTheBox();
    const std::size_t firstIndex = 12 + 13 + 516 + 4 + 8 + 4;
    bytes[firstIndex] = 77;
    const std::string patch = Save("odd.uop", bytes);
    const std::string warning = "warning at offset " + std::to_string(firstIndex) +
                                ": entry 1 frame 1 uses palette slot 77 at offset " +
                                std::to_string(firstIndex) + ", which is free (0)";
    const struct {
        CommandEntry run;
        const char* command;
        const char* folder;
    } commands[] = {
        {RunExtract, "extract", "pictures"},
        {RunPreview, "preview", "page"},
        {RunUnpack, "unpack", "project"},
    };
    // Each command writes into a folder of its own, so none meets another's output. Only the
    // prefix with the command's name may differ.
    for (const auto& c : commands) {
        const CommandOutcome run = RunCommand(c.run, {patch, "-o", Path(c.folder)});
        ASSERT_EQ(run.status, 0) << c.command << ": " << run.err;
        EXPECT_NE(run.err.find(CommandPrefix(c.command) + patch + ": " + warning),
                  std::string::npos)
            << run.err;
    }
    // The inspect command has the warning in its ordinary output, at the start of a line and with
    // no command prefix.
    const CommandOutcome inspected = RunCommand(RunInspect, {patch});
    EXPECT_NE(inspected.out.find("\n" + warning), std::string::npos) << inspected.out;
}

TEST_F(Extract, BadUsageGetsStatusTwo) {
    const std::string patch = Save("ok.uop", PatchWithRunsOutsideTheBox());
    const std::string file = Save("file.txt", {1, 2, 3});
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // With no arguments at all, the missing patch is told ahead of the missing folder. The --fps
    // rows show two rules: it needs --gif, and then a value from 1 to 50.
    const Case cases[] = {
        {{}, "no patch file given"},
        {{patch}, "no folder given"},
        {{patch, "-o"}, "-o needs a value (DIR)"},
        {{patch, "-o", Path("a"), "-o", Path("b")},
         "-o " + Path("b") + ": the folder is already given (-o " + Path("a") + ")"},
        {{patch, "--png", "-o", Path("a")}, "unknown option \"--png\""},
        {{patch, patch, "-o", Path("a")}, "is a second"},
        {{Path("none.uop"), "-o", Path("a")}, "none.uop: no such file"},
        {{patch, "-o", file}, "is not a folder"},
        {{patch, "-o", Path("a"), "--canvas"}, "--canvas needs a value (BOX)"},
        {{patch, "-o", Path("a"), "--canvas", "round"},
         "--canvas round: the canvas is bbox, declared or common"},
        {{patch, "-o", Path("a"), "--fps", "12"}, "give it with --gif"},
        {{patch, "-o", Path("a"), "--gif", "--fps", "0"},
         "--fps 0: the number of frames a second is 1 to 50"},
    };
    for (const Case& c : cases) {
        const CommandOutcome run = RunCommand(RunExtract, c.args);
        EXPECT_EQ(run.status, 2) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    // Many cases name this folder and none may leave it behind, so the arguments have to be
    // checked before it is made.
    EXPECT_FALSE(std::filesystem::exists(Path("a")));
    EXPECT_EQ(RunCommand(RunExtract, {"-h"}).status, 0);
}

// A patch of one animation (block 9, slot 0 red) whose frames declare the given
// sizes, each with the center at its bottom left and, when `withRun`, a run of
// two pixels just above the center.
std::vector<std::uint8_t> PatchOfSizes(const std::vector<std::pair<int, int>>& sizes,
                                       bool withRun) {
    AnimInfo anim;
    anim.blockNumber = 9;
    anim.palette[0] = 0x7C00;
    // Sized once before any address is taken: view keeps pointers into frames, which a later
    // growth would leave dangling.
    std::vector<FrameInfo> frames(sizes.size());
    std::vector<const FrameInfo*> view;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        FrameInfo& frame = frames[i];
        frame.width = static_cast<std::int16_t>(sizes[i].first);
        frame.height = static_cast<std::int16_t>(sizes[i].second);
        frame.runs =
            withRun ? test::RunListOf({{PackRunHeader(0, -1, 2), {0, 0}}}) : test::RunListOf({});
        view.push_back(&frame);
    }
    return WriteEntryOf(anim.blockNumber, anim.palette, view);
}

// The width and height in a PNG file's header, without decoding it.
std::pair<int, int> PngSize(const std::string& path) {
    // A PNG begins with 8 signature bytes and the IHDR chunk's 4-byte length and 4-byte type, so
    // the width is at 16 and the height at 20. A shorter file gives {0, 0}, which matches no
    // expected size.
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    if (bytes.size() < 24) return {0, 0};
    const auto word = [&](std::size_t at) {
        // Numbers in a PNG are big-endian: the bytes 0, 0, 7, 0xD0 make 7 * 256 + 208 = 2000.
        return int(bytes[at]) << 24 | int(bytes[at + 1]) << 16 | int(bytes[at + 2]) << 8 |
               int(bytes[at + 3]);
    };
    return {word(16), word(20)};
}

TEST_F(Extract, AFrameFarLargerThanItsRunsCostsWhatItsPictureDoes) {
    // Without runs the bounding box holds just the center pixel, 1 x 1. The declared box would
    // take 8192 x 8191 x 4 bytes, about 268 million, from a patch of 557.
    const std::string patch = Save("empty.uop", PatchOfSizes({{8192, 8191}}, false));
    ASSERT_EQ(ReadBytes(patch).size(), 557u);
    const CommandOutcome bbox = RunCommand(RunExtract, {patch, "-o", Path("bbox")});
    ASSERT_EQ(bbox.status, 0) << bbox.err;
    EXPECT_EQ(PngSize(Path("bbox/entry01_block9_frame001.png")), std::pair(1, 1));
    EXPECT_NE(bbox.out.find("frame001.png: 1x1, center at column 0, row 0 from the top; the runs' "
                            "bounding box with the center (the frame's own box is 8192x8191, "
                            "center at column 0, row 8191 from the top)"),
              std::string::npos)
        << bbox.out;

    // The declared box is written a row at a time: nothing near its size is held.
    const std::string tall = Save("tall.uop", PatchOfSizes({{2000, 3000}, {2000, 3000}}, true));
    // The probe starts after the patch is built and is read before LoadPng, which decodes a whole
    // picture of 2000 x 3000 x 4 = 24,000,000 bytes. The limit, 1 << 20, is 1,048,576 bytes and
    // holds for the sheet of both frames as well.
    test::AllocationProbe probe;
    const CommandOutcome declared =
        RunCommand(RunExtract, {tall, "-o", Path("declared"), "--canvas", "declared"});
    ASSERT_EQ(declared.status, 0) << declared.err;
    EXPECT_LT(probe.Largest(), 1u << 20);
    EXPECT_EQ(PngSize(Path("declared/entry01_block9_frame002.png")), std::pair(2000, 3000));
    const picture::RgbaImage picture = LoadPng(Path("declared/entry01_block9_frame002.png"));
    EXPECT_EQ(picture.Get(1, 2999), (picture::Rgba{255, 0, 0, 255}));  // just above the center
    EXPECT_EQ(picture.Get(2, 2999), kClear);
}

TEST_F(Extract, SheetsTooLargeForOnePictureAreSplitWithEveryFrameWhole) {
    // Two of 6000 fit within 16384 pixels across, three don't; one of 20000 stands
    // alone. Each cell is its frame's box and its center's mark, 3 pixels to the
    // left and 4 below it, with 4 between cells.
    const std::string patch = Save(
        "wide.uop", PatchOfSizes({{6000, 10}, {6000, 10}, {6000, 10}, {20000, 10}, {9, 9}}, true));
    const CommandOutcome run =
        RunCommand(RunExtract, {patch, "-o", Path("out"), "--canvas", "declared"});
    ASSERT_EQ(run.status, 0) << run.err;
    struct Sheet {
        const char* name;
        const char* says;
    };
    // A frame of 6000 takes 6003 columns, so sheet 1 is 4 + 6003 + 4 + 6003 + 4 = 12018 wide, and
    // a third frame would make it 18025. The height is 4 + 10 + 4 + 4 = 22. The 9 x 9 frame gives
    // 12 + 8 = 20 by 13 + 8 = 21; it gets no place beside frame 3, as frames stay in order.
    const Sheet sheets[] = {
        {"entry01_block9_sheet1.png", "2 frames, 12018x22 (frames 1 to 2 of 5)"},
        {"entry01_block9_sheet2.png", "1 frame, 6011x22 (frames 3 to 3 of 5)"},
        {"entry01_block9_sheet3.png", "1 frame, 20011x22 (frames 4 to 4 of 5)"},
        {"entry01_block9_sheet4.png", "1 frame, 20x21 (frames 5 to 5 of 5)"},
    };
    for (const Sheet& sheet : sheets) {
        EXPECT_NE(run.out.find(std::string(sheet.name) + ": " + sheet.says), std::string::npos)
            << run.out;
    }
    EXPECT_EQ(Names("out").size(), 5u + 4u);
    // The second frame's pixel right of its mark, on the row above the centers.
    const picture::RgbaImage first = LoadPng(Path("out/entry01_block9_sheet1.png"));
    // The second center is at column 4 + 6003 + 4 + 3 = 6014, row 14. Column 6014 itself is under
    // the mark's upright arm, so the test looks one to the right, at the run's second pixel, and
    // then at the clear one after it.
    const int column = render::kSheetGap + 6003 + render::kSheetGap + render::kCenterMarkArm;
    const int row = render::kSheetGap + 10;
    EXPECT_EQ(first.Get(column + 1, row - 1), (picture::Rgba{255, 0, 0, 255}));
    EXPECT_EQ(first.Get(column + 2, row - 1), kClear);
}

TEST_F(Extract, TheFilesAreTheSameForAnyNumberOfThreads) {
    std::mt19937 random(11);
    Project project;
    std::vector<Picture> pictures;
    pictures.reserve(24);
    for (int anim = 0; anim < 4; ++anim) {
        project.AppendAnimation(anim);
        for (int f = 0; f < 6; ++f)
            project.AppendFrame(static_cast<std::size_t>(anim),
                                FrameOf(pictures.emplace_back(RandomSprite(random))));
    }
    const std::string patch = Save("sprites.uop", WriteProject(project));
    std::vector<CommandOutcome> runs;
    // One thread is the yardstick for the others. The order matters: the report checks below take
    // runs[0], runs[1] and runs[2] for 1, 3 and 8 threads.
    for (const char* threads : {"1", "3", "8"}) {
        runs.push_back(RunCommand(
            RunExtract, {patch, "-o", Path(std::string("t") + threads), "--threads", threads}));
        ASSERT_EQ(runs.back().status, 0) << runs.back().err;
    }
    std::vector<std::string> others{"t3", "t8"};
#ifndef _WIN32
    // And from a pipe, which is read once and kept aside for the drawing.
    PipeFeeder pipe(Path("pipe"), ReadBytes(patch), true);
    // No --threads here, so the default count has to give the same files too.
    runs.push_back(RunCommand(RunExtract, {Path("pipe"), "-o", Path("tp")}));
    pipe.HeldOpenUntilReaderDone();
    ASSERT_EQ(runs.back().status, 0) << runs.back().err;
    others.push_back("tp");
#endif
    const std::set<std::string> names = Names("t1");
    EXPECT_EQ(names.size(), 4u * 7u);
    for (const std::string& other : others) {
        EXPECT_EQ(Names(other), names);
        for (const std::string& name : names) {
            EXPECT_EQ(ReadBytes(Path(other + "/" + name)), ReadBytes(Path("t1/" + name)))
                << other << "/" << name;
        }
    }
    // The report too, in patch order, but for the folder's name.
    const auto report = [](std::string text, const std::string& folder) {
        // Searches from the front again after each replacement, and ends because DIR does not
        // contain the folder's path.
        for (std::size_t at; (at = text.find(folder)) != std::string::npos;)
            text.replace(at, folder.size(), "DIR");
        return text;
    };
    EXPECT_EQ(report(runs[1].out, Path("t3")), report(runs[0].out, Path("t1")));
    EXPECT_EQ(report(runs[2].out, Path("t8")), report(runs[0].out, Path("t1")));
}

TEST_F(Extract, WritesOnlyItsOwnFilesWholeOrNotAtAll) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#else
    const std::string patch = Save("two.uop", PatchOfSizes({{4, 4}, {4, 4}}, true));
    std::filesystem::create_directories(Path("out"));
    const std::string outside = Save("precious.txt", {'k', 'e', 'e', 'p'});
    // A link planted at a frame's name, one that leads nowhere, and a folder at
    // the sheet's name, which can't be replaced: the frames come before it.
    std::filesystem::create_symlink(outside, Path("out/entry01_block9_frame001.png"));
    std::filesystem::create_symlink(Path("nowhere/x.png"), Path("out/entry01_block9_frame002.png"));
    std::filesystem::create_directories(Path("out/entry01_block9_sheet.png"));
    // With one thread the work goes in order, so both frames are on disk when the sheet fails.
    const CommandOutcome run = RunCommand(
        RunExtract, {patch, "-o", Path("out"), "--threads", "1", "--canvas", "declared"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("entry01_block9_sheet.png: is a folder"), std::string::npos) << run.err;
    // Following the link would have overwritten this file; the new PNG has to take the link's
    // place instead.
    EXPECT_EQ(ReadBytes(outside), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_FALSE(std::filesystem::exists(Path("nowhere")));
    for (const char* frame :
         {"out/entry01_block9_frame001.png", "out/entry01_block9_frame002.png"}) {
        // symlink_status looks at the name itself and not at a link's target, so a link still
        // standing there would not pass as a regular file.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(Path(frame))));
        EXPECT_EQ(LoadPng(Path(frame)).Get(0, 3), (picture::Rgba{255, 0, 0, 255})) << frame;
    }
    EXPECT_EQ(Names("out"),
              (std::set<std::string>{"entry01_block9_frame001.png", "entry01_block9_frame002.png",
                                     "entry01_block9_sheet.png"}));
#endif
}

// Indices count from 0 and names from 1, so index 119 of 120 becomes entry120. Padding follows the
// total, with at least two digits for entries and three for frames: the tenth of 1500 frames is
// 0010. The last block is the largest signed 32-bit value.
TEST(ExtractNames, PadToTheLargestNumberAndKeepTheSign) {
    EXPECT_EQ(FramePngName(0, 1, -3, 0, 1), "entry01_block-3_frame001.png");
    EXPECT_EQ(FramePngName(119, 120, 7, 1499, 1500), "entry120_block7_frame1500.png");
    EXPECT_EQ(FramePngName(4, 120, 7, 9, 1500), "entry005_block7_frame0010.png");
    EXPECT_EQ(SheetPngName(0, 2, 2147483647), "entry01_block2147483647_sheet.png");
}

}  // namespace
}  // namespace quenfrel::cli
