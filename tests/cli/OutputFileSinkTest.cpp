/*
 * Checks on real files what a reader of the target sees at each point of a sink's life. The
 * fixture gives every test its own folder with a target that reads "old", so the target's text and
 * the number of entries together tell whether a temporary file exists and whether it has taken the
 * target's place. A sink takes its bytes through Write and publishes them with Commit; one
 * destroyed without Commit must leave the folder as it was. A device gets no temporary file and is
 * written directly.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli/OutputFileSink.h"
#include "tests/support/TestSystem.h"

namespace quenfrel::cli {
namespace {

namespace fs = std::filesystem;

class OutputFileSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps test processes that run at once out of each other's folder.
        folder_ = fs::temp_directory_path() /
                  ("quenfrel-sink-" + std::string(test->name()) + "-" + std::to_string(::getpid()));
        // A folder left over under the same name would spoil the entry counts.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        target_ = (folder_ / "out.uop").string();
        // The unnamed stream closes at the end of this statement, so "old" has reached the file
        // before a sink opens.
        std::ofstream(target_, std::ios::binary) << "old";
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Contents() const {
        std::ifstream in(target_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::size_t EntryCount() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }

    fs::path folder_;
    std::string target_;
};

TEST_F(OutputFileSinkTest, TheTargetChangesOnlyAtCommit) {
    {
        OutputFileSink sink(target_);
        sink.Write("new patch", 9);
        ASSERT_FALSE(sink.TemporaryPath().empty());
        EXPECT_EQ(sink.TemporaryPath().parent_path(), folder_);
        EXPECT_EQ(EntryCount(), 2u);
        EXPECT_EQ(Contents(), "old");
        sink.Commit();
        EXPECT_EQ(sink.BytesWritten(), 9u);
    }
    // Read after the sink is destroyed: its destructor must not undo the commit.
    EXPECT_EQ(Contents(), "new patch");
    EXPECT_EQ(EntryCount(), 1u);
}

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
    // Mode 0640 differs from the 0644 and 0600 that new files commonly get, so a replacement that
    // loses the old mode shows.
    fs::permissions(target_,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    OutputFileSink sink(target_);
    sink.Write("x", 1);
    sink.Commit();
    EXPECT_EQ(fs::status(target_).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(OutputFileSinkTest, ADeviceIsWrittenStraightThroughAndAFailedWriteTellsItsCause) {
    const std::optional<std::string> device = test::FullDevice();
    if (!device) GTEST_SKIP() << "Windows has no device that fails writes as a full disk";
    OutputFileSink sink(*device);
    EXPECT_TRUE(sink.TemporaryPath().empty());
    try {
        sink.Write("x", 1);
        sink.Commit();  // a device may keep bytes until it is closed
        ADD_FAILURE() << "the write to " << *device << " seemed to succeed";
    } catch (const WriteError& error) {
        EXPECT_EQ(error.cause(), WriteError::Cause::DiskFull) << error.what();
        EXPECT_EQ(error.path(), *device);
    }
}

}  // namespace
}  // namespace quenfrel::cli
