/*
 * Checks the manifest writer from two sides. One test writes three animations with ManifestText,
 * reads the text back with ParseManifest and compares the results, so the two must agree on
 * escaping, number ranges and optional members. The other compares the written text character for
 * character, which pins the layout that a round trip cannot see.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/Utf8Path.h"
#include "project/Manifest.h"
#include "project/ManifestWriter.h"

namespace quenfrel::project {
namespace {

using pipeline::AnimationSource;
using pipeline::FrameAnchor;
using pipeline::FrameCenter;
using pipeline::FrameSource;

FrameSource Frame(std::string path, std::optional<FrameCenter> center = {},
                  std::optional<FrameAnchor> anchor = {}) {
    FrameSource frame;
    frame.path = std::move(path);
    frame.center = center;
    frame.anchor = anchor;
    return frame;
}

// What the reader gives back of what the writer wrote: names (any text),
// blocks, files, centers and anchors of frames and animations, an animation
// without frames.
TEST(ManifestWriter, WritesWhatTheStrictReaderReadsBack) {
    std::vector<AnimationSource> animations(3);
    // Quotes and backslashes must be escaped in JSON; the backslash at the very end would
    // otherwise swallow the closing quote. The two hex bytes are one UTF-8 character.
    animations[0].name = "Walk \"fast\" \xC3\xA4\\";
    animations[0].blockNumber = 12;
    animations[0].frames = {Frame("walk/1.bmp", FrameCenter{6, -3}), Frame("walk/2.png")};
    animations[1].name = "Coin";
    // The lowest 32-bit int, spelled as a subtraction because 2147483648 does not fit an int
    // before the minus applies.
    animations[1].blockNumber = -2147483647 - 1;
    animations[1].anchor = FrameAnchor{50, 0};
    animations[1].frames = {Frame("coin.bmp", {}, FrameAnchor{25, 100})};
    animations[2].name = "Empty";
    animations[2].blockNumber = 7;

    const std::string text = ManifestText(animations);
    const ParsedManifest read = ParseManifest(text, "m.json", "folder");
    ASSERT_TRUE(read.ok()) << read.error << "\n" << text;
    ASSERT_EQ(read.animations.size(), 3u);
    for (std::size_t a = 0; a < 3; ++a) {
        SCOPED_TRACE(a);
        const AnimationSource& back = read.animations[a];
        EXPECT_EQ(back.name, animations[a].name);
        EXPECT_EQ(back.blockNumber, animations[a].blockNumber);
        ASSERT_EQ(back.frames.size(), animations[a].frames.size());
    }
    const std::vector<FrameSource>& walk = read.animations[0].frames;
    // The reader puts the folder it was given before a relative file, so the expected path is
    // joined the same way, with the platform's separator.
    EXPECT_EQ(walk[0].path, base::Utf8FromPath(std::filesystem::path("folder") /
                                               base::PathFromUtf8("walk/1.bmp")));
    ASSERT_TRUE(walk[0].center);
    EXPECT_EQ(walk[0].center->x, 6);
    EXPECT_EQ(walk[0].center->y, -3);
    EXPECT_FALSE(walk[1].center || walk[1].anchor);
    const AnimationSource& coin = read.animations[1];
    ASSERT_TRUE(coin.anchor);
    // A percentage of 0 must come back as a set value, not as a missing anchor.
    EXPECT_EQ(coin.anchor->yPercent, 0);
    ASSERT_TRUE(coin.frames[0].anchor);
    EXPECT_EQ(coin.frames[0].anchor->xPercent, 25);
    EXPECT_EQ(coin.frames[0].anchor->yPercent, 100);
}

TEST(ManifestWriter, LaysOutOneAnimationAndOneFrameALine) {
    std::vector<AnimationSource> animations(1);
    animations[0].name = "Walk";
    animations[0].blockNumber = 12;
    animations[0].frames = {Frame("walk/1.bmp", FrameCenter{6, 0})};
    EXPECT_EQ(ManifestText(animations),
              "{\n"
              "  \"animations\": [\n"
              "    {\"name\": \"Walk\", \"block\": 12, \"frames\": [\n"
              "      {\"file\": \"walk/1.bmp\", \"center\": {\"x\": 6, \"y\": 0}}\n"
              "    ]}\n"
              "  ]\n"
              "}\n");
    // Without animations the brackets close on the same line.
    EXPECT_EQ(ManifestText({}), "{\n  \"animations\": []\n}\n");
}

}  // namespace
}  // namespace quenfrel::project
