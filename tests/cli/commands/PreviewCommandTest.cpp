/*
 * Runs the preview and extract commands on small generated patches and checks what they print,
 * what they return and what they leave on disk. Expected values come from a second route: the
 * patch is read back with ReadPatch, or the same patch is extracted in another way, and the two
 * results are compared. PageData takes the JSON out of a written page, so the page tests compare
 * data instead of markup. The page writer is also driven directly with files in memory, to show
 * that splitting the frames over several files loses none of them.
 */
#include <gtest/gtest.h>

#include <deque>

#include <climits>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>

#include "base/Utf8Path.h"
#include "cli/commands/ExtractCommand.h"
#include "cli/commands/GifFile.h"
#include "cli/commands/PreviewCommand.h"
#include "patch/PatchReader.h"
#include "patch/PatchWriter.h"
#include "render/AnimationGif.h"
#include "render/CommonCanvas.h"
#include "render/FrameCanvas.h"
#include "render/PreviewPage.h"
#include "tests/cli/commands/PatchFolder.h"
#include "tests/cli/commands/PatchOfSprites.h"
#include "tests/support/PngRead.h"
#include "tests/support/TempFolder.h"

namespace quenfrel::cli {
namespace {

using namespace test;
namespace fs = std::filesystem;

// The place extract tells for each picture it wrote: size and center.
struct Told {
    int width, height, centerColumn, centerRow;
};

// Keyed by the bare file name, so that runs into different folders can be compared picture by
// picture. Output that doesn't match the pattern is passed over, so a caller has to check how many
// entries it got.
std::map<std::string, Told> PlacesTold(const std::string& out) {
    std::map<std::string, Told> told;
    // Either kind of slash may end the folder part. Only the center may be negative, since it can
    // lie outside the picture.
    const std::regex line(
        R"(wrote .*[/\\]([^/\\]+\.png): (\d+)x(\d+), center at column (-?\d+), row (-?\d+) from the top)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
         ++it) {
        told[(*it)[1]] = {std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4]),
                          std::stoi((*it)[5])};
    }
    return told;
}

using CommonCanvasExtract = PatchFolder;

