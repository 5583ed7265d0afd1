/*
 * Tests the natural order of file names and the build command's use of a folder in place of single
 * frame files. The order is checked straight on NaturalLess, over a list already in the wanted
 * sequence. The folder tests write small pictures into a temporary folder and run the command on
 * it. A good folder is judged by building the same animations twice, from the folder and from its
 * files spelled out in order, and comparing the bytes of both patches. A folder that gives no
 * frames must fail with one exact message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "cli/commands/BuildCommand.h"
#include "project/NaturalOrder.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestSystem.h"

namespace quenfrel::test {
namespace {

namespace fs = std::filesystem;
using project::NaturalLess;

TEST(NaturalOrder, NumbersByValueLettersWithoutCaseAndTiesByTheirBytes) {
    // In the order wanted; every pair is checked both ways.
    const std::vector<std::string> ordered = {
        "",
        ".bmp",
        "0.bmp",
        "1.bmp",
        "001a.bmp",  // "a" after the "." of "1.bmp"
        "2.bmp",
        "10.bmp",
        "99999999999999999999999999.bmp",  // longer than any integer type
        "100000000000000000000000000.bmp",
        // Equal but for case or leading zeros: their bytes decide.
        "A1.bmp",
        "a01.bmp",
        "a1.BMP",
        "a1.bmp",
        "frame.bmp",
        "frame1.bmp",
        "Frame2.bmp",
        "frame002.bmp",
        "frame02.bmp",
        "frame2.bmp",
        "frame2a.bmp",
        "frame2b.bmp",
        "frame10.bmp",
        "frame10_1.bmp",
        "frame10_2.bmp",
        "frame10_10.bmp",
        "frame_1.bmp",
        "walk.bmp",
    };
    // std::sort needs a strict weak order, so no name may come before itself and no pair may hold
    // both ways. Distant pairs are tried as well as neighbours, which shows the order to be
    // transitive over this list.
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        EXPECT_FALSE(NaturalLess(ordered[i], ordered[i])) << ordered[i];
        for (std::size_t j = i + 1; j < ordered.size(); ++j) {
            EXPECT_TRUE(NaturalLess(ordered[i], ordered[j])) << ordered[i] << " < " << ordered[j];
            EXPECT_FALSE(NaturalLess(ordered[j], ordered[i])) << ordered[j] << " < " << ordered[i];
        }
    }
    std::vector<std::string> shuffled = ordered;
    // The seed is fixed, so a failure repeats with the same library. No two names here are
    // equivalent, so the sort has just one right result although std::sort isn't stable.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    std::sort(shuffled.begin(), shuffled.end(), NaturalLess);
    EXPECT_EQ(shuffled, ordered);
}

class FolderBuild : public ::testing::Test {
protected:
    // Makes the parent folders first, so that "walk/deeper/frame0.bmp" works, and returns the full
    // path as the command line takes it.
    std::string Frame(const std::string& name, const Picture& picture) {
        fs::create_directories((folder_.path() / name).parent_path());
        WriteBmpFile(folder_.path() / name, picture);
        return folder_ / name;
    }

    TempFolder folder_;
};

TEST_F(FolderBuild, TakesTheFolder_sBmpFilesInNaturalOrder) {
    // Written in another order than the wanted one, with mixed case in names and extensions. The
    // widths 2, 1 and 3 differ, so that a wrong order shows in the patch.
    const std::string f10 = Frame("walk/frame10.bmp", Picture(2, {R, G}));
    const std::string f2 = Frame("walk/frame2.BMP", Picture(1, {B}));
    const std::string f1 = Frame("walk/Frame1.bmp", Picture(3, {G, W, R}));
    const std::string idle = Frame("idle.bmp", Picture(2, {B, B}));
    // Passed over: other files, hidden files, subfolders even when named .bmp.
    WriteText(folder_.path() / "walk" / "notes.txt", "x");
    WriteText(folder_.path() / "walk" / "frame3.bmp.txt", "x");
    WriteText(folder_.path() / "walk" / "._frame1.bmp", "x");
    WriteText(folder_.path() / "walk" / ".bmp", "x");
    Frame("walk/deeper/frame0.bmp", Picture(1, {R}));
    fs::create_directory(folder_.path() / "walk" / "old.bmp");

    // Walk gets idle, the folder's three frames and idle again, the 5 frames looked for below. The
    // --center belongs to the last idle alone, so one warning is expected. Its Y of 1 is 1 below
    // the picture, as 0 is already just below the last row. The folder is given with a trailing
    // slash and, after "--", without one.
    const CommandOutcome fromFolder = RunCommand(
        cli::RunBuild, {"-o", folder_ / "folder.uop", "--anim", "Walk:1", idle, folder_ / "walk/",
                        idle, "--center", "1,1", "--anim", "Again:2", "--", folder_ / "walk"});
    ASSERT_EQ(fromFolder.status, 0) << fromFolder.err;
    EXPECT_EQ(
        fromFolder.err,
        kWarning + "--anim Walk:1: the center lies outside the picture in frame " + idle +
            " (center 1,1 is 1 below its 2 x 1 picture); --center's Y counts from the bottom edge, "
            "negative upward (0 is just below the last row, minus the height the top row)\n");
    EXPECT_NE(fromFolder.out.find("Walk (1): 5 frames"), std::string::npos) << fromFolder.out;
    const CommandOutcome fromFiles =
        RunCommand(cli::RunBuild, {"-o", folder_ / "files.uop", "--anim", "Walk:1", idle, f1, f2,
                                   f10, idle, "--center", "1,1", "--anim", "Again:2", f1, f2, f10});
    ASSERT_EQ(fromFiles.status, 0) << fromFiles.err;
    EXPECT_EQ(ReadBytes(folder_ / "folder.uop"), ReadBytes(folder_ / "files.uop"));
}

TEST_F(FolderBuild, AFolderThatGivesNoFramesIsAnError) {
    fs::create_directories(folder_.path() / "empty");
    fs::create_directories(folder_.path() / "other");
    WriteText(folder_.path() / "other" / "frame1.gif", "x");
    Frame("walk/1.bmp", Picture(1, {R}));
    // Where the system makes symbolic links, one that leads nowhere.
    const bool linked =
        MakeSymbolicLink(folder_.path() / "gone.bmp", folder_.path() / "walk" / "2.bmp");
    // Stands for the output of an earlier build, which a failed one must leave as it is.
    WriteText(folder_.path() / "out.uop", "old");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    std::vector<Case> cases = {
        {{folder_ / "empty"}, folder_ / "empty" + ": the folder holds no .bmp or .png files"},
        {{folder_ / "other/"}, folder_ / "other/" + ": the folder holds no .bmp or .png files"},
    };
    // A frame that can't be read is named, not left out.
    if (linked) {
        // 1.bmp beside it is readable, so passing over the broken link would let the build succeed
        // with one frame.
        const std::string frame = (folder_.path() / "walk" / "2.bmp").string();
        cases.push_back({{folder_ / "walk"}, frame + ": no such file"});
    }
    // Taken after the setup, so that a partial output left behind would show as an extra entry.
    const std::set<std::string> before = folder_.Entries();
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-o", folder_ / "out.uop", "--anim", "A:1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CommandOutcome outcome = RunCommand(cli::RunBuild, args);
        EXPECT_EQ(outcome.status, 2) << c.message;
        EXPECT_EQ(outcome.err, kBuildPrefix + c.message + "\n");
        EXPECT_EQ(folder_.Entries(), before);
        EXPECT_EQ(ReadBytes(folder_ / "out.uop"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    }
}

}  // namespace
}  // namespace quenfrel::test
