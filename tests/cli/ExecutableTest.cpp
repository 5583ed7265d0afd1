// The executable as a shell runs it: its patch on standard output written to
// the stream itself, a report that can't be written, names that are not files,
// a folder it may not search, and inputs that would need more memory than a
// 2 GB address space, which must end in an error, never an abort.
#include <gtest/gtest.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/BmpFixture.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPixels.h"

// The executable is run through a POSIX shell; the Windows build has none.
#ifndef _WIN32
#include "tests/support/ShellRun.h"

namespace quenfrel::test {
namespace {

namespace fs = std::filesystem;

class Executable : public ::testing::Test {
protected:
    void SetUp() override {
        frame_ = folder_ / "frame.bmp";
        WriteBmpFile(frame_, Picture(3, {W, R, G, B, K, R}));
        WriteText(folder_.path() / "bad.bmp", "not a picture");
    }

    // Runs `command` with bash in the test's folder; "$Q" is the executable. The
    // command's own redirections of stdout come first; what is left goes to files.
    Ran Run(const std::string& command, const std::string& executable = QUENFREL_EXECUTABLE) {
        return RunInShell(folder_.path(), executable, command);
    }

    std::vector<std::uint8_t> ReferencePatch() {
        const Ran ran = Run("\"$Q\" build -q -o reference.uop --anim A:1 frame.bmp");
        EXPECT_EQ(ran.status, 0) << ran.err;
        return ReadBytes(folder_ / "reference.uop");
    }

