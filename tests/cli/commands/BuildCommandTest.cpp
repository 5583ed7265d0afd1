/*
 * Runs the build command inside the test process on real files and checks its exit status, both
 * output streams, the patch bytes and what is left in the folder. Expected patches come from
 * Oracle, which hands the same pictures to the core writer without the command line, so the tests
 * pin down how arguments and manifests become a project. Status 0 covers builds with warnings, 1
 * means there was nothing to write, and 2 means bad input or a failed write. In the failing cases
 * a file already at the target must stay as it was, with no temporary file beside it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

#include "base/Utf8Path.h"
#include "cli/Command.h"
#include "cli/commands/BuildArguments.h"
#include "cli/commands/BuildCommand.h"
#include "model/FrameEncoder.h"
#include "patch/PatchWriter.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPatches.h"
#include "tests/support/TestPixels.h"
#include "tests/support/TestProject.h"
#include "tests/support/TestSystem.h"

namespace quenfrel::cli {
namespace {

namespace fs = std::filesystem;
using namespace test;

CommandOutcome Build(const std::vector<std::string>& args) {
    return RunCommand(RunBuild, args);
}

// The bytes the core writer gives for the same pictures, centers and order.
struct OracleFrame {
    // Not owned: the picture belongs to the test and must outlive the call to Oracle.
    Picture* picture;
    // Left empty, the frame keeps the center that FrameOf gives it.
    std::optional<FrameCenter> center;
};
// An animation as the command line would describe it, without the name, which Oracle has no use
// for.
struct OracleAnimation {
    std::int32_t block;
    std::vector<OracleFrame> frames;
};

// Builds a project in memory from the given animations and returns the patch the core writer makes
// of it. Animations without frames are added as well, so comparing against a build that left one
// out also shows that an empty animation changes nothing in the bytes.
std::vector<std::uint8_t> Oracle(const std::vector<OracleAnimation>& animations) {
    Project project;
    for (const OracleAnimation& animation : animations) {
        // The index given back says which animation the frames below are added to.
        const std::size_t at = project.AppendAnimation(animation.block);
        for (const OracleFrame& frame : animation.frames) {
            FrameInfo info = FrameOf(*frame.picture);
            if (frame.center) {
                info.centerX = frame.center->x;
                info.centerY = frame.center->y;
            }
            project.AppendFrame(at, std::move(info));
        }
    }
    base::MemorySink sink;
    // Left at its defaults, so the result matches only builds run without options that change the
    // encoding.
    PictureEncoding encoding;
    WritePatch(sink, project.View(), encoding);
    return sink.data();
}

class BuildCommand : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }
    // Writes the picture and returns its full path, ready to be used as an argument.
    std::string Bmp(const std::string& name, const Picture& picture) const {
        WriteBmpFile(folder_ / name, picture);
        return Path(name);
    }
    // The names directly in the test's folder as UTF-8, sorted by the set. Comparing them before
    // and after a build shows temporary files left behind.
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_))
            names.insert(base::Utf8FromPath(entry.path().filename()));
        return names;
    }

    TempFolder temp_;
    // Refers into temp_, which therefore has to be declared first.
    const fs::path& folder_ = temp_.path();
};

TEST_F(BuildCommand, WritesTheBytesOfTheCoreWriterInTheOrderGiven) {
    // Eight pixels at a width of 4 make two rows, with a single black pixel K. The file is used
    // for two frames below, which makes the 2 near-black pixels of the warning.
    Picture walk1(4, {W, R, R, K, B, W, G, G});
    Picture walk2(3, {R, G, B, 0x123456, 0x123456, W});
    Picture idle(5, 3, 0x00AA00);
    idle.at(2, 1) = W;
    const std::string a = Bmp("walk1.bmp", walk1);
    const std::string b = Bmp("walk2.bmp", walk2);
    const std::string c = Bmp("idle.bmp", idle);

    // One file serves several frames with different centers: walk2.bmp has -7,300 in the first
    // animation and none in the last. "Id:le:-5" splits at its last colon, giving block -5.
    const CommandOutcome outcome =
        Build({"-o", Path("out.uop"), "--anim", "Walk:12", a, b, "--center", "-7,300", a, "--anim",
               "Nothing:99", "--anim", "Id:le:-5", c, "--center", "2,0", b});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // Warned of: the animation left out, the black pixel of each walk1, and
    // the center 300 rows below walk2.
    EXPECT_EQ(outcome.err, kWarning + "--anim Nothing:99: no frames, left out of the patch\n" +
                               kWarning +
                               "--anim Walk:12: 2 near-black pixels left transparent, in frame " +
                               a + "; --keep-black draws them\n" + kWarning +
                               "--anim Walk:12: the center lies outside the picture in frame " + b +
                               " (center -7,300 is 7 left of and 300 below its 3 x 2 picture); "
                               "--center's Y counts from the bottom edge, negative upward (0 is "
                               "just below the last row, minus the height the top row)\n");
    // Frames must appear in the order typed, with the repeated file as a frame of its own.
    EXPECT_EQ(ReadBytes(Path("out.uop")),
              Oracle({{12, {{&walk1, {}}, {&walk2, FrameCenter{-7, 300}}, {&walk1, {}}}},
                      {99, {}},
                      {-5, {{&idle, FrameCenter{2, 0}}, {&walk2, {}}}}}));
    // Only the inputs and the patch remain, so no temporary file was left.
    EXPECT_EQ(Entries(), (std::set<std::string>{"walk1.bmp", "walk2.bmp", "idle.bmp", "out.uop"}));
    // The report still lists the animation that the patch leaves out.
    EXPECT_NE(outcome.out.find("Nothing (99): no frames"), std::string::npos) << outcome.out;
}

// Nothing is made of nothing: no animations, none with a frame, or frames
// without a pixel drawn fail with exit status 1 and leave no file.
TEST_F(BuildCommand, NothingToWriteIsAnErrorAndWritesNoFile) {
    // White pixels aren't drawn unless --keep-white is given, so an all-white picture makes an
    // empty frame.
    const std::string blank = Bmp("blank.bmp", Picture(3, 2, W));
    const std::string dot = Bmp("dot.bmp", Picture(1, 1, R));
    WriteText(Path("none.json"), R"({"animations": []})");
    // The cases go from no animations at all, through an animation without frames, to frames with
    // nothing drawn. The wording differs because each needs another remedy.
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{}, "no animations, so no patch to write; give --anim NAME:BLOCK and its frames"},
        {{"--manifest", Path("none.json")},
         Path("none.json") + ": no animations, so no patch to write; give --anim NAME:BLOCK "
                             "and its frames in \"animations\""},
        {{"--anim", "Walk:1"}, "no animation has a frame, so no patch to write"},
        {{"--anim", "Walk:1", blank, blank},
         Path("x.uop") + ": not written: every frame came out empty, no pixel is drawn; see "
                         "--alpha-threshold, --keep-black and --keep-white"},
    };
    for (const auto& c : cases) {
        // Every case shares one target that is never made, so its absence can be checked after
        // each.
        std::vector<std::string> args = {"-o", Path("x.uop")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CommandOutcome run = Build(args);
        EXPECT_EQ(run.status, 1) << c.error;
        EXPECT_EQ(run.err, kBuildPrefix + c.error + "\n");
        EXPECT_FALSE(fs::exists(Path("x.uop")));
    }
    // One empty frame among others is no error.
    EXPECT_EQ(Build({"-o", Path("x.uop"), "--anim", "Walk:1", blank, dot}).status, 0);
}

// A folder holding one name as .bmp and as .png: both are frames, and the
// build says so, naming them.
TEST_F(BuildCommand, WarnsOfOneNameSavedAsBmpAndPng) {
    // The folder is given as one argument below, and its files become the frames.
    fs::create_directories(folder_ / "walk");
    Bmp("walk/walk1.bmp", Picture(1, 1, R));
    Bmp("walk/walk1.PNG", Picture(1, 1, G));  // told apart by content
    Bmp("walk/walk2.bmp", Picture(1, 1, B));
    // As the folder gives them.
    const std::string bmp = base::Utf8FromPath(folder_ / "walk" / "walk1.bmp");
    const std::string png = base::Utf8FromPath(folder_ / "walk" / "walk1.PNG");
    const CommandOutcome outcome = Build({"-o", Path("out.uop"), "--anim", "Walk:1", Path("walk")});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The two names match although one extension is in capitals. This is only a warning: the build
    // succeeds and all three files stay frames.
    EXPECT_EQ(outcome.err, kWarning + "--anim Walk:1: " + bmp + " and " + png +
                               " are both frames, one name saved as BMP and as PNG; remove the "
                               "one not meant\n");
    EXPECT_NE(outcome.out.find("3 frames"), std::string::npos) << outcome.out;
}

TEST_F(BuildCommand, ReportsAFrameOutOfReachByItsFileAndStillWritesThePatch) {
    // With its center at column 550, column 0 lies at offset -550 and is lost, while column 599
    // lies at 49 and is kept. Columns 1 to 37 are beyond -512 too, but they are white and not
    // drawn, so the warning counts just the red pixel.
    Picture wide(600, 1, W);
    wide.at(0, 0) = R;
    wide.at(599, 0) = G;
    const std::string file = Bmp("wide.bmp", wide);
    const CommandOutcome outcome =
        Build({"-o", Path("out.uop"), "--anim", "W:1", file, "--center", "550,0"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, kWarning +
                               "--anim W:1: 1 pixel outside offsets -512..511 from its center, "
                               "to the left, left out, in frame " +
                               file + " (1 pixel); move the center or crop\n");
    // The core writer must leave out the same pixel by itself; the command only reports it.
    EXPECT_EQ(ReadBytes(Path("out.uop")), Oracle({{1, {{&wide, FrameCenter{550, 0}}}}}));
}

TEST_F(BuildCommand, WarnsOfColoursThatFoundThePaletteFull) {
    // Colour i differs from all others in RGB555 and is opaque.
    auto distinct = [](int i) {
        // Puts i / 32 into the top five bits of green and i % 32 into those of blue, the bits that
        // RGB555 keeps. For 257 that is 8 and 1, giving 0x804008. The fixed red bit keeps the
        // colours away from black.
        return static_cast<std::uint32_t>(0x800000 | (i / 32) << 11 | (i % 32) << 3);
    };
    // 258 colours over two frames: the last two find no slot.
    Picture first(200, 1, W);
    Picture second(58, 1, W);
    for (int x = 0; x < 200; ++x) first.at(x, 0) = distinct(x);
    // Goes on from colour 200, so pixels 56 and 57 carry the 257th and 258th colours. That is why
    // the warning counts 2 pixels and names only the second file.
    for (int x = 0; x < 58; ++x) second.at(x, 0) = distinct(200 + x);
    const std::string a = Bmp("first.bmp", first);
    const std::string b = Bmp("second.bmp", second);
    const CommandOutcome outcome = Build({"-o", Path("out.uop"), "--anim", "Many:3", a, b});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, kWarning +
                               "--anim Many:3: more colours than the palette's 256; 2 pixels were "
                               "written with the palette's first colour, in frame " +
                               b +
                               " (2 pixels); use --quantize to fit the colours into the palette\n");
    // The surplus pixels are still drawn, so the patch is compared as a whole.
    EXPECT_EQ(ReadBytes(Path("out.uop")), Oracle({{3, {{&first, {}}, {&second, {}}}}}));

    // The limit itself is no overflow: 256 colours fit without a warning.
    Picture exactly(256, 1, W);
    for (int x = 0; x < 256; ++x) exactly.at(x, 0) = distinct(x);
    const std::string c = Bmp("exactly.bmp", exactly);
    EXPECT_EQ(Build({"-o", Path("out.uop"), "--anim", "Full:4", c}).err, "");

    // An animation of a manifest is named where the manifest lists it.
    const std::string manifest = Path("many.json");
    std::ofstream(base::PathFromUtf8(manifest), std::ios::binary) << R"({"animations": [
  {"name": "Full", "block": 4, "frames": [{"file": "exactly.bmp"}]},
  {"name": "Many", "block": 3,
   "frames": [{"file": "first.bmp"}, {"file": "second.bmp"}]}
]}
)";
    const CommandOutcome listed = Build({"-o", Path("out.uop"), "--manifest", manifest});
    EXPECT_EQ(listed.status, 0);
    // Only Many is told of. Full has exactly as many colours as fit and stays silent.
    EXPECT_EQ(listed.err, kWarning + manifest +
                              ":3:3: animation Many (block 3): more colours than the palette's "
                              "256; 2 pixels were written with the palette's first colour, in "
                              "frame " +
                              b +
                              " (2 pixels); use --quantize to fit the colours into the palette\n");
}

TEST_F(BuildCommand, ReplacesAnExistingTargetOnlyWhenTheNewPatchIsComplete) {
    Picture dot(1, {R});
    const std::string frame = Bmp("dot.bmp", dot);
    // Content that is no patch, so the comparison below fails if the old file survives.
    WriteFile(Path("out.uop"), {'o', 'l', 'd'});
    ASSERT_EQ(Build({"-o", Path("out.uop"), "--anim", "A:1", frame}).status, 0);
    EXPECT_EQ(ReadBytes(Path("out.uop")), Oracle({{1, {{&dot, {}}}}}));
    // The temporary file must have become the target, not a third entry.
    EXPECT_EQ(Entries(), (std::set<std::string>{"dot.bmp", "out.uop"}));
}

TEST_F(BuildCommand, WritesThroughASymbolicLinkIntoTheFileItPointsAt) {
    Picture dot(1, {R});
    const std::string frame = Bmp("dot.bmp", dot);
    WriteFile(Path("real.uop"), {'o', 'l', 'd'});
    // Making a link may be refused, for example on Windows without the privilege, and then there
    // is nothing to test.
    if (!MakeSymbolicLink(Path("real.uop"), Path("link.uop")))
        GTEST_SKIP() << "this system makes no symbolic links";
    ASSERT_EQ(Build({"-o", Path("link.uop"), "--anim", "A:1", frame}).status, 0);
    // Renaming a finished file onto the link's own name would turn the link into an ordinary file,
    // so both the link and the content behind it are checked.
    EXPECT_TRUE(IsSymbolicLink(Path("link.uop")));
    EXPECT_EQ(ReadBytes(Path("real.uop")), Oracle({{1, {{&dot, {}}}}}));
}

struct BadInput {
    std::vector<std::string> args;  // "@" stands for the test's folder
    std::string named;              // what the message must name
};

TEST_F(BuildCommand, BadInputGivesOneMessageNamingItAndNoFile) {
    Bmp("a.bmp", Picture(2, {R, G}));
    WriteFile(Path("notbmp.bmp"), {'h', 'e', 'l', 'l', 'o'});
    // An 8 x 8 bitmap cut off after 80 bytes: it begins as a proper BMP, but its pixels end too
    // early. The function is called on the spot to give the shortened bytes.
    WriteFile(Path("cut.bmp"), [] {
        std::vector<std::uint8_t> bytes = BmpBytes(Picture(8, 8, R));
        bytes.resize(80);
        return bytes;
    }());
    // A folder with a picture's name, used below both as a frame and as the output.
    fs::create_directory(Path("sub.bmp"));
    // The cases start with missing or repeated options, then go on to malformed blocks and
    // centers, files that can't be used as frames, and outputs that can't be written.
    // Walk:2147483648 and 32768,0 are each one past the highest value allowed.
    const std::vector<BadInput> cases = {
        {{"--anim", "A:1", "@/a.bmp"}, "-o"},
        {{"-o"}, "-o"},
        {{"-o", "@/out.uop", "-o", "@/other.uop"}, "-o @/other.uop"},
        {{"-o", "@/out.uop", "--anim"}, "--anim"},
        {{"-o", "@/out.uop", "--anim", "A:1", "@/a.bmp", "--center"}, "--center"},
        {{"-o", "@/out.uop", "--anim", "-o"}, "--anim"},
        {{"-o", "@/out.uop", "--anim", "Walk"}, "--anim Walk"},
        {{"-o", "@/out.uop", "--anim", "Walk:"}, "--anim Walk:"},
        {{"-o", "@/out.uop", "--anim", "Walk:12x"}, "--anim Walk:12x"},
        {{"-o", "@/out.uop", "--anim", "Walk:0x10"}, "--anim Walk:0x10"},
        {{"-o", "@/out.uop", "--anim", "Walk:2147483648"}, "--anim Walk:2147483648"},
        {{"-o", "@/out.uop", "--anim", "Walk:+-1"}, "--anim Walk:+-1"},
        {{"-o", "@/out.uop", "--anim", "Walk: 1"}, "--anim Walk: 1"},
        {{"-o", "@/out.uop", "--frames", "@/a.bmp"}, "--frames"},
        {{"-o", "@/out.uop", "@/a.bmp", "--anim", "A:1"}, "@/a.bmp"},
        {{"-o", "@/out.uop", "--anim", "A:1", "--center", "1,2"}, "--center 1,2"},
        {{"-o", "@/out.uop", "--anim", "A:1", "@/a.bmp", "--center", "1"}, "--center 1"},
        {{"-o", "@/out.uop", "--anim", "A:1", "@/a.bmp", "--center", "1,2,3"}, "--center 1,2,3"},
        {{"-o", "@/out.uop", "--anim", "A:1", "@/a.bmp", "--center", "1,y"}, "--center 1,y"},
        {{"-o", "@/out.uop", "--anim", "A:1", "@/a.bmp", "--center", "32768,0"},
         "--center 32768,0"},
        {{"-o", "@/out.uop", "--anim", "A:1", "@/a.bmp", "--center", "0,-32769"},
         "--center 0,-32769"},
        {{"-o", "@/out.uop", "--anim", "A:1", "@/a.bmp", "--center", "1,2", "--center", "3,4"},
         "--center 3,4"},
        {{"-o", "@/out.uop", "--anim", "A:1", "@/missing.bmp"}, "@/missing.bmp"},
        {{"-o", "@/out.uop", "--anim", "A:1", "@/sub.bmp"}, "@/sub.bmp"},
        {{"-o", "@/out.uop", "--anim", "A:1", "@/notbmp.bmp"}, "@/notbmp.bmp"},
        {{"-o", "@/out.uop", "--anim", "A:1", "@/cut.bmp"}, "@/cut.bmp"},
        // Found only once the first animation is written.
        {{"-o", "@/out.uop", "--anim", "A:1", "@/a.bmp", "--anim", "B:2", "@/notbmp.bmp"},
         "@/notbmp.bmp"},
        {{"-o", "@/sub.bmp", "--anim", "A:1", "@/a.bmp"}, "@/sub.bmp"},
        {{"-o", "@/a.bmp", "--anim", "A:1", "@/a.bmp"}, "-o @/a.bmp"},
        {{"-o", "@/none/out.uop", "--anim", "A:1", "@/a.bmp"}, "@/none/out.uop"},
    };
    // Taken once all inputs exist; any name more or less after a case means the failed build left
    // or removed something.
    const std::set<std::string> before = Entries();
    // Replaces each "@" with the folder's path. The loop ends when none is left, so the path
    // itself must not contain one.
    auto expand = [&](std::string text) {
        for (std::size_t at; (at = text.find('@')) != std::string::npos;)
            text.replace(at, 1, folder_.string());
        return text;
    };
    for (const BadInput& c : cases) {
        std::vector<std::string> args;
        std::string shown;
        for (const std::string& arg : c.args) {
            args.push_back(expand(arg));
            // The unexpanded arguments are short enough to show which case failed.
            shown += arg + " ";
        }
        const CommandOutcome outcome = Build(args);
        // Every case is a mistake in the input, so the status is 2, never the 1 for having nothing
        // to write.
        EXPECT_EQ(outcome.status, 2) << shown;
        EXPECT_EQ(outcome.out, "") << shown;
        // Counting newlines proves there is exactly one message and that it is ended properly.
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << shown << "\n"
                                                                               << outcome.err;
        EXPECT_NE(outcome.err.find(expand(c.named)), std::string::npos) << shown << "\n"
                                                                        << outcome.err;
        EXPECT_EQ(Entries(), before) << shown;
    }
}

// Frame files are checked on several threads in blocks; the problem told is
// still the first in project order, a frame's own file before its being the
// output, and a manifest's files before the output.
TEST_F(BuildCommand, AmongManyFramesTheFirstProblemInOrderIsTold) {
    const Picture dot(2, {R, G});
    // The output is also frame 200, a problem that lies after both missing files in project order.
    // The path sits at index 1 and is exchanged further down.
    std::vector<std::string> args = {"-o", Path("f200.bmp"), "--anim", "A:1"};
    std::string manifest = R"({"animations": [{"name": "A", "block": 1, "frames": [)";
    for (int i = 0; i < 300; ++i) {
        std::string name = "f";  // built in steps: GCC 12 warns falsely on "f" + temporary
        // Adding 1000 and dropping the first digit pads the number to three places: 7 becomes
        // "007".
        name += std::to_string(1000 + i).substr(1) + ".bmp";
        // These two files are left out; the steps below add and remove files to move the first
        // problem about.
        if (i != 90 && i != 150) Bmp(name, dot);
        args.push_back(Path(name));
        manifest += (i ? ", {\"file\": \"" : "{\"file\": \"") + name + "\"}";
    }
    manifest += "]}]}";
    WriteFile(Path("m.json"), std::vector<std::uint8_t>(manifest.begin(), manifest.end()));

    EXPECT_EQ(Build(args).err, kBuildPrefix + Path("f090.bmp") + ": no such file\n");
    Bmp("f090.bmp", dot);
    // Frame 150 is missing and frame 200 is the output; the earlier one is told.
    EXPECT_EQ(Build(args).err, kBuildPrefix + Path("f150.bmp") + ": no such file\n");
    // Now frame 120 is the output and comes before the missing frame 150, so the clash is told
    // instead.
    args[1] = Path("f120.bmp");
    EXPECT_EQ(Build(args).err, kBuildPrefix + "-o " + Path("f120.bmp") +
                                   ": is also a frame file (" + Path("f120.bmp") + ")\n");
    const CommandOutcome fromManifest =
        Build({"-o", Path("f120.bmp"), "--manifest", Path("m.json")});
    // Searching backwards from position 0 matches only at the very start, so this checks what the
    // message begins with. With a manifest the missing frame 150 is told, although the output
    // clashes with frame 120.
    EXPECT_EQ(fromManifest.err.rfind(kBuildPrefix + Path("m.json") + ":1:", 0), 0u)
        << fromManifest.err;
    EXPECT_NE(fromManifest.err.find("animations[0].frames[150].file: " + Path("f150.bmp") +
                                    ": no such file\n"),
              std::string::npos)
        << fromManifest.err;

    // A manifest's files are looked at in blocks while it is read: a missing
    // file in a later block, or in the last few looked at, never hides an earlier one.
    const auto toldOfManifest = [&] {
        return Build({"-o", Path("out.uop"), "--manifest", Path("m.json")}).err;
    };
    // Now 90 and 150 are both missing, and the lower one must be named whichever check finishes
    // first.
    std::filesystem::remove(Path("f090.bmp"));
    EXPECT_NE(toldOfManifest().find("animations[0].frames[90].file: " + Path("f090.bmp") +
                                    ": no such file\n"),
              std::string::npos);
    Bmp("f090.bmp", dot);
    Bmp("f150.bmp", dot);
    // With the others restored, the one missing file lies near the end of the 300.
    std::filesystem::remove(Path("f280.bmp"));
    EXPECT_NE(toldOfManifest().find("animations[0].frames[280].file: " + Path("f280.bmp") +
                                    ": no such file\n"),
              std::string::npos);
}

// A manifest's files are still looked at as the build starts: one that can't
// be read is told alone, in place of the warnings the build met before it,
// and the target is left as it was.
TEST_F(BuildCommand, AManifestsMissingFileIsToldAloneWhateverTheBuildMetBefore) {
    // The red pixel in column 0 falls outside the reach of the center that the manifest gives,
    // which would bring a warning if the build told what it had met.
    Picture wide(600, 1, W);
    wide.at(0, 0) = R;
    Bmp("wide.bmp", wide);
    const Picture dot(2, {R, G});
    std::string frames;
    // Only the last of 600 files is missing, so the build has much to look at before it gets
    // there.
    for (int i = 0; i < 600; ++i) {
        std::string name = "d";  // appended: GCC 12 warns falsely on "d" + std::string
        name += std::to_string(i);
        name += ".bmp";
        if (i != 599) Bmp(name, dot);
        frames += (i ? ", {\"file\": \"" : "{\"file\": \"") + name + "\"}";
    }
    const std::string many = R"({"name": "D", "block": 3, "frames": [)" + frames + "]}";
    // Out of reach of its center: a warning as its animation is written.
    const std::string warns =
        R"({"name": "W", "block": 1, "frames": [{"file": "wide.bmp", "center": {"x": 550, "y": 0}}]})";
    // An animation without frames is the other source of an earlier warning.
    const std::string empty = R"({"name": "E", "block": 2, "frames": []})";
    const std::string before = "before";
    WriteText(Path("out.uop"), before);
    // Each earlier animation is tried with and without --strict, and once on a single thread. The
    // message must be the same in all of them.
    const struct {
        std::string animations;
        std::vector<std::string> options;
    } cases[] = {
        {warns + ", " + many, {}},
        {warns + ", " + many, {"--strict"}},
        {empty + ", " + many, {}},
        {empty + ", " + many, {"--strict", "--threads", "1"}},
    };
    for (const auto& c : cases) {
        const std::string manifest = R"({"animations": [)" + c.animations + "]}";
        WriteText(Path("m.json"), manifest);
        std::vector<std::string> args = {"-o", Path("out.uop"), "--manifest", Path("m.json")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CommandOutcome run = Build(args);
        // The manifest is one line, so the offset of the quoted name plus 1 is the column the
        // message must give. In each case the missing file belongs to the second animation,
        // animations[1].
        const std::size_t named = manifest.find("\"d599.bmp\"");
        EXPECT_EQ(run.status, 2) << manifest.substr(0, 80);
        // Comparing the whole stream shows that no warning came before the error.
        EXPECT_EQ(run.err, kBuildPrefix + Path("m.json") + ":1:" + std::to_string(named + 1) +
                               ": animations[1].frames[599].file: " + Path("d599.bmp") +
                               ": no such file\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadBytes(Path("out.uop")),
                  std::vector<std::uint8_t>(before.begin(), before.end()));
    }
}

TEST_F(BuildCommand, AFailedBuildLeavesAnExistingTargetUntouched) {
    Bmp("a.bmp", Picture(2, {R, G}));
    // The two letters of a BMP signature with no usable header after them, so the file fails only
    // when it is examined.
    WriteFile(Path("broken.bmp"), {'B', 'M', 0, 0});
    const std::vector<std::uint8_t> old = {'o', 'l', 'd', ' ', 'p', 'a', 't', 'c', 'h'};
    WriteFile(Path("out.uop"), old);
    const std::set<std::string> before = Entries();
    // The failures come from a malformed argument, from a missing file, and from a broken file in
    // a later animation after a good one.
    const std::vector<std::vector<std::string>> failures = {
        {"-o", Path("out.uop"), "--anim", "A:x", Path("a.bmp")},
        {"-o", Path("out.uop"), "--anim", "A:1", Path("a.bmp"), Path("gone.bmp")},
        {"-o", Path("out.uop"), "--anim", "A:1", Path("a.bmp"), "--anim", "B:2",
         Path("broken.bmp")},
    };
    for (const auto& args : failures) {
        EXPECT_EQ(Build(args).status, 2);
        // Checked after every failure, so one case can't hide the damage done by another.
        EXPECT_EQ(ReadBytes(Path("out.uop")), old);
        EXPECT_EQ(Entries(), before);
    }
}

TEST_F(BuildCommand, AWriteThatFailsNamesTheTarget) {
    // Empty where the system has no such device.
    const std::optional<std::string> device = FullDevice();
    if (!device) GTEST_SKIP() << "Windows has no device that fails writes as a full disk";
    Bmp("a.bmp", Picture(2, {R, G}));
    const CommandOutcome full = Build({"-o", *device, "--anim", "A:1", Path("a.bmp")});
    EXPECT_EQ(full.status, 2);
    // The cause in the system's own words: "No space left on device", "Disk full".
    const std::string start = kBuildPrefix + *device + ": cannot write: ";
    // Only the beginning is fixed, since the reason after it is worded by the system.
    EXPECT_EQ(full.err.rfind(start, 0), 0u) << full.err;
    // More than the fixed start and the newline, so some cause must stand between them.
    EXPECT_GT(full.err.size(), start.size() + 1) << full.err;
    EXPECT_EQ(std::count(full.err.begin(), full.err.end(), '\n'), 1) << full.err;
    // Written straight through, never replaced by a file.
    EXPECT_TRUE(IsCharacterDevice(*device));
}

// A file that opens and then fails to read (Linux's /proc/self/mem at offset 0)
// is named as the frame that cannot be read, not as the patch.
TEST_F(BuildCommand, AFrameThatOpensButFailsToReadIsNamed) {
    const std::string frame = "/proc/self/mem";
    // The overload taking an error code reports a failed look-up here instead of throwing.
    std::error_code ec;
    if (!fs::exists(frame, ec)) GTEST_SKIP() << "this system has no " << frame;
    const CommandOutcome failed = Build({"-o", Path("t.uop"), "--anim", "A:1", frame});
    EXPECT_EQ(failed.status, 2);
    // Says that the frame can't be read, with the system's reason after the colon left open.
    EXPECT_EQ(failed.err.rfind(kBuildPrefix + frame + ": cannot be read: ", 0), 0u) << failed.err;
    EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;
    EXPECT_FALSE(fs::exists(Path("t.uop")));
}

TEST_F(BuildCommand, AFolderWithoutWriteAccessGetsNoFile) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows folders have no write permission bit (their read-only attribute "
                    "doesn't stop files being made in them)";
#else
    if (::geteuid() == 0) GTEST_SKIP() << "root may write into any folder";
#endif
    Bmp("a.bmp", Picture(2, {R, G}));
    fs::create_directory(Path("locked"));
    // Reading and searching stay allowed, so it is the making of a new file that fails.
    fs::permissions(Path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    const CommandOutcome outcome =
        Build({"-o", Path("locked/out.uop"), "--anim", "A:1", Path("a.bmp")});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find(Path("locked/out.uop")), std::string::npos) << outcome.err;
    // Restored so that the folder can be removed afterwards. The checks before this are EXPECT,
    // which carry on after a failure; an ASSERT would leave the test with the folder still locked.
    fs::permissions(Path("locked"), fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(Path("locked")));
}

TEST_F(BuildCommand, NamesOutsideAsciiWorkForFramesAndTheTarget) {
    // UTF-8, as the command line hands every argument on (on Windows from its
    // wide arguments); the system's ANSI code page can't hold these.
    const std::string frameName = "L\u00e4ufer_\u8d70\u308b.bmp";
    const std::string patchName = "Gr\u00fc\u00dfe_\u0416.uop";
    Picture dot(2, {R, G});
    // The name goes through PathFromUtf8, because on Windows a path made straight from a
    // std::string is read in the system's code page.
    WriteBmpFile(folder_ / base::PathFromUtf8(frameName), dot);
    // Turned into a path and back, so the separators are those that the command's messages are
    // compared with.
    const std::string frame = base::Utf8FromPath(folder_ / base::PathFromUtf8(frameName));
    const std::string patch = base::Utf8FromPath(folder_ / base::PathFromUtf8(patchName));
    WriteFile(base::PathFromUtf8(patch), {'o', 'l', 'd'});

    const CommandOutcome outcome = Build({"-o", patch, "--anim", "A:1", frame});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // The report must give the name back unchanged, in UTF-8.
    EXPECT_NE(outcome.out.find("wrote " + patch + ": "), std::string::npos) << outcome.out;
    EXPECT_EQ(ReadBytes(base::PathFromUtf8(patch)), Oracle({{1, {{&dot, {}}}}}));
    EXPECT_EQ(Entries(), (std::set<std::string>{frameName, patchName}));

    // The same characters must also come through intact in an error message.
    const CommandOutcome missing = Build({"-o", patch, "--anim", "A:1", frame + ".gone.bmp"});
    EXPECT_EQ(missing.err, kBuildPrefix + frame + ".gone.bmp: no such file\n");

    // The same frame found in its folder, and named by a manifest.
    fs::remove(base::PathFromUtf8(patch));
    // The folder stands in for the frame. The old patch was removed first, so what is read below
    // can only come from this build.
    const CommandOutcome fromFolder =
        Build({"-o", patch, "--anim", "A:1", base::Utf8FromPath(folder_)});
    ASSERT_EQ(fromFolder.status, 0) << fromFolder.err;
    EXPECT_EQ(ReadBytes(base::PathFromUtf8(patch)), Oracle({{1, {{&dot, {}}}}}));
    const std::string manifest =
        base::Utf8FromPath(folder_ / base::PathFromUtf8("Liste_\u00e9.json"));
    // Written as bytes, so the frame's name is in the JSON as plain UTF-8 without escapes. The
    // stream closes at the end of the statement, before the build reads the file.
    std::ofstream(base::PathFromUtf8(manifest), std::ios::binary)
        << R"({"animations": [{"name": "A", "block": 1, "frames": [{"file": ")" << frameName
        << R"("}]}]})";
    // Removed again, or the patch from the folder build would pass for this one's.
    fs::remove(base::PathFromUtf8(patch));
    const CommandOutcome fromManifest = Build({"-o", patch, "--manifest", manifest});
    ASSERT_EQ(fromManifest.status, 0) << fromManifest.err;
    EXPECT_EQ(ReadBytes(base::PathFromUtf8(patch)), Oracle({{1, {{&dot, {}}}}}));
}

TEST_F(BuildCommand, HelpDescribesTheUsage) {
    const CommandOutcome outcome = Build({"--help"});
    EXPECT_EQ(outcome.status, 0);
    // The synopsis's second line continues the first, under its arguments.
    const std::string start = "Usage: " + std::string(kProgramName) + " build ";
    // Compared from the very start of the output. The second line is indented by the length of the
    // first line's opening, so the check follows a change of the program's name.
    EXPECT_EQ(
        outcome.out.rfind(start + "-o OUT.uop [OPTIONS] --anim NAME:BLOCK [--anchor POINT]\n" +
                              std::string(start.size(), ' ') + "FRAME [--center X,Y",
                          0),
        0u)
        << outcome.out;
    // It ends with examples that call the program by its name.
    EXPECT_NE(outcome.out.find("\n  " + std::string(kProgramName) + " build -o walk.uop"),
              std::string::npos)
        << outcome.out;
    // Help that was asked for is no error and leaves the error stream empty.
    EXPECT_EQ(outcome.err, "");
}

}  // namespace
}  // namespace quenfrel::cli
