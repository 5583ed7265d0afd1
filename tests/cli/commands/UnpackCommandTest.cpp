// A patch opened for editing and built again: the same bytes for the patches
// this tool writes, the same pixels for a patch whose palette is in another
// order; and the folder rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

#include "cli/commands/BuildCommand.h"
#include "cli/commands/UnpackCommand.h"
#include "patch/PatchFormat.h"
#include "patch/PatchReader.h"
#include "tests/cli/commands/PatchFolder.h"

namespace quenfrel::cli {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Each frame's opaque pixels by their place in the window's crosshair (offset
// from the center) and their RGB555 colour.
using Pixels = std::vector<std::map<std::pair<int, int>, std::uint16_t>>;

// Looks each index up in its entry's palette, so patches compare equal when the same colours stand
// at the same places, however their palettes are ordered. A frame without runs still adds an empty
// map, which keeps the number and order of frames part of the comparison.
Pixels PixelsOf(const std::vector<std::uint8_t>& bytes) {
    const PatchContents contents = ReadPatch(bytes);
    // An ASSERT can't be used in a function that returns a value, so a fault is recorded and the
    // run goes on.
    EXPECT_TRUE(contents.valid());
    Pixels pixels;
    for (const PatchEntry& entry : contents.entries) {
        for (const PatchFrame& frame : entry.frames) {
            auto& map = pixels.emplace_back();
            for (const PatchRun& run : frame.runs) {
                const auto indices = frame.IndicesOf(run);
                for (std::size_t k = 0; k < indices.size(); ++k)
                    map[{run.xOffset + static_cast<int>(k), run.yOffset}] =
                        entry.palette[indices[k]];
            }
        }
    }
    return pixels;
}

std::vector<std::uint8_t> Text(std::string_view text) {
    return {text.begin(), text.end()};
}

class Unpack : public PatchFolder {
protected:
    std::vector<std::uint8_t> Bytes(const std::string& name) const {
        return ReadBytes(folder_ / name);
    }
    // Unpacks the patch into a folder and builds it again from the manifest.
    std::vector<std::uint8_t> RoundTrip(const std::string& patch, const std::string& folder) {
        // The patch is rebuilt as the folder's name plus ".uop". With "suite.uop" and "suite" that
        // replaces the patch being unpacked, so a caller has to hold the original bytes
        // beforehand.
        const CommandOutcome unpack = RunCommand(RunUnpack, {Path(patch), "-o", Path(folder)});
        EXPECT_EQ(unpack.status, 0) << unpack.err;
        const CommandOutcome build = RunCommand(
            RunBuild, {"-o", Path(folder + ".uop"), "--manifest", Path(folder + "/manifest.json")});
        EXPECT_EQ(build.status, 0) << build.err;
        return Bytes(folder + ".uop");
    }
};

TEST_F(Unpack, ConformanceSuitePatchesComeBackByteForByte) {
    std::vector<std::string> frames;
    for (const auto& entry :
         fs::directory_iterator(fs::path(QUENFREL_TEST_DATA_DIR) / "bmpsuite" / "g"))
        if (entry.path().extension() == ".bmp") frames.push_back(entry.path().string());
    // A directory is listed in no particular order; sorting gives each picture the same block and
    // center on every run.
    std::sort(frames.begin(), frames.end());
    ASSERT_GE(frames.size(), 20u);

    // Each picture an animation of its own, with its default center; then all
    // of them in one animation, with centers of every kind, sharing a palette
    // that overflows.
    std::vector<std::string> args{"-o", Path("suite.uop")};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        args.insert(args.end(), {"--anim", "picture:" + std::to_string(i), frames[i]});
    }
    args.insert(args.end(), {"--anim", "all:-7"});
    for (std::size_t i = 0; i < frames.size(); ++i) {
        args.push_back(frames[i]);
        // --center follows the picture it belongs to. Picture 3 keeps its default center, picture
        // 4 gets -20,28 and picture 5 gets 600,-600, so negative and far-off centers are all
        // covered.
        if (i % 3 == 1) args.insert(args.end(), {"--center", "-20," + std::to_string(i * 7)});
        if (i % 3 == 2) args.insert(args.end(), {"--center", "600,-600"});
    }
    const CommandOutcome build = RunCommand(RunBuild, args);
    ASSERT_EQ(build.status, 0) << build.err;
    // Read before the round trip, which writes its result over this file.
    const std::vector<std::uint8_t> original = Bytes("suite.uop");
    EXPECT_EQ(RoundTrip("suite.uop", "suite"), original);
}

// The used slots of every palette reversed, the runs' indices with them: the
// same pictures, a palette no build writes.
std::vector<std::uint8_t> ReversePalettes(std::vector<std::uint8_t> bytes) {
    const PatchContents contents = ReadPatch(bytes);
    for (const PatchEntry& entry : contents.entries) {
        const std::size_t used = UsedPaletteSlots(entry.palette);
        // Offsets count from the start of the file, and the palette comes right after the entry's
        // header.
        const std::size_t palette = entry.offset + uop::kEntryHeaderSize;
        for (std::size_t slot = 0; slot < used; ++slot) {
            const std::uint16_t colour = entry.palette[used - 1 - slot];
            // A slot takes two bytes, the low one first.
            bytes[palette + 2 * slot] = static_cast<std::uint8_t>(colour);
            bytes[palette + 2 * slot + 1] = static_cast<std::uint8_t>(colour >> 8);
        }
        for (const PatchFrame& frame : entry.frames) {
            // Walks the frame's bytes in step with its runs: 8 bytes before the first run, then 4
            // in front of each run's indices.
            std::size_t at = frame.offset + 8;
            for (const PatchRun& run : frame.runs) {
                at += 4;
                // Mirrors the index just as the slots were mirrored: with 3 used slots, 0 becomes
                // 2, 1 stays and 2 becomes 0. After the loop the position is at the next run.
                for (std::size_t k = 0; k < run.length; ++k, ++at)
                    bytes[at] = static_cast<std::uint8_t>(used - 1 - bytes[at]);
            }
        }
    }
    return bytes;
}

TEST_F(Unpack, APaletteInAnotherOrderComesBackPixelForPixel) {
    const std::string sample = std::string(QUENFREL_SAMPLE_DIR);
    const CommandOutcome build =
        RunCommand(RunBuild, {"-o", Path("sample.uop"), "--manifest", sample + "/sample.json"});
    ASSERT_EQ(build.status, 0) << build.err;
    const std::vector<std::uint8_t> reversed = ReversePalettes(Bytes("sample.uop"));
    // These two checks are on the helper itself: it must have changed the bytes, or the test would
    // show nothing, and must have kept the pictures.
    ASSERT_NE(reversed, Bytes("sample.uop"));
    ASSERT_EQ(PixelsOf(reversed), PixelsOf(Bytes("sample.uop")));
    Save("reversed.uop", reversed);

    const std::vector<std::uint8_t> rebuilt = RoundTrip("reversed.uop", "reversed");
    EXPECT_EQ(PixelsOf(rebuilt), PixelsOf(reversed));
    EXPECT_EQ(rebuilt, Bytes("sample.uop"));  // the palette back in first-use order
}

TEST_F(Unpack, NamesComeFromTheManifestGivenBack) {
    const std::string sample = std::string(QUENFREL_SAMPLE_DIR) + "/sample.json";
    ASSERT_EQ(RunCommand(RunBuild, {"-o", Path("s.uop"), "--manifest", sample}).status, 0);
    const CommandOutcome named =
        RunCommand(RunUnpack, {Path("s.uop"), "-o", Path("named"), "--names", sample});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.err, "");
    std::ifstream in(Path("named/manifest.json"));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"name\": \"Walk\", \"block\": 12"), std::string::npos) << text;
    EXPECT_NE(text.find("\"name\": \"Coin\", \"block\": 40"), std::string::npos) << text;

    // A manifest of other animations gives no names, and says so.
    Save("other.json",
         {'{', '"', 'a', 'n', 'i', 'm', 'a', 't', 'i', 'o', 'n', 's', '"', ':', '[', ']', '}'});
    // The manifest lists no animations, so it can't match the patch. That earns a warning, not a
    // failure.
    const CommandOutcome other =
        RunCommand(RunUnpack, {Path("s.uop"), "-o", Path("other"), "--names", Path("other.json")});
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_NE(other.err.find(std::string(kProgramName) + ": warning: --names"), std::string::npos)
        << other.err;
}

