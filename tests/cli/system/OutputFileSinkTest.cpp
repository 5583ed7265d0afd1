/*
 * Checks that a sink leaves the old file at its path untouched until Commit, and that a sink
 * destroyed without a successful Commit leaves nothing of its own behind. The tests on ordinary
 * files start in a fresh folder, write through a sink in an inner scope so that its destructor has
 * run, and then look at the contents and the number of entries. Devices are written directly,
 * without a temporary file. Targets that cannot be replaced raise base::WriteError. The last test
 * needs no folder: it checks signal actions, which belong to the whole process and so are put back
 * after each round.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/Utf8Path.h"
#include "cli/system/OutputFileSink.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestSystem.h"

namespace quenfrel::cli {
namespace {

namespace fs = std::filesystem;

class OutputFileSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        target_ = (folder_ / "out.uop").string();
        // The unnamed stream is closed at the end of this statement, so "old" is on file before a
        // test opens a sink.
        std::ofstream(target_, std::ios::binary) << "old";
    }

    std::string Contents() const {
        std::ifstream in(target_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Directory iterators leave out "." and "..", so a folder holding just the target counts 1,
    // and a leftover temporary file shows as one more.
    std::size_t EntryCount() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }

    test::TempFolder temp_;
    // Refers into temp_, so it must stay declared after it: members are initialised in order of
    // declaration.
    const fs::path& folder_ = temp_.path();
    std::string target_;
};

TEST_F(OutputFileSinkTest, TheTargetChangesOnlyAtCommit) {
    {
        OutputFileSink sink(target_);
        sink.Write("new patch", 9);
        ASSERT_FALSE(sink.TemporaryPath().empty());
        // The temporary file lies in the target's own folder, so moving it into place does not
        // cross file systems.
        EXPECT_EQ(sink.TemporaryPath().parent_path(), folder_);
        // The target and the temporary file beside it.
        EXPECT_EQ(EntryCount(), 2u);
        EXPECT_EQ(Contents(), "old");
        sink.Commit();
        EXPECT_EQ(sink.BytesWritten(), 9u);
    }
    // Counted after the sink is gone: its destructor must neither remove the committed file nor
    // leave the temporary one.
    EXPECT_EQ(Contents(), "new patch");
    EXPECT_EQ(EntryCount(), 1u);
}

// Leaving the scope without Commit is what happens when an exception passes through a command, so
// the destructor has to do the cleaning up.
TEST_F(OutputFileSinkTest, ASinkLeftWithoutCommitRemovesItsFile) {
    {
        OutputFileSink sink(target_);
        sink.Write("half", 4);
    }
    EXPECT_EQ(Contents(), "old");
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(OutputFileSinkTest, AReplacedFileKeepsItsPermissions) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows files have no permission bits (the read-only attribute aside)";
#endif
    // These bits are 0640, unlike the 0644 that a new file gets under the common umask 022, so the
    // check fails if the replacement just keeps the defaults.
    fs::permissions(target_,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    OutputFileSink sink(target_);
    sink.Write("x", 1);
    sink.Commit();
    EXPECT_EQ(fs::status(target_).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// What is in the target's place when the new patch is complete stays, and so does
// nothing of the new one.
void ExpectCommitRefused(OutputFileSink& sink, const std::string& target) {
    // The sink is the caller's and outlives this function, so callers check what is left in the
    // folder after their own scope has ended.
    sink.Write("new", 3);
    try {
        sink.Commit();
        ADD_FAILURE() << "the new patch took the place of " << target;
    } catch (const base::WriteError& error) {
        EXPECT_EQ(error.path(), target);
        const std::string what = error.what();
        // rfind from position 0 tests for a prefix; the reason after the colon is left open.
        EXPECT_EQ(what.rfind(target + ": cannot put the new patch in its place: ", 0), 0u) << what;
    }
}

TEST_F(OutputFileSinkTest, ATargetThatBecameAFolderIsKept) {
    fs::remove(target_);
    {
        OutputFileSink sink(target_);
        // Made only after the sink is open, so the refusal has to come from Commit and not from
        // the constructor.
        fs::create_directory(target_);
        ExpectCommitRefused(sink, target_);
    }
    EXPECT_TRUE(fs::is_directory(target_));
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(OutputFileSinkTest, ATargetHeldOpenByAnotherProgramIsKept) {
#ifndef _WIN32
    GTEST_SKIP() << "POSIX systems replace a file that is open";
#else
    // As a program holds a file that it doesn't let others delete or rename.
    const HANDLE held = CreateFileW(fs::path(target_).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    {
        OutputFileSink sink(target_);
        ExpectCommitRefused(sink, target_);
    }
    // Released after the sink is destroyed, so the target is held through both Commit and the
    // cleaning up.
    CloseHandle(held);
    EXPECT_EQ(Contents(), "old");
    EXPECT_EQ(EntryCount(), 1u);
#endif
}

TEST_F(OutputFileSinkTest, TheNullDeviceTakesThePatchAndStaysADevice) {
    const std::string device = test::NullDevice();
    {
        OutputFileSink sink(device);
        // An empty path means that no temporary file is used. Moving one onto the device's name
        // would put an ordinary file where the device was.
        EXPECT_TRUE(sink.TemporaryPath().empty());
        sink.Write("new patch", 9);
        sink.Commit();
        EXPECT_EQ(sink.BytesWritten(), 9u);
    }
    EXPECT_TRUE(test::IsCharacterDevice(device));
}

TEST_F(OutputFileSinkTest, ADeviceIsWrittenStraightThroughAndAFailedWriteTellsItsCause) {
    const std::optional<std::string> device = test::FullDevice();
    if (!device) GTEST_SKIP() << "Windows has no device that fails writes as a full disk";
    OutputFileSink sink(*device);
    EXPECT_TRUE(sink.TemporaryPath().empty());
    // Write and Commit share one try block because either may be the call that reports the full
    // device.
    try {
        sink.Write("x", 1);
        sink.Commit();  // a device may keep bytes until it is closed
        ADD_FAILURE() << "the write to " << *device << " seemed to succeed";
    } catch (const base::WriteError& error) {
        EXPECT_EQ(error.cause(), base::WriteError::Cause::DiskFull) << error.what();
        EXPECT_EQ(error.path(), *device);
    }
}

// A name as long as the system takes gets its patch: the temporary name beside
// it must not pass the limit.
TEST_F(OutputFileSinkTest, ALongButLegalNameIsWritten) {
    std::string accented;
    for (int i = 0; i < 125; ++i) accented += "\xC3\xA4";  // "ä", two bytes each
    // The names are 255, 254 and 204 bytes long. Many file systems allow 255 bytes, so a suffix
    // added to the first would pass the limit. The second has only 129 characters, which tells a
    // limit counted in bytes from one counted in characters.
    const std::string names[] = {std::string(251, 'a') + ".uop", accented + ".uop",
                                 std::string(200, 'b') + ".uop"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        const fs::path target = folder_ / base::PathFromUtf8(name);
        {
            OutputFileSink sink(base::Utf8FromPath(target));
            sink.Write("new", 3);
            sink.Commit();
        }
        std::ifstream in(target, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
    }
    // Three new files and the out.uop from SetUp; no temporary file is left.
    EXPECT_EQ(EntryCount(), 4u);
}

// A read-only target is refused before anything is written, on every system:
// POSIX would let a rename replace it, Windows would not.
TEST_F(OutputFileSinkTest, AReadOnlyTargetIsRefusedAndKept) {
#ifdef _WIN32
    ASSERT_TRUE(SetFileAttributesW(fs::path(target_).c_str(), FILE_ATTRIBUTE_READONLY));
#else
    fs::permissions(target_, fs::perms::owner_read | fs::perms::group_read);
#endif
    // The constructor itself must throw, so nothing is written or committed here.
    try {
        OutputFileSink sink(target_);
        ADD_FAILURE() << "a read-only target was taken";
    } catch (const base::WriteError& error) {
        EXPECT_EQ(error.cause(), base::WriteError::Cause::AccessDenied);
        EXPECT_EQ(std::string(error.what()),
                  target_ + ": is read-only, so it is not replaced; make it writable first");
    }
#ifdef _WIN32
    // Windows' DeleteFile fails on a read-only file, so the attribute is cleared to let the folder
    // be removed. On POSIX, deleting depends on the folder's permissions, and no such step is
    // needed.
    SetFileAttributesW(fs::path(target_).c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
    EXPECT_EQ(Contents(), "old");
    EXPECT_EQ(EntryCount(), 1u);
}

// Through a symbolic link to a file that is not there yet, that file is made
// and the link stays.
TEST_F(OutputFileSinkTest, ADanglingLinkGetsTheFileItNames) {
    const fs::path link = folder_ / "link.uop";
    const fs::path named = folder_ / "named.uop";
    if (!test::MakeSymbolicLink(named, link)) GTEST_SKIP() << "no symbolic links here";
    {
        OutputFileSink sink(link.string());
        sink.Write("new", 3);
        sink.Commit();
    }
    // symlink_status looks at the link itself; status would follow it and report the ordinary
    // file.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    std::ifstream in(named, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
}

#ifndef _WIN32
// The handler that removes the temporary file takes the signals that end the
// program, except those the user had ignored (nohup ignores the hang-up).
TEST(InterruptHandler, LeavesASignalTheUserIgnoredIgnored) {
    struct Case {
        int signal;
        bool ignored;
    };
    // Each row mixes the signals differently, so ignoring one must not decide for the others.
    // RemoveTemporaryFileOnInterrupt is called once per row and has to look at the current actions
    // each time.
    const Case cases[][3] = {
        {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, true}},
        {{SIGINT, true}, {SIGTERM, false}, {SIGHUP, false}},
        {{SIGINT, true}, {SIGTERM, true}, {SIGHUP, true}},
    };
    for (const auto& signals : cases) {
        // The actions found here are put back at the end of the round. The checks between are
        // EXPECTs, which do not leave the loop, so a failed one does not skip that step.
        struct sigaction saved[3];
        for (int i = 0; i < 3; ++i) {
            ::sigaction(signals[i].signal, nullptr, &saved[i]);
            std::signal(signals[i].signal, signals[i].ignored ? SIG_IGN : SIG_DFL);
        }
        RemoveTemporaryFileOnInterrupt();
        for (int i = 0; i < 3; ++i) {
            struct sigaction now {};
            ::sigaction(signals[i].signal, nullptr, &now);
            if (signals[i].ignored) {
                EXPECT_EQ(now.sa_handler, SIG_IGN) << strsignal(signals[i].signal);
            } else {
                // Neither ignored nor default means that a handler has been installed.
                EXPECT_NE(now.sa_handler, SIG_IGN) << strsignal(signals[i].signal);
                EXPECT_NE(now.sa_handler, SIG_DFL) << strsignal(signals[i].signal);
            }
            ::sigaction(signals[i].signal, &saved[i], nullptr);
        }
    }
}
#endif

}  // namespace
}  // namespace quenfrel::cli
