// The GIFs of `extract --gif` and `preview --gif`, read back through giflib.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cli/commands/ExtractCommand.h"
#include "cli/commands/PreviewCommand.h"
#include "model/Project.h"
#include "patch/PatchReader.h"
#include "render/AnimationGif.h"
#include "render/FrameCanvas.h"
#include "tests/cli/commands/PatchFolder.h"
#include "tests/cli/commands/PatchOfSprites.h"
#include "tests/support/PngRead.h"
#include "tests/support/TestProject.h"

namespace quenfrel::cli {
namespace {

using namespace test;

// Closing also frees the saved images and colour maps, so references into them hold only while the
// Gif lives. The error code is dropped because a deleter has no way to return it.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using Gif = std::unique_ptr<GifFileType, GifCloser>;

// Returns null after recording a failure. ASSERT macros need a void function, so callers must
// check the result themselves before using it.
Gif ReadGif(const std::string& path) {
    int error = 0;
    Gif gif(DGifOpenFileName(path.c_str(), &error));
    if (!gif) {
        ADD_FAILURE() << path << ": " << GifErrorString(error);
        return gif;
    }
    // Reads the whole file into SavedImages, which the tests index. On failure the open handle is
    // closed by its deleter.
    if (DGifSlurp(gif.get()) != GIF_OK) {
        ADD_FAILURE() << path << ": " << GifErrorString(gif->Error);
        return nullptr;
    }
    return gif;
}

// The loop count of the "NETSCAPE2.0" block, or -1 without one.
int LoopCount(const SavedImage& first) {
    // The name and its data are two neighbouring blocks, so the search stops one short of the end;
    // with no blocks or one, the loop does not run.
    for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
        const ExtensionBlock& name = first.ExtensionBlocks[i];
        const ExtensionBlock& data = first.ExtensionBlocks[i + 1];
        // The length is checked first because the bytes have no terminator. The count is stored
        // low byte first: data bytes 1, 0x2C, 0x01 give 0x012C, or 300.
        if (name.Function == APPLICATION_EXT_FUNC_CODE && name.ByteCount == 11 &&
            std::string(reinterpret_cast<const char*>(name.Bytes), 11) == "NETSCAPE2.0" &&
            data.ByteCount == 3 && data.Bytes[0] == 1)
            return data.Bytes[1] | data.Bytes[2] << 8;
    }
    return -1;
}

using AnimatedGif = PatchFolder;

TEST_F(AnimatedGif, EveryFrameIsTheCommonCanvasPngPixelForPixelLoopingAtTheGivenSpeed) {
    const SpritePatch sprites = PatchOfSprites(21, 3, 4);
    const std::string patch = Save("sprites.uop", sprites.bytes);
    // One run writes both the PNGs and the GIFs, so the two can be compared pixel by pixel on the
    // same canvas.
    const CommandOutcome run = RunCommand(
        RunExtract, {patch, "-o", Path("out"), "--canvas", "common", "--gif", "--fps", "25"});
    ASSERT_EQ(run.status, 0) << run.err;
    const PatchContents contents = ReadPatch(sprites.bytes);
    for (std::size_t e = 0; e < 3; ++e) {
        const PatchEntry& entry = contents.entries[e];
        const std::string name = AnimationGifName(e, 3, entry.blockNumber);
        EXPECT_NE(run.out.find(name + ": 4 frames, "), std::string::npos) << run.out;
        const Gif gif = ReadGif(Path("out/" + name));
        ASSERT_TRUE(gif);
        ASSERT_EQ(gif->ImageCount, 4);
        ASSERT_TRUE(gif->SColorMap);
        ASSERT_EQ(gif->SColorMap->ColorCount, 256);
        EXPECT_EQ(LoopCount(gif->SavedImages[0]), 0);  // forever
        for (std::size_t slot = 0; slot < 256; ++slot) {
            // A palette value of 0 means no colour in that slot. The GIF's table has an entry
            // there all the same, but its content is left open.
            if (entry.palette[slot] == 0) continue;
            const GifColorType c = gif->SColorMap->Colors[slot];
            EXPECT_EQ((picture::Rgba{c.Red, c.Green, c.Blue, 255}),
                      render::WidenRgb555(entry.palette[slot]));
        }
        for (int f = 0; f < 4; ++f) {
            const SavedImage& image = gif->SavedImages[f];
            GraphicsControlBlock control{};
            ASSERT_EQ(DGifSavedExtensionToGCB(gif.get(), f, &control), GIF_OK);
            // Delays count hundredths of a second: 100 / 25 frames a second is 4.
            EXPECT_EQ(control.DelayTime, 4);
            // Each frame is cleared away before the next, so that none shows
            // through another's transparent pixels.
            EXPECT_EQ(control.DisposalMode, DISPOSE_BACKGROUND);
            ASSERT_NE(control.TransparentColor, NO_TRANSPARENT_COLOR);
            const std::string png = FramePngName(e, 3, entry.blockNumber, f, 4);
            const picture::RgbaImage expected = LoadPng(Path("out/" + png));
            ASSERT_EQ(gif->SWidth, expected.width());
            ASSERT_EQ(gif->SHeight, expected.height());
            // Each frame must fill the whole canvas from its corner; the raster lookup below
            // relies on this to use canvas coordinates directly.
            ASSERT_EQ(image.ImageDesc.Left, 0);
            ASSERT_EQ(image.ImageDesc.Top, 0);
            ASSERT_EQ(image.ImageDesc.Width, expected.width());
            ASSERT_EQ(image.ImageDesc.Height, expected.height());
            // Without a colour table of its own, the frame's indices refer to the shared table
            // checked above.
            ASSERT_EQ(image.ImageDesc.ColorMap, nullptr);
            for (int y = 0; y < expected.height(); ++y) {
                for (int x = 0; x < expected.width(); ++x) {
                    // Rows follow each other without padding: on a canvas 10 wide, pixel 3,2 is
                    // byte 23.
                    const int index = image.RasterBits[y * expected.width() + x];
                    const GifColorType c = gif->SColorMap->Colors[index];
                    // The transparent index still has a colour in the table, so it must be tested
                    // before the lookup.
                    const picture::Rgba shown = index == control.TransparentColor
                                                    ? picture::Rgba{}
                                                    : picture::Rgba{c.Red, c.Green, c.Blue, 255};
                    ASSERT_EQ(shown, expected.Get(x, y)) << png << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST_F(AnimatedGif, PreviewWritesOneBesideThePage) {
    const std::string patch = Save("sprites.uop", PatchOfSprites(2, 2, 2).bytes);
    const CommandOutcome run = RunCommand(RunPreview, {patch, "-o", Path("page"), "--gif"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Compares the full set of names, so a stray file fails too. Entries count from 1, and a
    // negative block keeps its minus sign.
    EXPECT_EQ(Names("page"),
              (std::set<std::string>{"index.html", "entry01_block40.gif", "entry02_block-3.gif"}));
    const Gif gif = ReadGif(Path("page/entry02_block-3.gif"));
    ASSERT_TRUE(gif);
    GraphicsControlBlock control{};
    // Frames count from 0 here, so this is the second one.
    ASSERT_EQ(DGifSavedExtensionToGCB(gif.get(), 1, &control), GIF_OK);
    EXPECT_EQ(control.DelayTime, 10);  // 10 frames a second unless told
}

TEST(GifTransparency, TakesAFreeSlotElseOneNoRunUsesElseNone) {
    struct Case {
        int usedSlots;     // slots 0 .. usedSlots-1 hold a colour
        int indexedSlots;  // the frame's runs use indices 0 .. indexedSlots-1
        int expected;      // -1: no index is left
    };
    // With 3 slots used, slot 3 is free. With all 256 used, a frame that stops at index 199 leaves
    // 200, the first index it does not need. A frame with all 256 indices leaves none.
    const Case cases[] = {
        {3, 3, 3}, {255, 255, 255}, {256, 200, 200}, {256, 255, 255}, {256, 256, -1}};
    for (const Case& c : cases) {
        PatchEntry entry;
        // Any value but 0 marks the slot as taken; which colour it is does not matter.
        for (int slot = 0; slot < c.usedSlots; ++slot) entry.palette[slot] = 0x0400;
        PatchFrame frame;
        for (int index = 0; index < c.indexedSlots; ++index)
            frame.indices.push_back(static_cast<std::uint8_t>(index));
        entry.frames.push_back(frame);
        const std::optional<std::uint8_t> found = render::TransparentIndex(entry);
        if (c.expected < 0) {
            EXPECT_FALSE(found) << c.usedSlots;
        } else {
            // An empty optional equals no number, so a missing index fails here without being
            // dereferenced.
            EXPECT_EQ(found, c.expected) << c.usedSlots << " " << c.indexedSlots;
        }
    }
    EXPECT_EQ(render::GifDelay(10), 10);
    // 100 / 30 is 3.33, and a delay is a whole number of hundredths.
    EXPECT_EQ(render::GifDelay(30), 3);
    EXPECT_EQ(render::GifDelay(50), 2);
    EXPECT_EQ(render::GifDelay(1), 100);
}

// An animation that uses all 256 slots gets its GIF too: a frame that leaves a
// slot unused keeps that one for transparency; one that uses every slot has
// the nearest two colours merged in the GIF, and the note says how many pixels
// moved. The patch itself is not changed.
TEST_F(AnimatedGif, AnAnimationThatUsesAllSlotsStillGetsItsGif) {
    // 256 colours that stay apart in RGB555 and are none of them transparent;
    // colours 0 and 1 are the nearest pair (one step of blue apart).
    Picture every(257, 1);
    // Steps of 8 in a byte are one step in RGB555. The middle byte takes i % 16 and the low byte i
    // / 16, so no two colours fall together: i = 17 gives 0x400848. Neither byte overflows into
    // the next, as they end at 0x78 and 0xB8.
    for (int i = 0; i < 256; ++i)
        every.at(i, 0) =
            static_cast<std::uint32_t>(0x400000 + (i % 16) * 0x0800 + (i / 16) * 0x08 + 0x40);
    // The formula gave 0x400840, one step in the middle byte like many other pairs. Now colour 1
    // differs from colour 0 by a step in the high byte, which no other pair does alone.
    every.at(1, 0) = 0x480040;
    // Makes two pixels, 1 and 256, change in the merge, the number the note must give.
    every.at(256, 0) = every.at(1, 0);  // colour 1 twice
    Picture most(255, 1);
    for (int i = 0; i < 255; ++i) most.at(i, 0) = every.at(i + 1, 0);  // all but colour 0
    Project project;
    project.AppendAnimation(1);
    project.AppendFrame(0, FrameOf(every));
    project.AppendFrame(0, FrameOf(most));
    const std::vector<std::uint8_t> bytes = WriteProject(project);
    const PatchEntry entry = ReadPatch(bytes).entries[0];
    // If converting the colours had joined two of them, a slot would be free and the merge would
    // not be reached.
    ASSERT_EQ(UsedPaletteSlots(entry.palette), 256u);
    const std::string patch = Save("full.uop", bytes);
    // The note and the pixels must not depend on the number of threads. Each run writes to its own
    // folder, so neither reads the other's files.
    for (const char* threads : {"1", "4"}) {
        const std::string out = Path(std::string("out") + threads);
        const CommandOutcome run = RunCommand(
            RunExtract, {patch, "-o", out, "--canvas", "common", "--gif", "--threads", threads});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("entry01_block1.gif: 2 frames, "), std::string::npos) << run.out;
        // Frames count from 1 in the note, colours from 0.
        EXPECT_NE(run.out.find("; note: frame 1 uses all 256 colours, so in the GIF 2 pixels of "
                               "colour 1 take the nearest colour, 0, to leave one for "
                               "transparency (the patch is unchanged)\n"),
                  std::string::npos)
            << run.out;
        const Gif gif = ReadGif(out + "/entry01_block1.gif");
        ASSERT_TRUE(gif);
        ASSERT_EQ(gif->ImageCount, 2);
        for (int f = 0; f < 2; ++f) {
            GraphicsControlBlock control{};
            ASSERT_EQ(DGifSavedExtensionToGCB(gif.get(), f, &control), GIF_OK);
            // Frame 1 gives up colour 1; frame 2 does not use colour 0.
            EXPECT_EQ(control.TransparentColor, f == 0 ? 1 : 0);
            const picture::RgbaImage expected =
                LoadPng(out + "/" + FramePngName(0, 1, 1, static_cast<std::size_t>(f), 2));
            const SavedImage& image = gif->SavedImages[f];
            // The picture is one row high, so x alone is the place in the raster.
            for (int x = 0; x < expected.width(); ++x) {
                const int index = image.RasterBits[x];
                const GifColorType c = gif->SColorMap->Colors[index];
                const picture::Rgba shown = index == control.TransparentColor
                                                ? picture::Rgba{}
                                                : picture::Rgba{c.Red, c.Green, c.Blue, 255};
                picture::Rgba wanted = expected.Get(x, 0);
                // The PNG keeps colour 1 at these two pixels, while the GIF shows colour 0, since
                // index 1 now means transparent. Elsewhere the two must agree.
                if (f == 0 && (x == 1 || x == 256)) wanted = render::WidenRgb555(entry.palette[0]);
                ASSERT_EQ(shown, wanted) << f << " at " << x;
            }
        }
    }
}

}  // namespace
}  // namespace quenfrel::cli
