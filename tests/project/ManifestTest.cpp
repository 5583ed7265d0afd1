/*
 * Tests the build command when its animations come from a JSON manifest. The fixture writes a few
 * pictures and, outside Windows, a pipe; each test then writes a manifest, runs the command and
 * looks at the exit status, the messages and the files left behind. One test holds a manifest
 * against the same build given as arguments, byte for byte. The others feed it faulty, huge,
 * wrongly encoded or unreadable manifests, where the status must be 2, the message must name the
 * place or the cause, and an earlier output must survive. A manifest without animations is apart
 * from these: it ends with status 1.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <filesystem>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "cli/commands/BuildCommand.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/TempFolder.h"

namespace quenfrel::test {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh fixture, and so its own folder with walk/1.bmp (4 x 2), walk/2.bmp (3 x
// 2) and idle.bmp (5 x 3). The expected warnings quote these sizes, and one test lists these very
// files, so a change here has to be carried over to them.
class Manifest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder_.path() / "walk");
        WriteBmpFile(folder_.path() / "walk" / "1.bmp", Picture(4, {W, R, R, K, B, W, G, G}));
        WriteBmpFile(folder_.path() / "walk" / "2.bmp", Picture(3, {R, G, B, 0x123456, W, W}));
        WriteBmpFile(folder_.path() / "idle.bmp", Picture(5, 3, 0x00AA00));
#ifndef _WIN32
        // mkfifo fails if the name is already taken, so the pipe has to be gone before the next
        // test of this process sets up again. The assertion stops a test from running without it.
        ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
#endif
    }

    // Builds from a manifest of `text` and tells what happened.
    CommandOutcome BuildFrom(std::string_view text) {
        // The view carries its own length, so texts with NUL bytes can be passed. Each call
        // overwrites m.json and builds to the same out.uop, so a test that calls this in a loop
        // must compare or read the output before the next round.
        WriteText(folder_.path() / "m.json", text);
        return RunCommand(cli::RunBuild,
                          {"-o", folder_ / "out.uop", "--manifest", folder_ / "m.json"});
    }

    // googletest calls this even when SetUp has failed. fs::remove just returns false for a name
    // that doesn't exist, so it also does for Windows, where no pipe is made.
    void TearDown() override {
        fs::remove(fifo_);
    }

    TempFolder folder_;
    // Outside the folder, whose files the tests count.
    fs::path fifo_ = fs::temp_directory_path() / ("quenfrel-pipe-" + std::to_string(::getpid()));
};

TEST_F(Manifest, WritesTheBytesOfTheSameBuildGivenAsArguments) {
    // Frame files are found beside the manifest, wherever the build is started;
    // an absolute path is taken as it is.
    const std::string absolute = folder_ / "idle.bmp";
    std::string absoluteInJson;  // Windows paths hold backslashes
    // In JSON a backslash starts an escape, so each one in the path is doubled: C:\a has to be
    // written C:\\a. Other characters are copied as they are.
    for (char c : absolute) absoluteInJson += c == '\\' ? std::string("\\\\") : std::string(1, c);
    // The keys come in differing orders, such as "y" before "x" and "name" last, since order must
    // not matter in an object. The blocks of Id:le and Far are the two ends of the 32-bit range,
    // and Nothing has no frames at all. The line breaks count too: the warnings below expect
    // Walk's brace at 3:5, Nothing's at 12:5 and Far's at 14:5.
    const CommandOutcome fromManifest = BuildFrom(R"({
  "animations": [
    {
      "name": "Walk",
      "block": 12,
      "frames": [
        {"file": "walk/1.bmp", "center": {"x": -7, "y": 300}},
        {"file": "walk/2.bmp"},
        {"center": {"y": 0, "x": 2}, "file": "walk/1.bmp"}
      ]
    },
    {"name": "Nothing", "block": 99, "frames": []},
    {"frames": [{"file": "idle.bmp"}], "block": -2147483648, "name": "Id:le"},
    {"name": "Far", "block": 2147483647, "frames": [{"file": ")" +
                                                  absoluteInJson +
                                                  R"(", "center": {"x": -500, "y": 200}}]}
  ]
}
)");
    ASSERT_EQ(fromManifest.status, 0) << fromManifest.err;
    // Warned of as by the same arguments, each animation named where the manifest lists it.
    const std::string walk = kWarning + (folder_ / "m.json") + ":3:5: animation Walk (block 12): ";
    // The whole text is compared, so the order of the warnings is fixed as well: the empty
    // animation comes first, although Walk stands above it in the manifest. Walk uses walk/1.bmp
    // for two frames, yet gets one near-black warning with one total. The center 2,0 of its third
    // frame brings no warning, while -7,300 is told as 7 left and 300 below.
    EXPECT_EQ(fromManifest.err,
              kWarning + (folder_ / "m.json") +
                  ":12:5: animation Nothing (block 99): no frames, left out of the patch\n" + walk +
                  "2 near-black pixels left transparent, in frame " + (folder_ / "walk/1.bmp") +
                  "; --keep-black draws them\n" + walk +
                  "the center lies outside the picture in frame " + (folder_ / "walk/1.bmp") +
                  " (center -7,300 is 7 left of and 300 below its 4 x 2 picture); --center's Y "
                  "counts from the bottom edge, negative upward (0 is just below the last row, "
                  "minus the height the top row)\n" +
                  kWarning + (folder_ / "m.json") +
                  ":14:5: animation Far (block 2147483647): the center lies outside the picture in "
                  "frame " +
                  absolute +
                  " (center -500,200 is 500 left of and 200 below its 5 x 3 picture); --center's Y "
                  "counts from the bottom edge, negative upward (0 is just below the last row, "
                  "minus the height the top row)\n");
    const std::vector<std::uint8_t> written = ReadBytes(folder_ / "out.uop");

    const std::string walk1 = folder_ / "walk/1.bmp";
    const std::string walk2 = folder_ / "walk/2.bmp";
    const std::string idle = folder_ / "idle.bmp";
    // A --center applies to the frame file just before it, so walk2 and the idle of Id:le go
    // without one, as in the manifest. "Nothing:99" is followed at once by another --anim and so
    // stays empty. In "Id:le:-2147483648" the last colon is the one that parts the name from the
    // block.
    const CommandOutcome fromArguments = RunCommand(cli::RunBuild, {"-o",
                                                                    folder_ / "args.uop",
                                                                    "--anim",
                                                                    "Walk:12",
                                                                    walk1,
                                                                    "--center",
                                                                    "-7,300",
                                                                    walk2,
                                                                    walk1,
                                                                    "--center",
                                                                    "2,0",
                                                                    "--anim",
                                                                    "Nothing:99",
                                                                    "--anim",
                                                                    "Id:le:-2147483648",
                                                                    idle,
                                                                    "--anim",
                                                                    "Far:2147483647",
                                                                    idle,
                                                                    "--center",
                                                                    "-500,200"});
    ASSERT_EQ(fromArguments.status, 0) << fromArguments.err;
    EXPECT_EQ(written, ReadBytes(folder_ / "args.uop"));
    // Only the text before "wrote" is compared, since the two builds write to different files. If
    // the word were absent, find would give npos and substr would take the whole output.
    EXPECT_EQ(fromManifest.out.substr(0, fromManifest.out.find("wrote")),
              fromArguments.out.substr(0, fromArguments.out.find("wrote")));
}

// A manifest with a byte order mark and CRLF lines is read; with no
// animations it has nothing to write, as the command line without --anim.
TEST_F(Manifest, WithNoAnimationsHasNothingToWrite) {
    // "\xBF" ends at the brace, which is no hex digit, so the three bytes of the mark stay apart
    // from the text.
    const CommandOutcome fromManifest = BuildFrom("\xEF\xBB\xBF{\"animations\": []}\r\n");
    // Status 1 tells that there was nothing to write; a faulty manifest gives 2 in the tests
    // below.
    EXPECT_EQ(fromManifest.status, 1);
    EXPECT_NE(fromManifest.err.find("m.json: no animations, so no patch to write"),
              std::string::npos)
        << fromManifest.err;
    const CommandOutcome fromArguments = RunCommand(cli::RunBuild, {"-o", folder_ / "args.uop"});
    EXPECT_EQ(fromArguments.status, 1);
    EXPECT_FALSE(fs::exists(folder_ / "out.uop"));
    EXPECT_FALSE(fs::exists(folder_ / "args.uop"));
}

// One faulty manifest and what must be said of it. Both numbers in the place start at 1, and a
// leading byte order mark takes up no column: after it, "{,}" fails at 1:2. A wrong value is told
// at the value, an unknown or repeated key at the key, and a missing key at the opening brace of
// the object that lacks it.
struct ManifestError {
    std::string text;
    std::string where;  // LINE:COLUMN
    std::string says;   // a part of the message
};

// A manifest of one animation with one frame list; the list's first frame starts at 1:54.
std::string WithFrame(const std::string& frame) {
    // The fixed text before the frame is 53 characters long, hence 1:54. In {"file": "idle.bmp",
    // "anchor": 5} the file's value then starts 9 further on, at 1:63, the second key at 1:75 and
    // its value at 1:85. Changing this text shifts the columns of the cases built with it.
    return R"({"animations": [{"name": "A", "block": 1, "frames": [)" + frame + "]}]}";
}

// Runs each manifest of a long table through the build and demands one line of error that starts
// with the expected place, along with an untouched folder.
TEST_F(Manifest, AnErrorIsOneMessageAtItsLineAndColumnAndLeavesNoFile) {
    WriteText(folder_.path() / "out.uop", "old");
    // A reader that calls itself for each bracket could run out of stack at a depth of 100000. The
    // case expects the plain message that animations[0] must be an object, at 1:17, where the
    // first bracket stands.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    std::vector<ManifestError> cases = {
        // The parser's finds, at the byte it stopped at.
        {"", "1:1", "unexpected end of input"},
        {"  \n\t", "2:2", "unexpected end of input"},
        {R"({"animations": [})", "1:17", "unexpected '}'"},
        {R"({"animations": [)", "1:17", "unexpected end of input"},
        {R"({"animations": []}x)", "1:19", "expected end of input"},
        {"{\n  \"animations\": [\n    {\"name\": \"A\" \"block\": 1}\n  ]\n}", "3:24",
         "unexpected string literal"},
        {"{\"animations\": [],\n \"x\": tru}", "2:10", "invalid literal"},
        {"{\"animations\": [{\"name\": \"A\xff\"}]}", "1:28", "ill-formed UTF-8"},
        {"{\"animations\": [{\"name\": \"A\nB\"}]}", "1:28", "control character"},
        {R"({"animations": [{"name": "A", "block": 1e999}]})", "1:40", "number overflow"},
        {R"({"animations": [{"name": "A", "block": 01}]})", "1:41", "unexpected number"},
        {"\xEF\xBB\xBF{,}", "1:2", "expected string literal"},
        // The shape of the whole.
        {"[]", "1:1", "the manifest must be an object with \"animations\""},
        {"\xEF\xBB\xBF  []", "1:3", "the manifest must be an object"},
        {"{}", "1:1", "the manifest has no \"animations\""},
        {R"({"animations": {}})", "1:16", "animations must be an array"},
        {R"({"animations": [], "Animations": []})", "1:20", "unknown key \"Animations\""},
        {R"({"animations": [], "animations": []})", "1:20",
         "the key \"animations\" appears twice in one object (first at 1:2)"},
        {"{\"animations\": " + deep + "}", "1:17", "animations[0] must be an object"},
        // An animation.
        {R"({"animations": [3]})", "1:17", "animations[0] must be an object"},
        {R"({"animations": [{"name": "A", "frames": []}]})", "1:17",
         "animations[0] has no \"block\""},
        {R"({"animations": [{"name": "A", "block": 1}]})", "1:17", "has no \"frames\""},
        {R"({"animations": [{"block": 1, "frames": []}]})", "1:17", "has no \"name\""},
        // A stray key is told before a missing one: it is often the missing one misspelt.
        {R"({"animations": [{"nmae": "A", "block": 1, "frames": []}]})", "1:18",
         "animations[0]: unknown key \"nmae\""},
        {R"({"animations": [{"name": null, "block": 1, "frames": []}]})", "1:26",
         "animations[0].name must be a string"},
        {R"({"animations": [{"name": "A", "block": "12", "frames": []}]})", "1:40",
         "animations[0].block must be a whole number"},
        {R"({"animations": [{"name": "A", "block": true, "frames": []}]})", "1:40",
         "block must be a whole number"},
        {R"({"animations": [{"name": "A", "block": 12.0, "frames": []}]})", "1:40",
         "animations[0].block: \"12.0\" is not a whole number"},
        {R"({"animations": [{"name": "A", "block": 1e2, "frames": []}]})", "1:40",
         "\"1e2\" is not a whole number"},
        {R"({"animations": [{"name": "A", "block": 2147483648, "frames": []}]})", "1:40",
         "2147483648 is out of range (-2147483648 to 2147483647)"},
        {R"({"animations": [{"name": "A", "block": -2147483649, "frames": []}]})", "1:40",
         "-2147483649 is out of range"},
        {R"({"animations": [{"name": "A", "block": 99999999999999999999999, "frames": []}]})",
         "1:40", "is out of range"},
        {R"({"animations": [{"name": "A", "block": 1, "frames": {}}]})", "1:53",
         "animations[0].frames must be an array"},
        // Places count characters, not bytes, and lines end in LF or CR LF.
        {"{\"animations\": [\r\n{\"name\": \"W\xC3\xA4lk\xE2\x80\x94\", \"block\": \"x\", "
         "\"frames\": []}]}",
         "2:28", "block must be a whole number"},
        {R"({"animations": [{"name": "A", "block": 1, "frames": []}, {"name": "B"}]})", "1:58",
         "animations[1] has no \"block\""},
        // A frame.
        {WithFrame(R"("walk/1.bmp")"), "1:54", "animations[0].frames[0] must be an object"},
        {WithFrame(R"({"center": {"x": 1, "y": 2}})"), "1:54", "frames[0] has no \"file\""},
        {WithFrame(R"({"file": "walk/1.bmp"}, {"file": 7})"), "1:87",
         "animations[0].frames[1].file must be a string"},
        {WithFrame(R"({"file": ""})"), "1:63", "file is empty"},
        {WithFrame(R"({"file": "idle.bmp\u0000.txt"})"), "1:63",
         "file holds a NUL character, which a file name can't hold"},
        {R"({"animations": [{"name": "A\u0000B", "block": 1, "frames": []}]})", "1:26",
         "animations[0].name holds a NUL character"},
        {WithFrame(R"({"file": "walk/3.bmp"})"), "1:63", "walk/3.bmp: no such file"},
        // A file that can't be read is told before a problem further on.
        {WithFrame(R"({"file": "walk/3.bmp"}, {"file": 7})"), "1:63", "walk/3.bmp: no such file"},
        {"{\"animations\": [\n{\"name\": \"A\", \"block\": 1, \"frames\": []},\n"
         "{\"name\": \"B\", \"block\": 2, \"frames\": [{\"file\": \"idle.bmp\"},\n"
         "  {\"file\": \"walk/3.bmp\"}]}]}",
         "4:12", "animations[1].frames[1].file: "},
        {WithFrame(R"({"file": "walk"})"), "1:63", "walk: is a folder, not a .bmp or .png file"},
        // Anchors, and a center or an anchor once for an animation's frames.
        {WithFrame(R"({"file": "idle.bmp", "anchor": "middle"})"), "1:85",
         "frames[0].anchor: expected one of top-left"},
        {WithFrame(R"({"file": "idle.bmp", "anchor": "50%,0"})"), "1:85",
         "frames[0].anchor: \"0\" is not a percentage such as 50%"},
        {WithFrame(R"({"file": "idle.bmp", "anchor": 5})"), "1:85",
         "frames[0].anchor must be a string such as \"bottom-center\""},
        {WithFrame(R"({"file": "idle.bmp", "anchor": {}})"), "1:85",
         "frames[0].anchor must be a string"},
        {WithFrame(R"({"file": "idle.bmp", "center": {"x": 1, "y": 2}, "anchor": "center"})"),
         "1:113", "frames[0].anchor can't be given beside \"center\""},
        {WithFrame(R"({"file": "idle.bmp", "anchor": "center", "center": {"x": 1, "y": 2}})"),
         "1:105", "frames[0].center can't be given beside \"anchor\""},
        {WithFrame(R"({"file": "idle.bmp", "Anchor": "center"})"), "1:75",
         "frames[0]: unknown key \"Anchor\"; it must be an object with \"file\" and, if wanted, "
         "\"center\" or \"anchor\""},
        {R"({"animations": [{"name": "A", "block": 1, "anchor": "up", "frames": []}]})", "1:53",
         "animations[0].anchor: expected one of"},
        {R"({"animations": [{"name": "A", "block": 1, "center": {"x": 1, "y": 2}, "anchor": "center", "frames": []}]})",
         "1:81", "animations[0].anchor can't be given beside \"center\""},
        {R"({"animations": [{"name": "A", "block": 1, "center": 3, "frames": []}]})", "1:53",
         "animations[0].center must be an object with \"x\" and \"y\""},
        {R"({"animations": [{"name": "A", "block": 1, "center": {"x": 1}, "frames": []}]})", "1:53",
         "animations[0].center has no \"y\""},
        {R"({"animations": [{"name": "A", "block": 1, "frames": [], "centre": {}}]})", "1:57",
         "animations[0]: unknown key \"centre\""},
        // "frames" naming a folder.
        {R"({"animations": [{"name": "A", "block": 1, "frames": 3}]})", "1:53",
         "animations[0].frames must be an array of frames or the name of a folder"},
        {R"({"animations": [{"name": "A", "block": 1, "frames": ""}]})", "1:53",
         "animations[0].frames is empty"},
        {R"({"animations": [{"name": "A", "block": 1, "frames": "nowhere/"}]})", "1:53",
         "animations[0].frames: " + (folder_ / "nowhere/") + ": cannot read the folder"},
        {R"({"animations": [{"name": "A", "block": 1, "frames": "idle.bmp"}]})", "1:53",
         "animations[0].frames: " + (folder_ / "idle.bmp") + ": cannot read the folder"},
        {R"({"animations": [{"name": "A", "block": 1, "frames": "empty"}]})", "1:53",
         "animations[0].frames: " + (folder_ / "empty") +
             ": the folder holds no .bmp or .png files"},
        {"{\"animations\": [{\"name\": \"A\", \"block\": 1, \"frames\": \"walk/\"},\n"
         "  {\"name\": \"B\", \"block\": 1, \"frames\": \"walk/\", \"anchor\": \"low\"}]}",
         "2:58", "animations[1].anchor: expected one of"},
        {WithFrame(R"({"file": "idle.bmp", "Center": {"x": 1, "y": 2}})"), "1:75",
         "unknown key \"Center\""},
        {WithFrame(R"({"file": "idle.bmp", "center": [1, 2]})"), "1:85",
         "frames[0].center must be an object with \"x\" and \"y\""},
        {WithFrame(R"({"file": "idle.bmp", "center": {"x": 1}})"), "1:85",
         "frames[0].center has no \"y\""},
        {WithFrame(R"({"file": "idle.bmp", "center": {"x": 1, "y": 2, "z": 3}})"), "1:102",
         "center: unknown key \"z\""},
        {WithFrame(R"({"file": "idle.bmp", "center": {"x": 32768, "y": 0}})"), "1:91",
         "center.x: 32768 is out of range (-32768 to 32767)"},
        {WithFrame(R"({"file": "idle.bmp", "center": {"x": 0, "y": -32769}})"), "1:99",
         "center.y: -32769 is out of range"},
        {WithFrame(R"({"file": "idle.bmp", "center": {"x": 0.5, "y": 0}})"), "1:91",
         "center.x: \"0.5\" is not a whole number"},
        {WithFrame(R"({"file": "idle.bmp", "center": {"x": "1", "y": 0}})"), "1:91",
         "center.x must be a whole number"},
    };
#ifndef _WIN32
    // A folder's frame file that can't be read is told at the folder's name.
    fs::create_directories(folder_.path() / "broken");
    // The link's target is never made, so the folder lists a 1.bmp that can't be opened. This
    // overload of create_symlink throws on failure, and on Windows making links can need special
    // rights, so the case is built for other systems only.
    fs::create_symlink(folder_.path() / "gone.bmp", folder_.path() / "broken" / "1.bmp");
    cases.push_back({R"({"animations": [{"name": "A", "block": 1, "frames": "broken"}]})", "1:53",
                     "animations[0].frames: " + (folder_ / "broken/1.bmp") + ": no such file"});
#endif
    fs::create_directories(folder_.path() / "empty");
    // With a file of another kind in it, the folder isn't empty to the file system but still gives
    // no frames.
    WriteText(folder_.path() / "empty" / "notes.txt", "");
    // m.json is written before the listing because BuildFrom will make it in the first round, and
    // it would otherwise count as a new entry. The folders "broken" and "empty" have to exist by
    // now for the same reason.
    const std::set<std::string> before = [&] {
        WriteText(folder_.path() / "m.json", "");
        return folder_.Entries();
    }();
    const std::string prefix = kBuildPrefix + (folder_ / "m.json") + ":";
    for (const ManifestError& c : cases) {
        // Keeps the failure output readable: the deeply nested case alone is more than 200000
        // characters long.
        const std::string shown = c.text.size() > 200 ? c.text.substr(0, 200) + "..." : c.text;
        const CommandOutcome outcome = BuildFrom(c.text);
        EXPECT_EQ(outcome.status, 2) << shown;
        EXPECT_EQ(outcome.out, "") << shown;
        // Each message ends in a line feed, so a count of 1 means that no warning or second error
        // came along.
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << shown << "\n"
                                                                               << outcome.err;
        // rfind with position 0 can match only at the very start, so this asks whether the error
        // begins with the prefix and the place.
        EXPECT_EQ(outcome.err.rfind(prefix + c.where + ": ", 0), 0u) << shown << "\n"
                                                                     << outcome.err;
        EXPECT_NE(outcome.err.find(c.says), std::string::npos) << shown << "\n" << outcome.err;
        // The listing would show a temporary file left behind, and the bytes show whether the
        // earlier out.uop was replaced or cut short.
        EXPECT_EQ(folder_.Entries(), before) << shown;
        EXPECT_EQ(ReadBytes(folder_ / "out.uop"), (std::vector<std::uint8_t>{'o', 'l', 'd'}))
            << shown;
    }
}

// Sizes that cost the reader time or memory in proportion to more than the
// text: many keys in one object, deep nesting under a key of no meaning.
TEST_F(Manifest, ManyKeysAndDeepNestingAreToldAsAnyOther) {
    std::string keys = R"({"animations": [])";
    // Comparing each of the 200000 keys with those before it would take about 20 billion
    // comparisons, so a repeated key has to be found by a faster way. The keys are unknown ones
    // too, yet the repetition is what must be told.
    for (int k = 0; k < 200000; ++k) keys += ", \"k" + std::to_string(k) + "\": 0";
    // The offset, counted from 0, of the opening quote of the second "k5", past the comma and
    // space about to be added. The case below adds 1 to make it a column.
    const std::size_t again = keys.size() + 2;
    keys += R"(, "k5": 1})";
    // 5 << 20 is 5242880, so the text is over 10 million brackets. They are the value of a key
    // that is refused, and the message points to that key at 1:20, not into the nesting.
    const std::string nesting =
        R"({"animations": [], "x": )" + std::string(5 << 20, '[') + std::string(5 << 20, ']') + "}";
    // The search for the first "k5" includes its quotes, so that "k50" can't match. The opening
    // text has 17 characters and each of k0 to k4 adds 9, so the quote is at offset 17 + 45 + 2 =
    // 64, which is column 65.
    const ManifestError cases[] = {
        {keys, "1:" + std::to_string(again + 1),
         "the key \"k5\" appears twice in one object (first at 1:" +
             std::to_string(keys.find("\"k5\"") + 1) + ")"},
        {nesting, "1:20", "the manifest: unknown key \"x\""},
    };
    const std::string prefix = kBuildPrefix + (folder_ / "m.json") + ":";
    for (const ManifestError& c : cases) {
        const CommandOutcome outcome = BuildFrom(c.text);
        EXPECT_EQ(outcome.status, 2) << c.says;
        EXPECT_EQ(outcome.err.rfind(prefix + c.where + ": ", 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
    }
}

TEST_F(Manifest, AManifestInUtf16OrUtf32IsToldSo) {
    using namespace std::string_literals;
    // The s suffix keeps the literal's full length; as plain C strings these would end at their
    // first NUL. Without a mark, the encoding shows in where the zero bytes fall around the ASCII
    // characters. The little-endian UTF-32 mark FF FE 00 00 begins with the UTF-16 one, FF FE, so
    // a reader that looked for the shorter first would name the wrong encoding.
    const struct {
        std::string text;
        std::string encoding;
    } cases[] = {
        {"\xFF\xFE{\0}\0"s, "UTF-16"},  // little-endian, with its byte order mark
        {"\xFE\xFF\0{\0}"s, "UTF-16"},  // big-endian
        {"{\0\"\0a\0\"\0"s, "UTF-16"},  // without a mark
        {"\0{\0\"\0a\0\""s, "UTF-16"}, {"\xFF\xFE\0\0{\0\0\0"s, "UTF-32"},  // little-endian, marked
        {"\0\0\0{\0\0\0}"s, "UTF-32"},  // big-endian, without a mark
        {"{\0\0\0}\0\0\0"s, "UTF-32"},
    };
    for (const auto& c : cases) {
        const CommandOutcome outcome = BuildFrom(c.text);
        EXPECT_EQ(outcome.status, 2);
        // The message names the file without a line and column, unlike the errors in the
        // manifest's text.
        EXPECT_EQ(outcome.err, kBuildPrefix + (folder_ / "m.json") + " is " + c.encoding +
                                   ": save it as UTF-8\n");
    }
}

TEST_F(Manifest, AManifestThatCantBeReadIsNamed) {
    // The arguments follow "-o out.uop". a.json and b.json don't exist, yet the complaint is about
    // the second --manifest, so the options are judged before the files are looked for.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--manifest", folder_ / "none.json"}, folder_ / "none.json" + ": no such file"},
        {{"--manifest", folder_ / "walk"}, folder_ / "walk" + ": is a folder, not a manifest"},
        {{"--manifest", folder_ / "m.json", "--anim", "A:1"}, "leave out --anim"},
        {{"--manifest", "a.json", "--manifest", "b.json"}, "the manifest is already given"},
        {{"--manifest"}, "--manifest needs a value (FILE.json)"},
        {{"--manifest", folder_ / "out.uop"},
         "-o " + (folder_ / "out.uop") + ": is also the manifest"},
#ifndef _WIN32
        // Never opened in a way that waits for a writer, nor read without end.
        {{"--manifest", "/dev/zero"}, "/dev/zero: is a device, not a manifest"},
        {{"--manifest", fifo_.string()}, fifo_.string() + ": is a pipe, not a manifest"},
#endif
    };
    WriteText(folder_.path() / "m.json", R"({"animations": []})");
    // Both files get the same valid text, so comparing them at the end of each round shows that
    // out.uop was left alone, even where it is named as manifest and output at once. Read as a
    // manifest, this text would end with status 1, so the expected 2 means that the arguments or
    // the file were refused.
    WriteText(folder_.path() / "out.uop", R"({"animations": []})");
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-o", folder_ / "out.uop"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CommandOutcome outcome = RunCommand(cli::RunBuild, args);
        EXPECT_EQ(outcome.status, 2) << c.message;
        EXPECT_EQ(outcome.err.rfind(kBuildPrefix, 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        // The exact list of what the fixture and this test made; the pipe isn't in it because it
        // lies outside the folder.
        EXPECT_EQ(folder_.Entries(), (std::set<std::string>{"idle.bmp", "m.json", "out.uop", "walk",
                                                            "walk/1.bmp", "walk/2.bmp"}));
        EXPECT_EQ(ReadBytes(folder_ / "out.uop"), ReadBytes(folder_ / "m.json"));
    }
}

}  // namespace
}  // namespace quenfrel::test