// Extracts one patch twice, each frame on its own canvas and then on the common one, and uses the
// first result as the measure for the second.
TEST_F(CommonCanvasExtract, EachAnimationsFramesShareOneSizeAndCenterAndKeepTheirPixels) {
    const SpritePatch sprites = PatchOfSprites(11, 3, 4);
    const std::string patch = Save("sprites.uop", sprites.bytes);
    const CommandOutcome own = RunCommand(RunExtract, {patch, "-o", Path("own")});
    const CommandOutcome common =
        RunCommand(RunExtract, {patch, "-o", Path("common"), "--canvas", "common"});
    ASSERT_EQ(own.status, 0) << own.err;
    ASSERT_EQ(common.status, 0) << common.err;
    const std::map<std::string, Told> ownPlaces = PlacesTold(own.out);
    const std::map<std::string, Told> commonPlaces = PlacesTold(common.out);
    // 3 animations of 4 frames. Checked before the loops because at() throws on a name that wasn't
    // told.
    ASSERT_EQ(commonPlaces.size(), 12u) << common.out;

    const PatchContents contents = ReadPatch(sprites.bytes);
    for (std::size_t e = 0; e < 3; ++e) {
        const PatchEntry& entry = contents.entries[e];
        std::vector<Told> canvases;
        for (std::size_t f = 0; f < 4; ++f) {
            const std::string name = FramePngName(e, 3, entry.blockNumber, f, 4);
            const Told& mine = ownPlaces.at(name);
            const Told& shared = commonPlaces.at(name);
            canvases.push_back(shared);
            // Every pixel of the frame's own picture stands at the same offset
            // from the center on the canvas; the rest of the canvas is clear.
            const picture::RgbaImage ownPng = LoadPng(Path("own/" + name));
            const picture::RgbaImage commonPng = LoadPng(Path("common/" + name));
            ASSERT_EQ(commonPng.width(), shared.width);
            ASSERT_EQ(commonPng.height(), shared.height);
            int opaque = 0;
            for (int y = 0; y < commonPng.height(); ++y) {
                for (int x = 0; x < commonPng.width(); ++x) {
                    // Moves a canvas position to the frame's own picture by way of the center.
                    // With the shared center at column 20 and the frame's own at 8, canvas column
                    // 20 is the picture's column 8, and canvas column 5 becomes -7, outside the
                    // picture, where a clear pixel is wanted.
                    const int ox = x - shared.centerColumn + mine.centerColumn;
                    const int oy = y - shared.centerRow + mine.centerRow;
                    const picture::Rgba want =
                        ownPng.Contains(ox, oy) ? ownPng.Get(ox, oy) : picture::Rgba{};
                    ASSERT_EQ(commonPng.Get(x, y), want) << name << " at " << x << "," << y;
                    opaque += want.a != 0;
                }
            }
            // Two wholly transparent pictures would pass the comparison above, so at least one
            // visible pixel is required.
            EXPECT_GT(opaque, 0) << name;
        }
        for (const Told& canvas : canvases) {
            EXPECT_EQ(canvas.width, canvases[0].width);
            EXPECT_EQ(canvas.height, canvases[0].height);
            EXPECT_EQ(canvas.centerColumn, canvases[0].centerColumn);
            EXPECT_EQ(canvas.centerRow, canvases[0].centerRow);
        }
        // The smallest such canvas: some frame touches each of its four edges.
        int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
        // Edges are measured from the center, with right and bottom one past the last pixel. A
        // frame 10 wide with its center at column 4 spans -4 to 6, one 8 wide with its center at 7
        // spans -7 to 1; together they span -7 to 6, a canvas 13 wide with its center at column 7.
        for (std::size_t f = 0; f < 4; ++f) {
            const Told& mine = ownPlaces.at(FramePngName(e, 3, entry.blockNumber, f, 4));
            left = std::min(left, -mine.centerColumn);
            top = std::min(top, -mine.centerRow);
            right = std::max(right, mine.width - mine.centerColumn);
            bottom = std::max(bottom, mine.height - mine.centerRow);
        }
        EXPECT_EQ(canvases[0].width, right - left);
        EXPECT_EQ(canvases[0].height, bottom - top);
        EXPECT_EQ(canvases[0].centerColumn, -left);
        EXPECT_EQ(canvases[0].centerRow, -top);
    }
}

using Preview = PatchFolder;

// The largest 64-bit value, a file size that no data here reaches.
constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};

// The patch's data as the page holds it.
nlohmann::json PageData(const std::string& html) {
    const std::string start = R"(<script type="application/json" id="patch">)";
    const std::size_t from = html.find(start);
    // The null value returned here is not an object, which a caller can test for.
    if (from == std::string::npos) return {};
    // The data ends at the first closing tag, just as in a browser. A name that put a raw
    // "</script>" into the data would cut the JSON short and make the parse throw.
    const std::size_t to = html.find("</script>", from);
    return nlohmann::json::parse(html.substr(from + start.size(), to - from - start.size()));
}

