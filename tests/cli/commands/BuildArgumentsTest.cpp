/*
 * Feeds argument lists to ParseBuildArguments and checks the structure or the single error text
 * that comes back. The parser reads left to right with a current animation and a current frame:
 * --anim opens an animation, a file joins it, and --anchor or --center applies to what came just
 * before. Successful cases check ok() before looking into the lists, since an index into a failed
 * result could lie outside them. No case here needs the named files to exist.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "cli/commands/BuildArguments.h"
#include "project/Anchors.h"

namespace quenfrel::cli {
namespace {

// The list dies when this returns, so the result the tests go on to read must not point into it.
ParsedBuildArguments Parse(std::vector<std::string> args) {
    return ParseBuildArguments(args);
}

// The text given to --anim and the two parts it must split into.
struct AnimCase {
    std::string value;
    std::string name;
    std::int32_t block;
};

TEST(BuildArguments, NameAndBlockSplitAtTheLastColon) {
    // Splitting at the last colon lets names hold colons, as a Windows path does after its drive
    // letter, and lets a name be empty. The block is a signed 32-bit decimal tried at both its
    // limits; a plus sign is taken, and leading zeros don't make it octal, so 007 is 7.
    const AnimCase cases[] = {
        {"Walk:12", "Walk", 12},
        {"a:b:c:7", "a:b:c", 7},
        {"C:\\frames\\walk:3", "C:\\frames\\walk", 3},
        {":5", "", 5},
        {"Run:-2147483648", "Run", INT32_MIN},
        {"Run:2147483647", "Run", INT32_MAX},
        {"Run:+8", "Run", 8},
        {"Run:007", "Run", 7},
    };
    for (const AnimCase& c : cases) {
        const ParsedBuildArguments parsed = Parse({"-o", "x.uop", "--anim", c.value});
        ASSERT_TRUE(parsed.ok()) << c.value << ": " << parsed.error;
        ASSERT_EQ(parsed.arguments.animations.size(), 1u);
        EXPECT_EQ(parsed.arguments.animations[0].name, c.name) << c.value;
        EXPECT_EQ(parsed.arguments.animations[0].blockNumber, c.block) << c.value;
    }
}

TEST(BuildArguments, KeepsAnimationsFramesAndCentersInOrder) {
    // The output stands between the frames of A and the next --anim, which must not disturb
    // either. Each --center follows the frame it belongs to, and its values touch the ends of the
    // range, -32768 and 32767. After "--" a name that starts with a dash is a frame.
    const ParsedBuildArguments parsed =
        Parse({"--anim", "A:1", "a1.bmp", "--center", "-3,32767", "a2.bmp", "-o", "x.uop", "--anim",
               "B:2", "--anim", "C:3", "c1.bmp", "--center", "-32768,+0", "--", "-c2.bmp"});
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    const BuildArguments& a = parsed.arguments;
    EXPECT_EQ(a.output, "x.uop");
    ASSERT_EQ(a.animations.size(), 3u);
    ASSERT_EQ(a.animations[0].frames.size(), 2u);
    EXPECT_EQ(a.animations[0].frames[0].path, "a1.bmp");
    ASSERT_TRUE(a.animations[0].frames[0].center);
    EXPECT_EQ(a.animations[0].frames[0].center->x, -3);
    EXPECT_EQ(a.animations[0].frames[0].center->y, 32767);
    // The center given after a1.bmp must not carry over to the next frame.
    EXPECT_FALSE(a.animations[0].frames[1].center);
    // An animation without frames is kept by the parser; dropping it with a warning is left to the
    // build.
    EXPECT_TRUE(a.animations[1].frames.empty());
    ASSERT_EQ(a.animations[2].frames.size(), 2u);
    EXPECT_EQ(a.animations[2].frames[0].center->x, -32768);
    EXPECT_EQ(a.animations[2].frames[0].center->y, 0);
    EXPECT_EQ(a.animations[2].frames[1].path, "-c2.bmp");
}

TEST(BuildArguments, QuietAndManifestAnywhereAmongTheOptions) {
    const ParsedBuildArguments parsed = Parse({"--manifest", "m.json", "-o", "x.uop", "-q"});
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_TRUE(parsed.arguments.quiet);
    EXPECT_EQ(parsed.arguments.manifest, "m.json");
    // An empty list is no parse error, since the animations may come from the manifest.
    EXPECT_TRUE(parsed.arguments.animations.empty());
    EXPECT_TRUE(Parse({"--quiet", "-o", "x.uop"}).arguments.quiet);
    EXPECT_FALSE(Parse({"-o", "x.uop"}).arguments.quiet);
    // After "--" they are frame files.
    const ParsedBuildArguments frames = Parse({"-o", "x.uop", "--anim", "A:1", "--", "-q"});
    ASSERT_TRUE(frames.ok()) << frames.error;
    EXPECT_FALSE(frames.arguments.quiet);
    EXPECT_EQ(frames.arguments.animations[0].frames[0].path, "-q");
    // An option where a value should be is a forgotten value.
    EXPECT_EQ(Parse({"-o", "-q"}).error, "-o needs a value (OUT.uop)");
    EXPECT_EQ(Parse({"-o", "x.uop", "--manifest", "--quiet"}).error,
              "--manifest needs a value (FILE.json)");
}

TEST(BuildArguments, ThreadsFromOneTo64) {
    // Zero stands for "not given". It can't be confused with a typed value, because a typed 0 is
    // refused below.
    EXPECT_EQ(Parse({"-o", "x.uop"}).arguments.threads, 0u);
    EXPECT_EQ(Parse({"--threads", "1", "-o", "x.uop"}).arguments.threads, 1u);
    EXPECT_EQ(Parse({"-o", "x.uop", "--threads", "64"}).arguments.threads, 64u);
    const std::pair<std::string, std::string> refused[] = {
        {"0", "--threads 0: the number of threads is 1 to 64"},
        {"65", "--threads 65: the number of threads is 1 to 64"},
        {"-2", "--threads -2: the number of threads is 1 to 64"},
        {"many", "--threads many: the number of threads "},
    };
    for (const auto& [value, error] : refused) {
        // Only as much of the message as the table holds is compared, so the entry for "many"
        // leaves the end of its wording open.
        const std::string got = Parse({"-o", "x.uop", "--threads", value}).error;
        EXPECT_EQ(got.substr(0, error.size()), error) << value;
    }
    EXPECT_EQ(Parse({"-o", "x.uop", "--threads", "-q"}).error, "--threads needs a value (N)");
}

TEST(BuildArguments, AnchorsAndFrameOptions) {
    // An --anchor right after --anim belongs to the animation, while one after a file belongs to
    // that file. So bottom-center goes to A, 25%,-10% to b.png, and the center 3,4 to walk/.
    const ParsedBuildArguments parsed =
        Parse({"-o", "x.uop", "--dither", "--alpha", "--alpha-threshold", "0", "--keep-black",
               "--strict", "--anim", "A:1", "--anchor", "bottom-center", "a.png", "b.png",
               "--anchor", "25%,-10%", "walk/", "--center", "3,4"});
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    const BuildArguments& a = parsed.arguments;
    EXPECT_TRUE(a.frameOptions.quantize);  // --dither dithers what it quantizes
    EXPECT_TRUE(a.frameOptions.dither);
    EXPECT_TRUE(a.frameOptions.bmpAlpha);
    // The lowest value accepted; 256 is the highest, as the refused 257 below shows.
    EXPECT_EQ(a.frameOptions.alphaThreshold, 0);
    EXPECT_TRUE(a.frameOptions.keepBlack);
    // Keeping black must not bring keeping white along.
    EXPECT_FALSE(a.frameOptions.keepWhite);
    EXPECT_TRUE(a.strict);
    const AnimationArgument& animation = a.animations[0];
    ASSERT_TRUE(animation.anchor);
    EXPECT_EQ(animation.anchor->xPercent, 50);
    // Y is counted from the bottom edge, so a bottom anchor is 0 percent. X is counted from the
    // left, which makes the middle 50.
    EXPECT_EQ(animation.anchor->yPercent, 0);
    // The animation's anchor isn't copied into its frames: a frame without its own stays empty.
    EXPECT_FALSE(animation.frames[0].anchor || animation.frames[0].center);
    ASSERT_TRUE(animation.frames[1].anchor);
    EXPECT_EQ(animation.frames[1].anchor->xPercent, 25);
    EXPECT_EQ(animation.frames[1].anchor->yPercent, -10);
    ASSERT_TRUE(animation.frames[2].center);
    EXPECT_EQ(animation.frames[2].center->y, 4);

    // A frame takes either an anchor or a center, in whichever order they are typed, and the
    // message names the second one. Percentages need their sign on both numbers and stay within
    // -10000% to 10000%.
    const std::pair<std::vector<std::string>, std::string> errors[] = {
        {{"--anchor", "center"}, "--anchor center: comes before any --anim"},
        {{"--anim", "A:1", "--anchor", "center", "--anchor", "top-left"},
         "--anchor top-left: the animation already has an anchor"},
        {{"--anim", "A:1", "f.bmp", "--center", "1,1", "--anchor", "center"},
         "--anchor center: f.bmp already has a center"},
        {{"--anim", "A:1", "f.bmp", "--anchor", "center", "--center", "1,1"},
         "--center 1,1: f.bmp already has a center"},
        {{"--anim", "A:1", "--anchor", "middle"},
         "--anchor middle: expected one of top-left, top-center, top-right, center-left, center, "
         "center-right, bottom-left, bottom-center, bottom-right, or X%,Y%"},
        {{"--anim", "A:1", "--anchor", "50,0%"},
         "--anchor 50,0%: \"50\" is not a percentage such as 50%"},
        {{"--anim", "A:1", "--anchor", "50%,20000%"},
         "--anchor 50%,20000%: 20000% lies beyond -10000% to 10000%"},
        {{"--alpha-threshold", "257"}, "--alpha-threshold 257: the threshold is 0 to 256"},
        {{"--alpha-threshold", "--strict"}, "--alpha-threshold needs a value (N)"},
        {{"--anim", "A:1", "--anchor"}, "--anchor needs a value (POINT)"},
    };
    for (const auto& [args, error] : errors) {
        // A valid output comes first in each list, so a missing -o can't be the error that is
        // told.
        std::vector<std::string> all = {"-o", "x.uop"};
        all.insert(all.end(), args.begin(), args.end());
        EXPECT_EQ(Parse(all).error, error);
    }
}

TEST(BuildArguments, BritishSpellingsAndTheNearestAnchorName) {
    // As before, the first anchor is the animation's and the later ones belong to a.png and b.png,
    // so each spelling is checked in a different place.
    const ParsedBuildArguments parsed =
        Parse({"-o", "x.uop", "--quantise", "--anim", "A:1", "--anchor", "centre", "a.png",
               "--anchor", "bottom-centre", "b.png", "--anchor", "centre-left"});
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_TRUE(parsed.arguments.frameOptions.quantize);
    const AnimationArgument& animation = parsed.arguments.animations[0];
    EXPECT_EQ(animation.anchor->xPercent, 50);
    EXPECT_EQ(animation.anchor->yPercent, 50);
    EXPECT_EQ(animation.frames[0].anchor->xPercent, 50);
    EXPECT_EQ(animation.frames[0].anchor->yPercent, 0);
    EXPECT_EQ(animation.frames[1].anchor->xPercent, 0);
    EXPECT_EQ(animation.frames[1].anchor->yPercent, 50);
    // The names come from the project's own list, so this text follows it when an anchor is added;
    // the test above spells the same list out.
    const std::string expected = "expected one of " + project::AnchorNames() + ", or X%,Y%";
    // A name close to a real one gets a suggestion, while "middle" is near none and gets the plain
    // list.
    const std::pair<std::string, std::string> typos[] = {
        {"botom-center", " (did you mean \"bottom-center\"?)"},
        {"top-rigth", " (did you mean \"top-right\"?)"},
        {"middle", ""},
    };
    for (const auto& [typed, suggestion] : typos) {
        EXPECT_EQ(Parse({"-o", "x.uop", "--anim", "A:1", "--anchor", typed}).error,
                  "--anchor " + typed + ": " + expected + suggestion);
    }
}

TEST(BuildArguments, HelpAnywhereBeforeTheEndOfOptionsAsksForUsage) {
    // Help wins even where --anim expects its value, whereas another option in such a place is
    // reported as a forgotten value.
    EXPECT_TRUE(Parse({"--anim", "--help"}).arguments.help);
    EXPECT_TRUE(Parse({"-h"}).arguments.help);
    // After "--" it is the name of a frame file.
    EXPECT_FALSE(Parse({"-o", "x.uop", "--anim", "A:1", "--", "--help"}).arguments.help);
}

}  // namespace
}  // namespace quenfrel::cli
