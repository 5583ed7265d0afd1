// What `quenfrel build` tells of its frames: each warning and note once per
// animation, its exact words, and whether --strict fails on it; then a set of
// frames in the shape of real art, with its whole report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/commands/BuildCommand.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPixels.h"
#include "tests/support/TestSystem.h"

namespace quenfrel::test {
namespace {

const std::string kNote = std::string(cli::kProgramName) + ": note: ";
const std::string kStrictEnd = std::string(cli::kProgramName) +
                               " build: --strict: a warning above fails the build; no patch was "
                               "written\n";

// Colour i differs from all others in RGB555 and is opaque.
std::uint32_t Distinct(int i) {
    // Each of the two low bytes holds five bits of i at the top, where RGB555 keeps them, so i
    // from 0 to 1023 never repeats: 33 gives 0x800808. The fixed 0x80 keeps every result off black
    // and white, which count as transparent.
    return static_cast<std::uint32_t>(0x800000 | (i / 32) << 11 | (i % 32) << 3);
}

// Png and Bmp return the path of the file they wrote, which serves both as an argument and as the
// frame's name in the expected message.
class BuildMessages : public ::testing::Test {
protected:
    // A PNG of 8-bit RGBA pixels (0xAABBGGRR), rows from the top.
    std::string Png(const std::string& name, int width, const std::vector<std::uint32_t>& rgba) {
        WriteFile(folder_.path() / name, RgbaPngBytes(width, rgba));
        return folder_ / name;
    }
    std::string Bmp(const std::string& name, const Picture& picture) {
        WriteBmpFile(folder_.path() / name, picture);
        return folder_ / name;
    }
    CommandOutcome Build(std::vector<std::string> args) {
        // args is a copy, so a caller can run its list again. The runs of one test share out.uop.
        args.insert(args.begin(), {"-o", folder_ / "out.uop"});
        return RunCommand(cli::RunBuild, args);
    }

