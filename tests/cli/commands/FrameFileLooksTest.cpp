#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/commands/FrameFiles.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/TempFolder.h"

namespace quenfrel::test {
namespace {

// The files the build has opened are not looked at again: a missing one among
// them goes untold (the build told it as it opened it), the first missing one
// after them is told.
TEST(FrameFileLooks, LooksOnlyAtTheFilesTheBuildHasNotOpened) {
    TempFolder folder;
    WriteBmpFile(folder.path() / "a.bmp", Picture(1, 1, 0x123456));
    // Missing first and last, with blocks of files between them for the threads.
    pipeline::AnimationSource animation;
    animation.frames.push_back({folder / "gone-first.bmp", {}, {}, {}});
    for (int i = 0; i < 600; ++i) animation.frames.push_back({folder / "a.bmp", {}, {}, {}});
    animation.frames.push_back({folder / "gone-last.bmp", {}, {}, {}});
    const std::vector<pipeline::AnimationSource> animations = {animation};
    const std::size_t frames = animation.frames.size();
    struct Case {
        std::size_t opened;
        std::string told;
    };
    const Case cases[] = {
        {0, "#0: " + (folder / "gone-first.bmp") + ": no such file"},
        {1, "#601: " + (folder / "gone-last.bmp") + ": no such file"},
        {frames - 1, "#601: " + (folder / "gone-last.bmp") + ": no such file"},
        {frames, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opened);
        cli::FrameFileLooks looks;
        looks.LookAt(animations);
        looks.Opened(c.opened / 2);  // the build tells how far it got, now and then
        looks.Opened(c.opened);
        looks.Opened(0);
        EXPECT_EQ(looks.FirstProblem([](std::size_t frame) {
            std::string place = "#";  // appended: GCC 12 warns falsely on "#" + std::string
            place += std::to_string(frame);
            return place + ": ";
        }),
                  c.told);
    }
}

}  // namespace
}  // namespace quenfrel::test
