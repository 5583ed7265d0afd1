// Bytes of a file quoted in a message come out escaped: a control byte, ESC
// or a newline from a manifest, a folder's listing or a name given by --names
// can neither drive the terminal nor split the message.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/commands/BuildCommand.h"
#include "cli/commands/PreviewCommand.h"
#include "cli/commands/UnpackCommand.h"
#include "tests/cli/commands/PatchFolder.h"

namespace quenfrel::cli {
namespace {

using namespace test;
namespace fs = std::filesystem;
using EscapedMessages = PatchFolder;

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Nothing below a space in a message but the newline that ends each line.
bool OnlyPrintable(const std::string& message) {
    std::string lines = message;
    std::erase(lines, '\n');
    return std::none_of(lines.begin(), lines.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

TEST_F(EscapedMessages, EveryPlaceThatQuotesAFileShowsItsBytesAsHex) {
    const std::string frame = std::string(QUENFREL_SAMPLE_DIR) + "/coin1.bmp";
    ASSERT_EQ(RunCommand(RunBuild, {"-o", Path("coin.uop"), "--anim", "Coin:4", frame}).status, 0);
    // A folder whose listing holds a file named with ESC[2J, which is no picture
    // (Windows takes no control characters in a file's name).
#ifndef _WIN32
    fs::create_directories(folder_ / "listed");
    Save("listed/a\x1b[2J\x01.bmp", Bytes("not a picture"));
    const bool listings = true;
#else
    const bool listings = false;
#endif
    const struct {
        const char* where;
        std::vector<std::string> args;
        std::string manifest;  // saved as m.json when given
        std::string shown;     // in the message
    } cases[] = {
        {"a frame's file name in a manifest",
         {"build", "-o", Path("a.uop"), "--manifest", Path("m.json")},
         R"({"animations": [{"name": "A", "block": 1, "frames": [{"file": "gone\u001b[2J\n\u0007.bmp"}]}]})",
         "gone\\x1B[2J\\x0A\\x07.bmp"},
        {"a file of a folder's listing",
         {"build", "-o", Path("b.uop"), "--anim", "B:1", Path("listed")},
         "",
         "a\\x1B[2J\\x01.bmp"},
        {"a folder's listing through a manifest",
         {"build", "-o", Path("c.uop"), "--manifest", Path("m.json")},
         R"({"animations": [{"name": "C", "block": 1, "frames": "listed/"}]})",
         "a\\x1B[2J\\x01.bmp"},
        {"a key of a manifest given by --names",
         {"preview", Path("coin.uop"), "-o", Path("p"), "--names", Path("m.json")},
         R"({"animations": [], "\u001b[2J\n": 1})",
         "\\u001b[2J\\n"},
        {"a broken byte in a manifest given by --names",
         {"unpack", Path("coin.uop"), "-o", Path("u"), "--names", Path("m.json")},
         "{\"animations\": [\x1b]}",
         "'\"animations\": [<U+001B>'"},
        {"a byte of broken UTF-8 in a name of a manifest given by --names",
         {"preview", Path("coin.uop"), "-o", Path("p"), "--names", Path("m.json")},
         "{\"animations\": [{\"name\": \"\xC3\x1b\"}]}",
         "last read: '\"\\xC3<U+001B>'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        if (!listings && std::string_view(c.where).find("listing") != std::string_view::npos)
            continue;
        if (!c.manifest.empty()) Save("m.json", Bytes(c.manifest));
        const CommandEntry command = c.args[0] == "build"     ? RunBuild
                                     : c.args[0] == "preview" ? RunPreview
                                                              : RunUnpack;
        const CommandOutcome run =
            RunCommand(command, std::vector<std::string>(c.args.begin() + 1, c.args.end()));
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
        EXPECT_TRUE(OnlyPrintable(run.err)) << run.err;
    }
}

// A build that succeeds tells its warnings and summary with the manifest's
// names and the listed files' names escaped too.
TEST_F(EscapedMessages, ABuildsWarningsAndSummaryShowNamesAsHex) {
    const std::string frame = std::string(QUENFREL_SAMPLE_DIR) + "/coin1.bmp";
#ifndef _WIN32
    const std::string listed = "b\x1b[2J.bmp";
#else
    const std::string listed = "b.bmp";
#endif
    fs::create_directories(folder_ / "f");
    fs::copy_file(frame, folder_ / "f" / listed);
    // A center far to the left puts every pixel past reach: a warning naming the frame.
    Save(
        "m.json",
        Bytes(
            R"({"animations": [{"name": "W\u001b[2J\u0007", "block": 3, "center": {"x": 2000, "y": 0},)"
            R"( "frames": "f/"}]})"));
    const CommandOutcome run =
        RunCommand(RunBuild, {"-o", Path("w.uop"), "--manifest", Path("m.json")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("W\\x1B[2J\\x07 (3): "), std::string::npos) << run.out;
#ifndef _WIN32
    EXPECT_NE(run.err.find("b\\x1B[2J.bmp"), std::string::npos) << run.err;
#endif
    EXPECT_TRUE(OnlyPrintable(run.out)) << run.out;
    EXPECT_TRUE(OnlyPrintable(run.err)) << run.err;
}

}  // namespace
}  // namespace quenfrel::cli