TEST_F(Unpack, AManifestOfNamesAtFaultIsToldAtItsLineAndColumn) {
    const std::string sample = std::string(QUENFREL_SAMPLE_DIR) + "/sample.json";
    ASSERT_EQ(RunCommand(RunBuild, {"-o", Path("s.uop"), "--manifest", sample}).status, 0);
    // The texts are bytes because the last one holds zeros, at which a string literal passed to
    // Text would end. In the third, column 20 is the second "animations" key and column 2 the
    // first.
    const struct {
        std::vector<std::uint8_t> text;
        std::string told;  // after "--names PATH"
    } cases[] = {
        {Text("{\"animations\": [}"),
         ":1:17: syntax error while parsing value - unexpected '}'; expected '[', '{', or a "
         "literal"},
        {Text("{\"animations\": [{\"name\": \"A\", \"frames\": \"gone/\"}]}"),
         ":1:17: animations[0] has no \"block\""},
        {Text("{\"animations\": [], \"animations\": []}"),
         ":1:20: the key \"animations\" appears twice in one object (first at 1:2)"},
        {{0xFF, 0xFE, '{', 0, '}', 0}, " is UTF-16: save it as UTF-8"},
    };
    for (const auto& c : cases) {
        const std::string names = Save("names.json", c.text);
        const CommandOutcome run =
            RunCommand(RunUnpack, {Path("s.uop"), "-o", Path("out"), "--names", names});
        EXPECT_EQ(run.status, 2);
        // The whole message is compared, so nothing else may be printed to the error output.
        EXPECT_EQ(run.err, CommandPrefix("unpack") + "--names " + names + c.told + "\n");
        EXPECT_FALSE(fs::exists(Path("out")));
    }
}

