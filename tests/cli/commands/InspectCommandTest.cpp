/*
 * Runs the inspect command inside the test process on patches saved to a folder or fed through
 * named pipes, and checks its exit status, its text and its JSON. Status 0 stands for a valid
 * patch, warnings included, 1 for an invalid one and 2 for bad usage or a file that can't be read.
 * Many tests start from one small patch and change or cut its bytes at fixed offsets, so the
 * numbers they expect hang on its exact layout. The last two build larger patches, to compare a
 * file with the same bytes as a stream and to bound the memory used.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/commands/InspectCommand.h"
#include "model/RunHeader.h"
#include "patch/PatchReader.h"
#include "patch/PatchWriter.h"
#include "tests/cli/commands/PatchFolder.h"
#include "tests/cli/commands/PatchOfSprites.h"
#include "tests/picture/AllocationProbe.h"
#include "tests/support/PipeFeeder.h"
#include "tests/support/TestPatches.h"

namespace quenfrel::cli {
namespace {

using namespace test;

// The patch of TwoEntryPatch (tests/support/TestPatches.h): 1131 bytes, frame
// 2's terminator at 582.
class Inspect : public PatchFolder {
protected:
    TwoEntryPatch patch_;
    // Another name for the bytes inside patch_, so a change made through it changes the patch
    // itself. The fixture is made anew for each test, so no change reaches another one.
    std::vector<std::uint8_t>& bytes_ = patch_.bytes;
};

TEST_F(Inspect, SummarisesEveryEntryAndFrameOfAValidPatch) {
    const std::string path = Save("two.uop", bytes_);
    const CommandOutcome run = RunCommand(RunInspect, {path});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The offsets and sizes fit together: 549 + 19 = 568 is where frame 2 starts, 568 + 18 = 586
    // is entry 2, and 1119 + 12 = 1131 is the end of the file. A change to the small patch has to
    // keep these sums in step.
    EXPECT_EQ(run.out,
              path +
                  ": 1131 bytes, 2 entries; centers as (column from the left edge, row from the "
                  "bottom edge)\n"
                  "entry 1 at offset 12: block 7, 2 frames, 3 palette colours\n"
                  "  frame 1 at offset 549: center (2, 0), size 5x1, 1 run, 3 opaque pixels, "
                  "19 bytes\n"
                  "  frame 2 at offset 568: center (1, 0), size 2x1, 1 run, 2 opaque pixels, "
                  "18 bytes\n"
                  "entry 2 at offset 586: block -3, 1 frame, 0 palette colours\n"
                  "  frame 1 at offset 1119: center (1, -1), size 2x2, 0 runs, 0 opaque pixels, "
                  "12 bytes\n"
                  "valid\n");
}

TEST_F(Inspect, JsonHoldsTheSameAsTheText) {
    const std::string path = Save("two.uop", bytes_);
    const CommandOutcome run = RunCommand(RunInspect, {"--json", path});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["file"], path);
    EXPECT_EQ(report["bytes"], 1131);
    EXPECT_EQ(report["entryCount"], 2);
    EXPECT_EQ(report["valid"], true);
    EXPECT_TRUE(report["problem"].is_null());
    EXPECT_TRUE(report["warnings"].empty());
    ASSERT_EQ(report["entries"].size(), 2u);
    const nlohmann::json& first = report["entries"][0];
    EXPECT_EQ(first["offset"], 12);
    EXPECT_EQ(first["blockNumber"], 7);
    EXPECT_EQ(first["frameCount"], 2);
    EXPECT_EQ(first["paletteColours"], 3);
    // The arrays count from 0 and the text from 1, so frames[1] is the "frame 2" of the text.
    EXPECT_EQ(first["frames"][1], nlohmann::json({{"offset", 568},
                                                  {"centerX", 1},
                                                  {"centerY", 0},
                                                  {"width", 2},
                                                  {"height", 1},
                                                  {"runs", 1},
                                                  {"opaquePixels", 2},
                                                  {"bytes", 18}}));
    EXPECT_EQ(report["entries"][1]["blockNumber"], -3);
}

TEST_F(Inspect, AnInvalidPatchEndsWithItsFirstProblemAndStatusOne) {
    // Frame 2 ends at 568 + 18 = 586, so the cut leaves two of the terminator's four bytes. The
    // problem is reported at 582, where the terminator starts, and not at 584, where the bytes run
    // out.
    bytes_.resize(584);  // inside frame 2's terminator
    const std::string path = Save("cut.uop", bytes_);
    const CommandOutcome text = RunCommand(RunInspect, {path});
    EXPECT_EQ(text.status, 1);
    // The output ends with a newline, so the search for the one before the last line starts at the
    // second-last character.
    const std::string last = text.out.substr(text.out.rfind('\n', text.out.size() - 2) + 1);
    EXPECT_EQ(last.rfind("invalid at offset 582: expected ", 0), 0u) << last;
    // What was read before the problem is still told: frame 1 in full, and frame 2 as incomplete.
    EXPECT_NE(text.out.find("  frame 1 at offset 549: center (2, 0)"), std::string::npos);
    EXPECT_NE(text.out.find("  frame 2 at offset 568: incomplete\n"), std::string::npos);

    const CommandOutcome json = RunCommand(RunInspect, {path, "--json"});
    EXPECT_EQ(json.status, 1);
    const nlohmann::json report = nlohmann::json::parse(json.out);
    EXPECT_EQ(report["valid"], false);
    EXPECT_EQ(report["problem"]["offset"], 582);
    EXPECT_EQ(report["entries"][0]["frames"][1]["incomplete"], true);
    // The message must be the reader's own reason for the same bytes, so the command and ReadPatch
    // can't come to differ unnoticed.
    EXPECT_EQ(report["problem"]["message"], ReadPatch(bytes_).problem->reason);
}

TEST_F(Inspect, AFreePaletteSlotIsAWarningOfAValidPatch) {
    // Offset 562 lies in frame 1, which takes 549 to 567. The entry has only 3 palette colours, so
    // slot 200 has none, which earns a warning but leaves the status at 0.
    bytes_.at(562) = 200;
    const CommandOutcome run = RunCommand(RunInspect, {Save("odd.uop", bytes_)});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("warning at offset 562: entry 1 frame 1 uses palette slot 200"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - 6), "valid\n");
}

TEST_F(Inspect, BadUsageAndUnreadableFilesGetStatusTwo) {
    const std::string patch = Save("two.uop", bytes_);
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{}, "no patch file given"},
        {{"--json"}, "no patch file given"},
        {{"--yaml", patch}, "unknown option \"--yaml\""},
        {{patch, patch}, "is a second"},
        {{Path("missing.uop")}, "missing.uop: no such file"},
        {{folder_.string()}, "is a folder"},
    };
    for (const Case& c : cases) {
        const CommandOutcome run = RunCommand(RunInspect, c.args);
        EXPECT_EQ(run.status, 2) << c.says;
        // Nothing may reach the normal output in these cases, so a script reading it never takes
        // an error for a report.
        EXPECT_EQ(run.out, "") << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    EXPECT_EQ(RunCommand(RunInspect, {"--help"}).status, 0);
    // After "--" a name that looks like an option is a file.
    EXPECT_NE(RunCommand(RunInspect, {"--", "--json"}).err.find("--json: no such file"),
              std::string::npos);
}

TEST_F(Inspect, APipeIsReadAsItComesAndRefusedByTheBytesThatShowIt) {
#ifdef _WIN32
    GTEST_SKIP() << "named pipes of the Linux kind";
#else
    // The size of a stream isn't known when the first line is written, so the text says "a stream"
    // where a file has its byte count, and the JSON holds null. The sizes of frames are still
    // given.
    PipeFeeder whole(Path("whole"), bytes_, true);
    const CommandOutcome text = RunCommand(RunInspect, {Path("whole")});
    whole.HeldOpenUntilReaderDone();
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.substr(0, text.out.find('\n')),
              Path("whole") +
                  ": a stream, 2 entries; centers as (column from the left edge, row from the "
                  "bottom edge)");
    EXPECT_EQ(text.out.substr(text.out.size() - 6), "valid\n");

    PipeFeeder json(Path("json"), bytes_, true);
    const CommandOutcome report = RunCommand(RunInspect, {"--json", Path("json")});
    json.HeldOpenUntilReaderDone();
    EXPECT_EQ(report.status, 0) << report.err;
    const nlohmann::json parsed = nlohmann::json::parse(report.out);
    EXPECT_TRUE(parsed["bytes"].is_null());
    EXPECT_EQ(parsed["entries"][1]["frames"][0]["bytes"], 12);

    // A writer that never stops: the first bytes that can't be a patch end it.
    std::vector<std::uint8_t> start(bytes_.begin(), bytes_.begin() + 600);
    start[586] = 5;  // entry 2's type
    PipeFeeder endless(Path("endless"), start, false);
    const CommandOutcome cut = RunCommand(RunInspect, {Path("endless")});
    // The writer still held the pipe open when the command was done, so it was the wrong type that
    // ended the reading and not the end of the stream.
    EXPECT_TRUE(endless.HeldOpenUntilReaderDone());
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.out.find("invalid at offset 586: expected the entry type 6"), std::string::npos)
        << cut.out;
#endif
}

// A file large enough for its entries to be read on several threads tells,
// after its first line, what the same bytes tell read as a stream: the same
// lines in the same order, the warnings and the first problem among them.
TEST_F(Inspect, ALargeFileTellsWhatItsStreamTells) {
#ifdef _WIN32
    GTEST_SKIP() << "named pipes of the Linux kind";
#else
    test::SpritePatch patch = test::PatchOfSprites(22, 60, 50);
    // A smaller patch would not be read on several threads, and the comparison with the stream
    // would prove little.
    ASSERT_GT(patch.bytes.size(), kThreadsFrom);
    const PatchContents contents = ReadPatch(patch.bytes);
    ASSERT_TRUE(contents.valid());
    std::vector<std::uint8_t> warned = patch.bytes;  // entry 21's first colour made free
    warned[contents.entries[20].offset + 15] = warned[contents.entries[20].offset + 16] = 0;
    // The last entry's type: what follows the problem fits in the pipe.
    std::vector<std::uint8_t> broken = warned;
    // Made from the warned bytes, so this patch has both the warning in entry 21 and a problem in
    // its last entry, and their order is compared too.
    broken[contents.entries.back().offset] = 5;
    // The first line differs by design, as it names the path and gives either a byte count or "a
    // stream".
    const auto afterFirstLine = [](const std::string& text) {
        return text.substr(text.find('\n'));
    };
    for (const auto* bytes : {&warned, &broken}) {
        const std::string name = bytes == &warned ? "warned" : "broken";
        // The file gets the ending ".uop" and the pipe doesn't, so the two can stand side by side
        // in one folder.
        const CommandOutcome file = RunCommand(RunInspect, {Save(name + ".uop", *bytes)});
        PipeFeeder feeder(Path(name), *bytes, true);
        const CommandOutcome stream = RunCommand(RunInspect, {Path(name)});
        feeder.HeldOpenUntilReaderDone();
        EXPECT_EQ(file.status, bytes == &warned ? 0 : 1);
        EXPECT_EQ(stream.status, file.status);
        EXPECT_NE(file.out.find("warning"), std::string::npos);
        EXPECT_TRUE(afterFirstLine(file.out) == afterFirstLine(stream.out))
            << file.out.substr(file.out.size() - 300);
    }
#endif
}

TEST_F(Inspect, MemoryFollowsAFrameNotTheFile) {
    // Three frames of 1000 runs of 4095 pixels: 12 MB of indices.
    AnimInfo anim;
    anim.palette[0] = 0x7FFF;
    std::vector<FrameInfo> frames(3);
    std::vector<const FrameInfo*> view;
    for (FrameInfo& frame : frames) {
        std::vector<std::uint32_t> headers;
        for (int run = 0; run < 1000; ++run)
            headers.push_back(PackRunHeader(0, run % 1000 - 500, 4095));
        frame.runs = MakeRunList(headers, std::vector<std::uint32_t>(headers.size(), 4095), {});
        // These pointers lead into frames, which therefore must not grow or be cleared until the
        // entry has been written.
        view.push_back(&frame);
    }
    const std::string path = Save("large.uop", WriteEntryOf(anim.blockNumber, anim.palette, view));
    frames.clear();

    // Made only after the patch is saved and the frames are freed, so the large buffers of the
    // setup come before it.
    test::AllocationProbe probe;
    const CommandOutcome run = RunCommand(RunInspect, {path});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("  frame 3 at offset "), std::string::npos);
    // The bound is 1,048,576 bytes, while one frame alone has 1000 × 4095 = 4,095,000 indices.
    // Holding a whole frame's indices in one block would already break it, and so would loading
    // the file.
    EXPECT_LT(probe.Largest(), 1u << 20);
}

}  // namespace
}  // namespace quenfrel::cli