    TempFolder folder_;
    std::string frame_;
};

TEST_F(Executable, APatchOnAStreamIsWrittenToTheStreamItselfOnceComplete) {
    const std::vector<std::uint8_t> patch = ReferencePatch();
    std::vector<std::uint8_t> logged = {'o', 'l', 'd', '\n'};
    logged.insert(logged.end(), patch.begin(), patch.end());
    struct Case {
        const char* command;
        const char* file;  // what the stream went to
        std::vector<std::uint8_t> holds;
        int status;
    };
    const Case cases[] = {
        {"\"$Q\" build -o - --anim A:1 frame.bmp > out.uop", "out.uop", patch, 0},
        // The stream appends to the log; the log is not replaced by a new file.
        {"echo old > log; \"$Q\" build -o /dev/stdout --anim A:1 frame.bmp >> log", "log", logged,
         0},
        {"\"$Q\" build -o /dev/fd/3 --anim A:1 frame.bmp 3> fd3.uop", "fd3.uop", patch, 0},
        // A later frame that can't be read: not a byte reaches the pipe.
        {"\"$Q\" build -o - --anim A:1 frame.bmp --anim B:2 bad.bmp | cat > piped; "
         "exit ${PIPESTATUS[0]}",
         "piped",
         {},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const Ran ran = Run(c.command);
        EXPECT_EQ(ran.status, c.status) << ran.err;
        EXPECT_EQ(ReadBytes(folder_ / c.file), c.holds);
        // Beside a patch on standard output, the report goes to stderr.
        if (c.status == 0 && std::string(c.file) != "fd3.uop") {
            EXPECT_NE(ran.err.find("wrote the patch to standard output: " +
                                   std::to_string(patch.size()) + " bytes"),
                      std::string::npos)
                << ran.err;
        }
    }
    EXPECT_EQ(fs::is_symlink(fs::symlink_status(folder_.path() / "log")), false);
}

TEST_F(Executable, AReportThatCantReachStandardOutputIsAFailure) {
    ReferencePatch();
    const char* commands[] = {
        "\"$Q\" --help > /dev/full",
        "\"$Q\" build --help > /dev/full",
        "\"$Q\" inspect reference.uop > /dev/full",
        "\"$Q\" build -o new.uop --anim A:1 frame.bmp > /dev/full",
    };
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        const Ran ran = Run(command);
        EXPECT_EQ(ran.status, 2);
        EXPECT_NE(ran.err.find(": cannot write to standard output: No space left on device"),
                  std::string::npos)
            << ran.err;
    }
}

TEST_F(Executable, NamesThatAreNotFilesAreRefusedWithoutWaiting) {
    ASSERT_EQ(::mkfifo((folder_ / "pipe.bmp").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((folder_ / "pipe.json").c_str(), 0600), 0);
    struct Case {
        const char* command;
        const char* says;
    };
    // `timeout` turns a build that waits into a failure of the test rather than a hang.
    const Case cases[] = {
        {"timeout 60 \"$Q\" build -o x.uop --anim A:1 pipe.bmp",
         "pipe.bmp: is a pipe, not a .bmp or .png file (only regular files are read)"},
        {"timeout 60 \"$Q\" build -o x.uop --manifest pipe.json",
         "pipe.json: is a pipe, not a manifest"},
        {"echo BM | timeout 60 \"$Q\" build -o x.uop --anim A:1 /dev/stdin",
         "/dev/stdin: is a pipe, not a .bmp or .png file"},
        {"timeout 60 \"$Q\" build -o x.uop --anim A:1 /dev/zero",
         "/dev/zero: is a device, not a .bmp or .png file"},
        {"timeout 60 \"$Q\" build -o x.uop --manifest /dev/zero",
         "/dev/zero: is a device, not a manifest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const Ran ran = Run(c.command);
        EXPECT_EQ(ran.status, 2) << ran.err;
        EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
        EXPECT_FALSE(fs::exists(folder_.path() / "x.uop"));
    }
}

// As root every folder can be searched: the build then runs as nobody.
TEST_F(Executable, AFrameInAFolderThatMayNotBeSearchedIsPermissionDenied) {
    fs::create_directories(folder_.path() / "locked");
    WriteBmpFile(folder_.path() / "locked" / "frame.bmp", Picture(3, 2, R));
    fs::permissions(folder_.path() / "locked", fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(folder_.path(), fs::perms::all);
    const std::string as =
        ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const Ran ran = Run(as + "\"$Q\" build -o x.uop --anim A:1 locked/frame.bmp");
    fs::permissions(folder_.path() / "locked", fs::perms::owner_all);
    EXPECT_EQ(ran.status, 2) << ran.err;
    EXPECT_NE(ran.err.find("locked/frame.bmp: permission denied"), std::string::npos) << ran.err;
}

// Under an address space of 2 GB (200 MB for the last case) every input ends
// with exit status 0, 1 or 2, never an abort: pictures are held only within reach of their center,
// the manifest as its content. AddressSanitizer can't run in such a space, so the table runs the
// unsanitized executable (./test builds it, out/bench).
TEST_F(Executable, InputsOfAnySizeEndWithAStatusUnderATwoGigabyteAddressSpace) {
    const std::string plain = QUENFREL_UNSANITIZED_EXECUTABLE;
    if (plain.empty() || !fs::exists(plain))
        GTEST_SKIP() << "no unsanitized executable at \"" << plain << "\"";

    // A sparse RLE file: 1.2 MB of runs that claim 32767 x 32767 pixels.
    BmpLayout rle;
    rle.width = rle.height = 32767;
    rle.bitCount = 8;
    rle.compression = 1;
    rle.coloursUsed = 2;
    rle.palette = {W, R};
    while (rle.pixels.size() < 1200000) {
        for (int i = 0; i < 128; ++i) rle.pixels.insert(rle.pixels.end(), {255, 1});
        rle.pixels.insert(rle.pixels.end(), {0, 0});
    }
    rle.pixels.insert(rle.pixels.end(), {0, 1});
    WriteFile(folder_.path() / "rle.bmp", MakeBmp(rle));
    // Files whose pixels are all zeros, made sparse: 1 bit of 32767 x 32767
    // (134 MB), 24 bits of 30000 x 30000 (2.7 GB).
    const auto sparse = [&](const char* name, std::int32_t size, std::uint16_t bits) {
        BmpLayout layout;
        layout.width = layout.height = size;
        layout.bitCount = bits;
        if (bits == 1) {
            layout.coloursUsed = 2;
            layout.palette = {R, W};
        }
        const std::vector<std::uint8_t> head = MakeBmp(layout);
        WriteFile(folder_.path() / name, head);
        const std::uint64_t stride = (std::uint64_t(size) * bits + 31) / 32 * 4;
        fs::resize_file(folder_.path() / name, head.size() + stride * std::uint64_t(size));
    };
    sparse("onebit.bmp", 32767, 1);
    sparse("huge.bmp", 30000, 24);
    // A manifest of 4 million frames, 76 MB, whose first frame is missing.
    {
        std::ofstream manifest(folder_.path() / "big.json", std::ios::binary);
        manifest << R"({"animations": [{"name": "A", "block": 1, "frames": [{"file": "no.bmp"})";
        const std::string frame = R"(, {"file": "frame.bmp"})";
        std::string chunk;
        for (int i = 0; i < 100000; ++i) chunk += frame;
        for (int i = 0; i < 40; ++i) manifest << chunk;
        manifest << "]}]}";
    }
    // The pictures of zeros are black, transparent unless kept; a build of
    // nothing but transparent frames writes nothing, so those are kept.
    struct Case {
        const char* arguments;
        int status;
        const char* says = "";  // a part of stderr
        const char* space = "2147483648";
    };
    const Case cases[] = {
        {"build -o a.uop --anim A:1 rle.bmp --center 0,0", 0},
        {"build -o b.uop --anim A:1 onebit.bmp", 0},
        {"build -o c.uop --keep-black --anim A:1 huge.bmp --center 15000,-15000", 0},
        {"build -o d.uop --anim A:1 rle.bmp onebit.bmp huge.bmp rle.bmp onebit.bmp huge.bmp", 0},
        {"build -o e.uop --manifest big.json", 2},
        {"build -o f.uop --anim A:1 /dev/zero", 2},
        {"build -o - --keep-black --anim A:1 huge.bmp > /dev/null", 0},
        {"inspect /dev/zero", 1},
        {"inspect /dev/urandom", 1},
        {"inspect onebit.bmp", 1},
        {"extract /dev/zero -o pictures", 1},
        // Too little memory for the manifest's frames is an error that names it.
        {"build -o g.uop --manifest big.json", 2, "big.json: not enough memory", "209715200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Ran ran = Run("timeout 300 prlimit --as=" + std::string(c.space) + " -- \"$Q\" " +
                                std::string(c.arguments),
                            plain);
        EXPECT_EQ(ran.status, c.status) << ran.err;
        EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
    }
}

}  // namespace
}  // namespace quenfrel::test
#endif
