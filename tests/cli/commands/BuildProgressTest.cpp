/*
 * Holds the build's progress line and its quiet mode to their exact output. BuildProgress is first
 * driven alone on a string stream, where each carriage return and blank it writes can be compared.
 * The other tests run the whole build command on pictures in a temporary folder and check its
 * status, its two outputs and the patch's bytes. Together they keep the kinds of output apart:
 * quiet drops the summary but no warning or error, and progress stays out of a captured stderr.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "cli/commands/BuildCommand.h"
#include "cli/commands/BuildProgress.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/TempFolder.h"

namespace quenfrel::test {
namespace {

using cli::BuildProgress;

TEST(BuildProgress, RewritesOneLineAndErasesItBeforeOtherMessages) {
    std::ostringstream err;
    {
        // The inner block ends this object's life before the text is compared: its destructor
        // erases the third line, which gives the last blank in the expected text.
        BuildProgress progress(err, true, 12);
        progress.FrameDone();
        progress.FrameDone();
        progress.Erase();
        err << "a warning\n";
        progress.Erase();  // nothing drawn: nothing to erase
        progress.FrameDone();
    }
    const std::string line1 = kBuildPrefix + "1 of 12 frames";
    const std::string line2 = kBuildPrefix + "2 of 12 frames";
    const std::string line3 = kBuildPrefix + "3 of 12 frames";
    // One width fits both erasures because the counts 2 and 3 have one digit, like the 1 measured
    // here.
    const std::string blank(line1.size(), ' ');
    EXPECT_EQ(err.str(), "\r" + line1 + "\r" + line2 + "\r" + blank + "\r" + "a warning\n" + "\r" +
                             line3 + "\r" + blank + "\r");
}

TEST(BuildProgress, ShowsNothingWhenNotAsked) {
    std::ostringstream err;
    {
        BuildProgress progress(err, false, 100);
        for (int i = 0; i < 100; ++i) progress.FrameDone();
        progress.Erase();
    }
    EXPECT_EQ(err.str(), "");
}

class QuietBuild : public ::testing::Test {
protected:
    TempFolder folder_;
};

TEST_F(QuietBuild, LeavesOutTheSummaryButNeverWarningsOrErrors) {
    // Reaches out of the frame's range: a warning, the patch is still written.
    Picture wide(600, 1, W);
    // With the center at x = 550 this pixel is at offset -550, past reach, while the one at x =
    // 599 is at 49 and is drawn.
    wide.at(0, 0) = R;
    wide.at(599, 0) = G;
    WriteBmpFile(folder_.path() / "wide.bmp", wide);
    // More colours than a palette holds: another warning.
    Picture many(300, 1, W);
    for (int x = 0; x < 300; ++x)
        many.at(x, 0) = static_cast<std::uint32_t>(0x800000 | (x / 32) << 11 | (x % 32) << 3);
    WriteBmpFile(folder_.path() / "many.bmp", many);
    const std::vector<std::string> frames = {
        "--anim", "W:1", folder_ / "wide.bmp", "--center", "550,0",
        "--anim", "M:2", folder_ / "many.bmp"};

    std::vector<std::string> loud = {"-o", folder_ / "out.uop"};
    loud.insert(loud.end(), frames.begin(), frames.end());
    const CommandOutcome warned = RunCommand(cli::RunBuild, loud);
    ASSERT_EQ(warned.status, 0);
    EXPECT_EQ(std::count(warned.err.begin(), warned.err.end(), '\n'), 2) << warned.err;
    // Read before the loop, whose quiet runs write to the same path.
    const std::vector<std::uint8_t> patch = ReadBytes(folder_ / "out.uop");

    for (const std::string quiet : {"--quiet", "-q"}) {
        std::vector<std::string> args = {quiet, "-o", folder_ / "out.uop"};
        args.insert(args.end(), frames.begin(), frames.end());
        const CommandOutcome silent = RunCommand(cli::RunBuild, args);
        ASSERT_EQ(silent.status, 0);
        EXPECT_EQ(silent.err, warned.err) << quiet;
        // Without this check, a build that had no summary to leave out would pass the next one.
        EXPECT_NE(warned.out, "");
        EXPECT_EQ(silent.out, "") << quiet;
        EXPECT_EQ(ReadBytes(folder_ / "out.uop"), patch) << quiet;

        const CommandOutcome failed =
            RunCommand(cli::RunBuild,
                       {"-o", folder_ / "x.uop", quiet, "--anim", "A:1", folder_ / "missing.bmp"});
        EXPECT_EQ(failed.status, 2);
        EXPECT_EQ(failed.err, kBuildPrefix + (folder_ / "missing.bmp") + ": no such file\n");
    }
}

TEST_F(QuietBuild, ALongBuildShowsNoProgressWhenStderrIsNoTerminal) {
    WriteBmpFile(folder_.path() / "dot.bmp", Picture(1, {R}));
    std::vector<std::string> args = {"-o", folder_ / "out.uop", "--anim", "A:1"};
    // The dot gives no warning of its own, so any text on stderr would be progress. RunCommand
    // hands stderr back as a string, and the command must not take that for a terminal.
    for (int i = 0; i < 50; ++i) args.push_back(folder_ / "dot.bmp");
    const CommandOutcome outcome = RunCommand(cli::RunBuild, args);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
}

}  // namespace
}  // namespace quenfrel::test