TEST_F(Preview, WritesOnePageWithEveryAnimationOnItsCommonCanvas) {
    const SpritePatch sprites = PatchOfSprites(3, 2, 3);
    // The ampersand has to be escaped in the page's title but come back unchanged from its JSON,
    // and both are checked below.
    const std::string patch = Save("walk & run.uop", sprites.bytes);
    const CommandOutcome run = RunCommand(RunPreview, {patch, "-o", Path("page")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("index.html: 2 animations, 6 frames\n"), std::string::npos) << run.out;
    const fs::path page = fs::absolute(Path("page/index.html"));
    // The line breaks on both sides make sure that the address has a line to itself, with nothing
    // after it to be copied along.
    EXPECT_NE(run.out.find("\nopen " + FileUrl(page) + "\n"), std::string::npos) << run.out;
    // Without a split the frames are in the page itself, so no other file may appear beside it.
    EXPECT_EQ(Names("page"), std::set<std::string>{"index.html"});

    const std::vector<std::uint8_t> bytes = ReadBytes(page);
    const std::string html(bytes.begin(), bytes.end());
    // Both markers of the page's template must have been replaced.
    EXPECT_EQ(html.find("@TITLE@"), std::string::npos);
    EXPECT_EQ(html.find("@PATCH@"), std::string::npos);
    EXPECT_NE(html.find("<title>walk &amp; run.uop"), std::string::npos);
    const nlohmann::json data = PageData(html);
    ASSERT_TRUE(data.is_object());
    EXPECT_EQ(data["file"], "walk & run.uop");
    const PatchContents contents = ReadPatch(sprites.bytes);
    ASSERT_EQ(data["animations"].size(), 2u);
    for (std::size_t e = 0; e < 2; ++e) {
        const nlohmann::json& animation = data["animations"][e];
        // The canvas box is measured from the center, so its left and top edges, negated, give the
        // center's place on the canvas. Entries are numbered from 1 in the page, hence e + 1.
        const render::CanvasBox canvas = render::CommonCanvasOf(contents.entries[e]);
        EXPECT_EQ(animation["entry"], e + 1);
        EXPECT_EQ(animation["block"], contents.entries[e].blockNumber);
        EXPECT_EQ(animation["width"], canvas.Width());
        EXPECT_EQ(animation["height"], canvas.Height());
        EXPECT_EQ(animation["centerX"], -canvas.left);
        EXPECT_EQ(animation["centerY"], -canvas.top);
        EXPECT_EQ(animation["frames"].size(), 3u);
    }
}

TEST(PreviewPageText, ANameThatHoldsMarkupStaysText) {
    // "</script>" would end the page's data early, "<!--" would change how the
    // rest of it is read, and a marker must not be filled in twice.
    const std::string name = "a</script><!--<b>&@TITLE@@PATCH@.uop";
    const render::PreviewPage page =
        render::MakePreviewPage(ReadPatch(PatchOfSprites(6, 1, 1).bytes), name);
    // The markers inside the name are still there in the title, which shows that text already
    // filled in is not searched for markers again.
    EXPECT_NE(page.html.find("<title>a&lt;/script&gt;&lt;!--&lt;b&gt;&amp;@TITLE@@PATCH@.uop"),
              std::string::npos);
    // The search starts at the data because the title before it holds the name in another form of
    // escaping.
    const std::size_t data = page.html.find(R"(id="patch">)");
    EXPECT_EQ(page.html.find("<!--", data), std::string::npos);
    // Whatever escaping the data uses has to be JSON's own, since parsing alone must give the name
    // back exactly.
    EXPECT_EQ(PageData(page.html)["file"], name);
    EXPECT_EQ(PageData(page.html)["animations"].size(), 1u);
}

// Data files in memory, each a text of the page's script statements.
class DataFilesInMemory : public render::PreviewDataFiles {
public:
    // The returned sink is written to after this call, so it has to stay where it is. Adding to
    // the end of a deque leaves references to its elements valid, which a vector would not
    // guarantee.
    base::ByteSink& Start(const std::string& name) override {
        names.push_back(name);
        files.emplace_back();
        return files.back();
    }
    // Only counted; the test compares the count with the names to see that each file started was
    // also ended.
    void End() override { ++ended; }
    std::vector<std::string> names;
    std::deque<base::MemorySink> files;
    std::size_t ended = 0;
};

// Takes the page with all its frames inside as the reference, writes the same patch split at three
// file sizes, puts the frames back into the page's data and expects the same JSON.
TEST(PreviewPageText, AllFramesComeFromTheDataFilesInOrderWhenSplit) {
    const std::vector<std::uint8_t> bytes = PatchOfSprites(12, 3, 4).bytes;
    const PatchContents contents = ReadPatch(bytes);
    const nlohmann::json whole = PageData(render::MakePreviewPage(contents, "p.uop").html);
    // One byte is exceeded by any frame, so each gets a file of its own; no limit puts them all in
    // one file; 300 lies between the two.
    for (const std::uint64_t fileBytes : {std::uint64_t{1}, std::uint64_t{300}, kNoLimit}) {
        SCOPED_TRACE(fileBytes);
        base::MemorySink page;
        DataFilesInMemory data;
        render::PreviewPageWriter writer(page, "p.uop", &data, fileBytes);
        ByteCursor cursor(bytes);
        // The reader hands the patch to the writer as it goes. Finish has to follow before the
        // page and its files are looked at.
        ASSERT_TRUE(ReadPatch(cursor, writer).valid());
        writer.Finish();
        EXPECT_EQ(writer.DataFiles(), data.names.size());
        EXPECT_EQ(data.ended, data.names.size());
        if (fileBytes == 1) {
            EXPECT_EQ(data.names.size(), 12u);  // a frame a file
        }
        if (fileBytes == kNoLimit) {
            EXPECT_EQ(data.names, std::vector<std::string>{"data/0001.js"});
        }
        const std::string html(page.data().begin(), page.data().end());
        // The page's own data must hold the animations without their frames: frames left in it
        // would be there twice after the merge and the comparison would fail.
        nlohmann::json merged = PageData(html);
        for (const std::string& name : data.names)
            EXPECT_NE(html.find("<script src=\"" + name + "\"></script>"), std::string::npos);
        // Each statement: previewFrames.push([ENTRY, [FRAMES...]]);
        for (const base::MemorySink& file : data.files) {
            const std::string text(file.data().begin(), file.data().end());
            // Each round steps past the opening of a statement and parses up to the ");" at the
            // end of its line. The first element is the animation's index from 0, so [1, [...]]
            // adds its frames to animations[1]. Files are taken in the order they were started,
            // which keeps the frames in order.
            for (std::size_t at = 0;
                 (at = text.find("previewFrames.push(", at)) != std::string::npos;) {
                at += std::string_view("previewFrames.push(").size();
                const std::size_t end = text.find(");\n", at);
                const nlohmann::json pushed = nlohmann::json::parse(text.substr(at, end - at));
                for (const nlohmann::json& runs : pushed[1])
                    merged["animations"][pushed[0].get<std::size_t>()]["frames"].push_back(runs);
            }
        }
        EXPECT_EQ(merged, whole);
    }
}

TEST_F(Preview, AnAnimationWithoutFramesIsListed) {
    // The writer leaves such animations out, but the format allows them.
    base::MemorySink file;
    // An entry with no frame records, written straight through PatchWriter.
    FrameRecords none;
    PatchWriter(file, 1).WriteEntry(5, Palette{}, none);
    const CommandOutcome run =
        RunCommand(RunPreview, {Save("empty.uop", file.data()), "-o", Path("page")});
    ASSERT_EQ(run.status, 0) << run.err;
    // The printed count leaves out an animation without frames, while the page's data below still
    // lists it.
    EXPECT_NE(run.out.find(": 0 animations, 0 frames\n"), std::string::npos) << run.out;
    const std::vector<std::uint8_t> bytes = ReadBytes(Path("page/index.html"));
    const nlohmann::json data = PageData(std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(data["animations"].size(), 1u);
    EXPECT_EQ(data["animations"][0]["block"], 5);
    EXPECT_TRUE(data["animations"][0]["frames"].empty());
}

TEST_F(Preview, AnInvalidPatchIsRefusedWithItsOffsetAndNothingIsWritten) {
    std::vector<std::uint8_t> bytes = PatchOfSprites(4, 1, 2).bytes;
    struct Case {
        std::size_t keep;  // bytes kept of the patch
        std::size_t offset;
    };
    const std::size_t size = bytes.size();
    // The first cut takes the end off the last entry. The second keeps 10 bytes, fewer than the 12
    // that even a patch without entries takes.
    for (const Case& c : {Case{size - 3, size - 3}, Case{10, 0}}) {
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + c.keep);
        const CommandOutcome run =
            RunCommand(RunPreview, {Save("bad.uop", cut), "-o", Path("page")});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("bad.uop: invalid at offset "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("; nothing was written"), std::string::npos) << run.err;
        // Both cuts name the same output folder, so neither run may have created it.
        EXPECT_FALSE(fs::exists(Path("page")));
    }
    // A byte after the last entry is a fault too. It is told at its own offset, which is the
    // patch's former size and so bytes.size() - 1 after the push.
    bytes.push_back(0);
    const CommandOutcome run = RunCommand(RunPreview, {Save("long.uop", bytes), "-o", Path("p")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("invalid at offset " + std::to_string(bytes.size() - 1)),
              std::string::npos)
        << run.err;
}

TEST_F(Preview, BadUsageGetsStatusTwo) {
    const std::string patch = Save("ok.uop", PatchOfSprites(5, 1, 1).bytes);
    // An existing file, for the case that gives it where a folder is wanted.
    const std::string file = Save("file.txt", {1, 2, 3});
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // Each case pairs arguments with a part of the message they must cause. 0 and 51 are the
    // nearest values outside the accepted 1 to 50.
    const Case cases[] = {
        {{}, "no patch file given"},
        {{patch}, "no folder given"},
        {{patch, "-o"}, "-o needs a value (DIR)"},
        {{patch, "-o", Path("a"), "-o", Path("b")},
         "-o " + Path("b") + ": the folder is already given (-o " + Path("a") + ")"},
        {{patch, "--png", "-o", Path("a")}, "unknown option \"--png\""},
        {{patch, patch, "-o", Path("a")}, "is a second"},
        {{Path("none.uop"), "-o", Path("a")}, "none.uop: no such file"},
        {{patch, "-o", file}, "is not a folder"},
        {{patch, "-o", Path("a"), "--fps", "12"}, "give it with --gif"},
        {{patch, "-o", Path("a"), "--gif", "--fps"}, "--fps needs a value (N)"},
        {{patch, "-o", Path("a"), "--gif", "--fps", "0"},
         "--fps 0: the number of frames a second is 1 to 50"},
        {{patch, "-o", Path("a"), "--gif", "--fps", "51"},
         "--fps 51: the number of frames a second is 1 to 50"},
        {{patch, "-o", Path("a"), "--gif", "--fps", "ten"},
         "--fps ten: the number of frames a second is 1 to 50"},
    };
    for (const Case& c : cases) {
        const CommandOutcome run = RunCommand(RunPreview, c.args);
        EXPECT_EQ(run.status, 2) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    // Many of the cases name this folder as a valid output, so a command that created it before
    // checking all its arguments would show here.
    EXPECT_FALSE(fs::exists(Path("a")));
    // Asking for help is not a mistake: status 0, and the text goes to the ordinary output.
    const CommandOutcome help = RunCommand(RunPreview, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find(" preview FILE.uop -o DIR"), std::string::npos);
}

TEST_F(Preview, NamesFromAManifestGoOnThePageOrAreToldWhyNot) {
    const std::vector<std::uint8_t> bytes = PatchOfSprites(4, 2, 1).bytes;
    const std::string patch = Save("two.uop", bytes);
    const PatchContents contents = ReadPatch(bytes);
    // Writes a manifest whose first block always fits the patch, while the caller chooses the
    // second. The pictures it lists are never created, so the runs below also show that --names
    // doesn't need them.
    const auto manifest = [&](const std::string& first, std::int64_t secondBlock) {
        const std::string text =
            nlohmann::json{
                {"animations",
                 {{{"name", first},
                   {"block", contents.entries[0].blockNumber},
                   {"frames", {{{"file", "a.bmp"}}}}},
                  {{"name", "Run"}, {"block", secondBlock}, {"frames", {{{"file", "b.bmp"}}}}}}}}
                .dump();
        // Each call overwrites the same file, so a run that uses one manifest has to come before
        // the next is made.
        return Save("names.json", std::vector<std::uint8_t>(text.begin(), text.end()));
    };
    const std::string hostile = "Walk</script><b>";
    const std::string names = manifest(hostile, contents.entries[1].blockNumber);
    const CommandOutcome named =
        RunCommand(RunPreview, {patch, "-o", Path("named"), "--names", names});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.err, "");
    const std::vector<std::uint8_t> page = ReadBytes(Path("named/index.html"));
    const std::string html(page.begin(), page.end());
    // The name's markup must not appear raw anywhere in the page, yet the data gives the name back
    // whole.
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    const nlohmann::json data = PageData(html);
    EXPECT_EQ(data["animations"][0]["name"], hostile);
    EXPECT_EQ(data["animations"][1]["name"], "Run");

    // Other blocks: the page has no names, and the terminal says why.
    const std::string other = manifest("Walk", contents.entries[1].blockNumber + 1);
    // The second block is one too high. That is enough to drop both names, even that of the first
    // animation, whose block does fit, but the page is still written.
    const CommandOutcome unnamed =
        RunCommand(RunPreview, {patch, "-o", Path("other"), "--names", other});
    ASSERT_EQ(unnamed.status, 0) << unnamed.err;
    EXPECT_EQ(unnamed.err, std::string(kProgramName) + ": warning: --names " + other +
                               ": its 2 animations with frames are not the patch's 2 with the same "
                               "blocks in order; the cards show no names\n");
    const std::vector<std::uint8_t> otherPage = ReadBytes(Path("other/index.html"));
    EXPECT_FALSE(
        PageData(std::string(otherPage.begin(), otherPage.end()))["animations"][0].contains(
            "name"));

    // A manifest that can't be read writes nothing: a JSON error at its line and column.
    const struct {
        std::string text;
        std::string told;  // after "--names PATH"
    } cases[] = {
        {"{\"animations\":\n [}",
         ":2:3: syntax error while parsing value - unexpected '}'; expected "
         "'[', '{', or a literal"},
        {"{\"animations\": [{\"name\": \"A\", \"frames\": \"gone/\"}]}",
         ":1:17: animations[0] has no \"block\""},
    };
    for (const auto& c : cases) {
        const std::string bad =
            Save("bad.json", std::vector<std::uint8_t>(c.text.begin(), c.text.end()));
        const CommandOutcome run =
            RunCommand(RunPreview, {patch, "-o", Path("bad"), "--names", bad});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err,
                  CommandPrefix("preview") + "--names " + bad + c.told + "; nothing was written\n");
    }
    const CommandOutcome missing =
        RunCommand(RunPreview, {patch, "-o", Path("bad"), "--names", Path("none.json")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("--names " + Path("none.json") + ": no such file"),
              std::string::npos)
        << missing.err;
    const CommandOutcome bare = RunCommand(RunPreview, {patch, "-o", Path("bad"), "--names"});
    EXPECT_EQ(bare.status, 2);
    EXPECT_NE(bare.err.find("--names needs a value (FILE.json)"), std::string::npos) << bare.err;
    // Four refused runs named this folder: two faulty manifests, a missing one and an option
    // without its value.
    EXPECT_FALSE(fs::exists(Path("bad")));
}

// Every build writes GIF files, the Windows one too.
TEST_F(Preview, GifsAreWrittenByEveryBuild) {
    const std::string patch = Save("ok.uop", PatchOfSprites(5, 1, 1).bytes);
    for (const CommandEntry command : {RunPreview, RunExtract}) {
        // Both commands write into the same folder. A GIF left by the first would make the check
        // pass for the second even if it wrote none.
        fs::remove_all(Path("a"));
        const CommandOutcome run = RunCommand(command, {patch, "-o", Path("a"), "--gif"});
        EXPECT_EQ(run.status, 0) << run.err;
        // Entries count from 1 in the name, and 40 is the block PatchOfSprites gives its first
        // animation.
        EXPECT_TRUE(fs::is_regular_file(fs::path(Path("a")) / "entry01_block40.gif")) << run.out;
    }
}

TEST(PreviewAddress, IsAFileUrlWithItsSpecialCharactersEncoded) {
    struct Case {
        const char* path;
        const char* url;
    };
#ifdef _WIN32
    // A drive letter needs a third slash before it, and backslashes become slashes.
    const Case cases[] = {{"C:\\Sprites\\walk\\index.html", "file:///C:/Sprites/walk/index.html"},
                          {"C:\\a b#1\\x.html", "file:///C:/a%20b%231/x.html"}};
#else
    // A raw "#" or "?" would end the path part of the address, and a raw "%" would be read as the
    // start of an escape. Other characters are encoded byte by byte from UTF-8, so "ü" becomes
    // %C3%BC.
    const Case cases[] = {
        {"/srv/walk/index.html", "file:///srv/walk/index.html"},
        {"/home/a b/50%#?/index.html", "file:///home/a%20b/50%25%23%3F/index.html"},
        {"/tmp/Grüße 走/index.html", "file:///tmp/Gr%C3%BC%C3%9Fe%20%E8%B5%B0/index.html"},
    };
#endif
    // The conversion takes the text as UTF-8 on each platform, not in the system's own code page.
    for (const Case& c : cases) EXPECT_EQ(FileUrl(base::PathFromUtf8(c.path)), c.url);
}

}  // namespace
}  // namespace quenfrel::cli
