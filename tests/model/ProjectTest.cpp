/*
 * Checks the project data that encoding and writing build on: the arithmetic of centers and pixel
 * offsets, the order in which a view lists animations and frames, and the release of a very long
 * run list. Frames are bare FrameInfo objects without pictures.
 */
#include <gtest/gtest.h>

#include "model/Project.h"
#include "model/RunHeader.h"
#include "tests/support/TestProject.h"

namespace quenfrel {
namespace {

TEST(FrameInfo, DefaultCenterAndPixelOffsets) {
    struct Case {
        int width, height, centerX, centerY;
    };
    // Halves are cut toward zero before the sign is applied: height 7 gives -3 and 61 gives -30.
    for (Case c : {Case{11, 11, 5, -5}, Case{10, 10, 5, -5}, Case{1, 1, 0, 0}, Case{10, 7, 5, -3},
                   Case{44, 61, 22, -30}}) {
        FrameInfo frame;
        frame.width = static_cast<std::int16_t>(c.width);
        frame.height = static_cast<std::int16_t>(c.height);
        SetDefaultCenter(frame);
        EXPECT_EQ(frame.centerX, c.centerX);
        EXPECT_EQ(frame.centerY, c.centerY);
    }
    FrameInfo frame;
    frame.width = 10;
    frame.height = 7;
    SetDefaultCenter(frame);
    EXPECT_EQ(PixelXOffset(frame, 0), -5);
    // With center -3 and height 7, row 0 lies at 0 - 7 + 3 = -4 and row 6 at 2.
    EXPECT_EQ(PixelYOffset(frame, 0), -4);
    EXPECT_EQ(PixelXOffset(frame, 9), 4);
    EXPECT_EQ(PixelYOffset(frame, 6), 2);
}

TEST(Project, KeepsAnimationsAndFramesInCreationOrder) {
    test::Project project;
    const std::size_t walk = project.AppendAnimation(12);
    const std::size_t twin = project.AppendAnimation(12);
    const std::size_t empty = project.AppendAnimation(-1);
    for (int i = 0; i < 3; ++i) {
        FrameInfo frame;
        frame.width = static_cast<std::int16_t>(i + 1);
        // Frames alternate between two animations with the same block number, so widths 1 and 3
        // must land in one and 2 in the other.
        project.AppendFrame(i == 1 ? twin : walk, std::move(frame));
    }
    const ProjectView view = project.View();
    ASSERT_EQ(view.size(), 3u);
    EXPECT_NE(view[walk].anim, view[twin].anim);
    ASSERT_EQ(view[walk].frames.size(), 2u);
    EXPECT_EQ(view[walk].frames[0]->width, 1);
    EXPECT_EQ(view[walk].frames[1]->width, 3);
    EXPECT_EQ(view[twin].frames[0]->width, 2);
    EXPECT_TRUE(view[empty].frames.empty());
    EXPECT_EQ(view[empty].anim->blockNumber, -1);
}

TEST(RunList, AMillionRunListIsReleasedWithoutDeepRecursion) {
    FrameInfo frame;
    const std::vector<std::uint32_t> headers(1'000'000, PackRunHeader(0, 0, 1));
    const std::vector<std::uint32_t> lengths(headers.size(), 1);
    frame.runs = MakeRunList(headers, lengths, {});
    // Assigning an empty list frees the million runs; one nested call per run could exhaust the
    // stack.
    frame.runs = RunList();
    EXPECT_FALSE(frame.runs.Encoded());
}

}  // namespace
}  // namespace quenfrel
