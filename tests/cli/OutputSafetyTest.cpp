// The patch at the target is the old file or the whole new one, whatever stops
// the command line: a folder it may not write into (also for root), or the
// process killed while it writes.
#include <gtest/gtest.h>

#include <unistd.h>
#ifndef _WIN32
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>

#include "cli/commands/BuildCommand.h"
#include "patch/PatchReader.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPixels.h"

namespace quenfrel::cli {
namespace {

namespace fs = std::filesystem;
using namespace test;

class OutputSafety : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "drives the Linux command line with signals";
#endif
    }
    // Runs before the members are destroyed, so temp_ can still delete its folder. In a test
    // without a "locked" folder the open fails and nothing happens.
    void TearDown() override {
        SetImmutable(folder_ / "locked", false);  // before the folder is removed
    }

    static bool RunsAsRoot() {
#ifdef _WIN32
        return false;
#else
        return ::geteuid() == 0;
#endif
    }

    // Root writes through permissions, but not into an immutable folder.
    static bool SetImmutable(const fs::path& path, bool on) {
#ifdef _WIN32
        (void)path, (void)on;
        return false;
#else
        // O_DIRECTORY makes the open fail on anything but a folder, so a wrong path can't have its
        // flags changed.
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return false;
        int flags = 0;
        // The current flags are read first so that only the immutable bit changes. If reading
        // fails, the && below keeps the zeroed flags from being written.
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        // Fails on file systems without this flag and for a process lacking the privilege, as in
        // many containers; the caller turns that false into a skipped test.
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
#endif
    }

    // A set, because a folder lists its entries in no fixed order.
    std::set<std::string> Names(const fs::path& folder) const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    TempFolder temp_;
    // Refers into temp_, so temp_ must stay declared before it.
    const fs::path& folder_ = temp_.path();
};

TEST_F(OutputSafety, AFolderNoOneMayWriteIntoGetsNoFileAndKeepsItsPatch) {
    WriteBmpFile(folder_ / "a.bmp", Picture(2, {R, G}));
    const fs::path locked = folder_ / "locked";
    fs::create_directory(locked);
    std::ofstream(locked / "out.uop") << "old patch";
    // Read and search without write: the old patch can still be reached, but no entry can be made
    // beside it.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    // For other users the permissions are enough, and the short circuit leaves the flag alone.
    if (RunsAsRoot() && !SetImmutable(locked, true))
        GTEST_SKIP() << "running as root, and this file system can't make a folder immutable";

    std::ostringstream out, err;
    const std::vector<std::string> args = {"-o", (locked / "out.uop").string(), "--anim", "A:1",
                                           (folder_ / "a.bmp").string()};
    EXPECT_EQ(RunBuild(args, out, err), 2);
    const std::string message = err.str();
    EXPECT_NE(message.find((locked / "out.uop").string()), std::string::npos) << message;
    // One newline means one message, with no second error from cleaning up.
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;

    // The result is ignored, since for users other than root there is nothing to undo.
    SetImmutable(locked, false);
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(Names(locked), std::set<std::string>{"out.uop"});
    const std::vector<std::uint8_t> old = ReadBytes(locked / "out.uop");
    EXPECT_EQ(std::string(old.begin(), old.end()), "old patch");
}

TEST_F(OutputSafety, AProcessStoppedWhileWritingLeavesTheOldPatchOrTheWholeNewOne) {
    // 400 frames in 4 animations, from 40 different pictures of 150 x 150.
    std::mt19937 rng(1);
    // With the fixed seed each run of the test gets the same pictures.
    std::vector<std::string> frames;
    for (int i = 0; i < 40; ++i) {
        Picture picture(150, 150);
        for (std::uint32_t& pixel : picture.pixels) pixel = rng() & 0xFFFFFF;
        // Appended rather than added: GCC 12 warns falsely on "literal" + string.
        const std::string name = std::string("f").append(std::to_string(i)).append(".bmp");
        frames.push_back((folder_ / name).string());
        WriteBmpFile(frames.back(), picture);
    }
    std::string command =
        std::string(QUENFREL_EXECUTABLE) + " build -o " + (folder_ / "out.uop").string();
    for (int a = 0; a < 4; ++a) {
        command += " --anim a:" + std::to_string(a);
        // Animation a starts at picture 7a and wraps after 40: animation 3 starts at 21, and its
        // frame 19 is picture 0 again. The 100 frames pass through the pictures two and a half
        // times.
        for (int f = 0; f < 100; ++f) command += " " + frames[(a * 7 + f) % frames.size()];
    }
    command += " >/dev/null 2>&1";

    const auto started = std::chrono::steady_clock::now();
    // This undisturbed run gives both the time that the stops below are shares of and the bytes a
    // finished patch must have. Comparing with it later needs a build that writes the same bytes
    // each time.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::vector<std::uint8_t> whole = ReadBytes(folder_ / "out.uop");
    ASSERT_TRUE(ReadPatch(whole).valid());
    const std::vector<std::uint8_t> old = {'o', 'l', 'd'};

    const std::pair<const char*, std::vector<double>> stops[] = {
        {"KILL", {0.2, 0.5, 0.8, 0.9, 0.97}}, {"TERM", {0.5, 0.9}}};
    // Each share is taken of the measured time: if the full run took 2 s, 0.9 stops the next one
    // after 1.8 s.
    for (const auto& [signal, shares] : stops) {
        for (double share : shares) {
            const double after = share * seconds;
            SCOPED_TRACE(std::string(signal) + " after " + std::to_string(after) + " s");
            // An earlier round may have finished its patch, so "old" is put back before every
            // stop.
            std::ofstream(folder_ / "out.uop", std::ios::binary | std::ios::trunc) << "old";
            const std::string stopped =
                "timeout -s " + std::string(signal) + " " + std::to_string(after) + " " + command;
            // Not asserted, because a run may also finish before its signal comes; either way the
            // target alone decides.
            const int status = std::system(stopped.c_str());
            const std::vector<std::uint8_t> left = ReadBytes(folder_ / "out.uop");
            if (left != old) {
                EXPECT_EQ(left, whole) << "exit status " << status;
            }
            // A caught signal takes the temporary file away; a kill can't be caught.
            for (const std::string& name : Names(folder_)) {
                if (name.find(".tmp") == std::string::npos) continue;
                EXPECT_STREQ(signal, "KILL") << name;
                // KILL rounds come first, so a file they leave must go, or a later TERM round
                // would be blamed for it. Names returned a copy, so removing files doesn't disturb
                // the loop.
                fs::remove(folder_ / name);
            }
        }
    }
}

}  // namespace
}  // namespace quenfrel::cli