    TempFolder folder_;
};

TEST_F(BuildMessages, EachWarningAndNoteIsToldOnceInWordsAndOnlyWarningsFailStrict) {
    // 200 + 58 = 258 colours of one pixel each, two more than a palette holds. The second
    // picture's colours go on from 200, so none repeats and both pixels left over fall in that
    // picture.
    Picture many(200, 1, W);
    for (int x = 0; x < 200; ++x) many.at(x, 0) = Distinct(x);
    Picture more(58, 1, W);
    for (int x = 0; x < 58; ++x) more.at(x, 0) = Distinct(200 + x);
    const std::string first = Bmp("first.bmp", many), second = Bmp("second.bmp", more);
    // Alpha 0x40 (dropped), 0xC0 (made opaque), 0xFF and 0 (neither).
    const std::string soft = Png("soft.png", 4, {0x400000FF, 0xC00000FF, 0xFF00FF00, 0x00FF0000});
    // With the center at x = 550 the pixel at x = 0 has offset -550, past the limit of -512. The
    // filler beside it lies out there too but must not be counted.
    Picture wide(600, 1, W);
    wide.at(0, 0) = R;
    const std::string reaching = Bmp("wide.bmp", wide);
    Picture wideDark(600, 1, W);
    wideDark.at(0, 0) = 0x050505;  // near black, drawn by --keep-black, past reach
    wideDark.at(300, 0) = R;
    const std::string reachingDark = Bmp("wide-dark.bmp", wideDark);
    const std::string dark = Bmp("dark.bmp", Picture(3, {K, 0x050505, R}));
    // Their alpha makes both pixels opaque, so they are drawn and not taken for transparent:
    // 0x0000 becomes 0x0001 and 0x7FFF becomes 0x7FFE.
    const std::string outline = Png("outline.png", 2, {0xFF000000, 0xFFFFFFFF});
    // A center on this picture may have X from 0 to 3 and Y from -2 to 0, edges included. So Y 13
    // is 13 below, Y -5 is 3 above the top at -2, and 3,-2 is a corner that gives no warning.
    const std::string tiny = Bmp("tiny.bmp", Picture(3, 2, R));
    const std::string blank = Bmp("blank.bmp", Picture(2, 2, W));

    const std::string quantize = "; use --quantize to fit the colours into the palette\n";
    const std::string y =
        "; --center's Y counts from the bottom edge, negative upward (0 is "
        "just below the last row, minus the height the top row)\n";
    // warning is kept apart from err because a note fills err too, yet leaves the status under
    // --strict at 0.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string err;
        bool warning;  // --strict fails
    };
    // err is the whole of stderr, so each case also proves that nothing else is told. Giving soft
    // twice doubles its counts to 2 and 2 but names its path once. At threshold 200 its alpha
    // 0xC0, or 192, falls short as well, so both partial pixels are dropped. Once an alpha option
    // is chosen the finding is only a note, told under --verbose.
    const Case cases[] = {
        {"palette full",
         {"--anim", "A:1", first, second},
         kWarning +
             "--anim A:1: more colours than the palette's 256; 2 pixels were written with "
             "the palette's first colour, in frame " +
             second + " (2 pixels)" + quantize,
         true},
        {"partial alpha made hard",
         {"--anim", "A:1", soft, soft},
         kWarning +
             "--anim A:1: 2 pixels of partial alpha left transparent and 2 pixels made "
             "opaque, in frame " +
             soft + "; see --alpha-threshold, --alpha-dither\n",
         true},
        {"partial alpha by the threshold chosen",
         {"--verbose", "--alpha-threshold", "200", "--anim", "A:1", soft},
         kNote +
             "--anim A:1: 2 pixels of partial alpha left transparent and 0 pixels made "
             "opaque, in frame " +
             soft + " by --alpha-threshold 200\n",
         false},
        {"partial alpha by the stipple chosen, notes untold",
         {"--alpha-dither", "--anim", "A:1", soft},
         "",
         false},
        {"pixels past reach",
         {"--anim", "A:1", reaching, "--center", "550,0"},
         kWarning +
             "--anim A:1: 1 pixel outside offsets -512..511 from its center, to the left, "
             "left out, in frame " +
             reaching + " (1 pixel); move the center or crop\n",
         true},
        {"a near-black pixel drawn past reach",
         {"--keep-black", "--anim", "A:1", reachingDark, "--center", "550,0"},
         kWarning +
             "--anim A:1: 1 pixel outside offsets -512..511 from its center, to the left, "
             "left out, in frame " +
             reachingDark + " (1 pixel); move the center or crop\n",
         true},
        {"near-black left transparent",
         {"--anim", "A:1", dark},
         kWarning + "--anim A:1: 2 near-black pixels left transparent, in frame " + dark +
             "; --keep-black draws them\n",
         true},
        {"near-black kept", {"--keep-black", "--anim", "A:1", dark}, "", false},
        {"opaque black one step off",
         {"--verbose", "--anim", "A:1", outline},
         kNote + "--anim A:1: 2 opaque white or black pixels drawn one step off, in frame " +
             outline + ", as RGB555 0x7FFE or 0x0001, since white and black are transparent\n",
         false},
        {"a center meant up, given down",
         {"--anim", "A:1", tiny, "--center", "1,13"},
         kWarning + "--anim A:1: the center lies outside the picture in frame " + tiny +
             " (center 1,13 is 13 below its 3 x 2 picture)" + y,
         true},
        {"a center left of and above its picture",
         {"--anim", "A:1", tiny, "--center", "-4,-5"},
         kWarning + "--anim A:1: the center lies outside the picture in frame " + tiny +
             " (center -4,-5 is 4 left of and 3 above its 3 x 2 picture)" + y,
         true},
        {"a center on the picture's corners",
         {"--anim", "A:1", tiny, "--center", "3,-2"},
         "",
         false},
        {"an empty frame among drawn ones",
         {"--anim", "A:1", tiny, blank},
         kWarning + "--anim A:1: frame " + blank +
             " comes out empty, no pixel drawn; see --alpha-threshold, --keep-black and "
             "--keep-white\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandOutcome built = Build(c.args);
        EXPECT_EQ(built.status, 0) << built.err;
        EXPECT_EQ(built.err, c.err);
        // The same arguments run again with --strict: a warning must turn status 0 into 1 and add
        // the closing line, while a note or silence must change nothing.
        std::vector<std::string> strict = c.args;
        strict.insert(strict.begin(), "--strict");
        const CommandOutcome checked = Build(strict);
        EXPECT_EQ(checked.status, c.warning ? 1 : 0) << checked.err;
        EXPECT_EQ(checked.err, c.warning ? c.err + kStrictEnd : c.err);
    }
}

TEST_F(BuildMessages, FramesLikeRealArtAreToldInALineForEachFinding) {
    // Eight frames of 40 x 12: an opaque black outline, a row of 38 colours of
    // their own (304 in all, with the outline's, the shadow's and the glow's),
    // a shadow of alpha 150 (made opaque) and a glow fading from the right to
    // the left (alpha 7..127 dropped, 133..229 made opaque).
    std::vector<std::string> frames = {"--anim", "Glow:7"};
    // Each frame has 2 x 40 + 2 x 10 = 100 outline pixels, 38 in the colour row, 38 of shadow and
    // 4 x 38 of glow. The totals expected below rest on these sizes.
    for (int f = 0; f < 8; ++f) {
        std::vector<std::uint32_t> rgba(40 * 12, 0x00FFFFFF);
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 40; ++x) {
                std::uint32_t& pixel = rgba[static_cast<std::size_t>(y * 40 + x)];
                // The border is tested first, which leaves x from 1 to 38 for the rows inside, so
                // f * 38 + x - 1 runs from 0 to 303 without a gap. The glow's alpha is 127 at x =
                // 21 and 133 at x = 22: 21 columns are dropped and 17 made opaque.
                if (y == 0 || y == 11 || x == 0 || x == 39)
                    pixel = 0xFF000000;
                else if (y == 2 && x < 39)
                    pixel = 0xFF000000 | Distinct(f * 38 + x - 1);
                else if (y == 4)
                    pixel = 0x96202020;
                else if (y >= 6 && y <= 9)
                    pixel = static_cast<std::uint32_t>(1 + x * 6) << 24 | 0x80E0FF;
            }
        }
        // Two arguments stand before the paths, so glow1 is frames[2] and glow8 is frames[9].
        frames.push_back(Png("glow" + std::to_string(f + 1) + ".png", 40, rgba));
    }
    const CommandOutcome built = Build(frames);
    ASSERT_EQ(built.status, 0) << built.err;
    const std::string place = "--anim Glow:7: ";
    // 304 + 3 = 307 colours are 51 too many. Six frames use 6 x 38 + 3 = 231, glow7 gets the last
    // 25 and has 13 over, and all 38 of glow8 are over. Of partial alpha, 8 x 4 x 21 = 672 pixels
    // are dropped and 8 x (4 x 17 + 38) = 848 made opaque.
    EXPECT_EQ(built.err, kWarning + place +
                             "more colours than the palette's 256; 51 pixels were written "
                             "with the palette's first colour, in frames " +
                             frames[8] + " (13 pixels) and " + frames[9] +
                             " (38 pixels); use --quantize to fit the colours into the palette\n" +
                             kWarning + place +
                             "672 pixels of partial alpha left transparent and 848 pixels made "
                             "opaque, in frames " +
                             frames[2] + ", " + frames[3] + ", " + frames[4] +
                             " and 5 more; see --alpha-threshold, --alpha-dither\n");
    EXPECT_EQ(built.out, "Glow (7): 8 frames, 256 colours\nwrote " + (folder_ / "out.uop") + ": " +
                             std::to_string(ReadBytes(folder_ / "out.uop").size()) + " bytes\n");
    // The same with --verbose tells what changed nothing visible too.
    frames.insert(frames.begin(), "--verbose");
    // With --verbose in front the paths have moved up by one, so glow1 is now frames[3].
    const CommandOutcome verbose = Build(frames);
    // The warnings stay as they were and the note follows them; its 800 pixels are eight outlines
    // of 100.
    EXPECT_EQ(verbose.err, built.err + kNote + place +
                               "800 opaque white or black pixels drawn one step off, in frames " +
                               frames[3] + ", " + frames[4] + ", " + frames[5] +
                               " and 5 more, as RGB555 0x7FFE or 0x0001, since white and black "
                               "are transparent\n");
}

}  // namespace
}  // namespace quenfrel::test