TEST_F(Unpack, WritesIntoAFolderThatIsNotEmptyOnlyWhenForced) {
    const std::string sample = std::string(QUENFREL_SAMPLE_DIR) + "/sample.json";
    ASSERT_EQ(RunCommand(RunBuild, {"-o", Path("s.uop"), "--manifest", sample}).status, 0);
    // Save doesn't create folders, so this has to come first.
    fs::create_directories(folder_ / "busy");
    Save("busy/notes.txt", {'x'});

    const CommandOutcome refused = RunCommand(RunUnpack, {Path("s.uop"), "-o", Path("busy")});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("not empty; --force"), std::string::npos) << refused.err;
    EXPECT_EQ(Names("busy"), (std::set<std::string>{"notes.txt"}));

    const CommandOutcome forced =
        RunCommand(RunUnpack, {Path("s.uop"), "-o", Path("busy"), "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    // Forcing adds the manifest and a folder for each of the sample's two entries, and leaves the
    // file that was there alone.
    EXPECT_EQ(Names("busy"),
              (std::set<std::string>{"notes.txt", "manifest.json", "entry01", "entry02"}));

    // An invalid patch writes nothing.
    std::vector<std::uint8_t> cut = Bytes("s.uop");
    cut.resize(cut.size() - 3);
    Save("cut.uop", cut);
    const CommandOutcome invalid = RunCommand(RunUnpack, {Path("cut.uop"), "-o", Path("cut")});
    // A damaged patch gives status 1, unlike the 2 for a refused folder, and its output folder is
    // never made.
    EXPECT_EQ(invalid.status, 1);
    EXPECT_FALSE(fs::exists(folder_ / "cut"));
}

// A patch with no entries holds an empty list of animations: that is what it
// unpacks to, like any other patch.
TEST_F(Unpack, APatchWithNoEntriesGivesAnEmptyManifest) {
    Save("empty.uop", {'U', 'O', 'P', uop::kFormatByte, 0, 0, 0, 0, 0, 0, 0, 0});
    // The order matters: "new" is checked while it holds only its manifest, before the second
    // round adds a folder inside it.
    for (const std::string folder : {"new", "new/deeper"}) {
        const CommandOutcome unpack =
            RunCommand(RunUnpack, {Path("empty.uop"), "-o", Path(folder)});
        EXPECT_EQ(unpack.status, 0) << unpack.err;
        EXPECT_EQ(unpack.err, "");
        EXPECT_NE(unpack.out.find("manifest.json: 0 animations, 0 frames"), std::string::npos)
            << unpack.out;
        EXPECT_EQ(Names(folder), (std::set<std::string>{"manifest.json"}));
        // Compared byte for byte, so the layout of the empty list and the final line break count
        // too.
        EXPECT_EQ(Bytes(folder + "/manifest.json"), Text("{\n  \"animations\": []\n}\n"));
    }
}

}  // namespace
}  // namespace quenfrel::cli
