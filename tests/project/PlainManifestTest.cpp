/*
 * Compares ReadPlainManifest with ParseManifest. Texts in the plain form go through both, and
 * Shown turns each result into lines of text, so one string comparison covers names, blocks,
 * paths, centers, anchors and positions. Texts outside that form must make ReadPlainManifest
 * return false, whether they are broken or merely need more than it handles.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "project/Manifest.h"
#include "project/PlainManifest.h"

namespace quenfrel::test {
namespace {

using project::ParsedManifest;
using project::PlainManifest;

// The full reader with a file check that looks at nothing, so that the frames'
// places are kept.
class NoLooks : public project::FrameFileCheck {
public:
    void LookAt(const std::vector<pipeline::AnimationSource>&) override {}
    // An empty string stands for no problem, so a read succeeds without the named files having to
    // exist.
    std::string FirstProblem(const std::function<std::string(std::size_t)>&) override { return {}; }
};

// An absent value adds nothing, so a missing center and a center of 0,0 give different text. A
// center of -7 and 300 gives " center -7,300".
std::string Shown(const std::optional<pipeline::FrameCenter>& center,
                  const std::optional<pipeline::FrameAnchor>& anchor) {
    std::ostringstream out;
    if (center) out << " center " << center->x << "," << center->y;
    if (anchor) out << " anchor " << anchor->xPercent << "%," << anchor->yPercent << "%";
    return out.str();
}

// Everything a build takes from a manifest, one line per animation and frame.
std::string Shown(const std::vector<pipeline::AnimationSource>& animations,
                  const std::vector<project::TextPosition>& fileAt) {
    std::ostringstream out;
    // Counts on through all animations, because fileAt is one flat list: after a first animation
    // with two frames, the first frame of the second is entry 2.
    std::size_t frame = 0;
    for (const pipeline::AnimationSource& animation : animations) {
        out << animation.place << " [" << animation.name << "] " << animation.blockNumber
            << Shown(animation.center, animation.anchor) << '\n';
        for (const pipeline::FrameSource& source : animation.frames) {
            out << "  " << source.path << Shown(source.center, source.anchor);
            // A list that is too short leaves out the position instead of being read past its end,
            // and the gap then shows as a difference from a complete list.
            if (frame < fileAt.size())
                out << " at " << fileAt[frame].line << ":" << fileAt[frame].column;
            out << '\n';
            ++frame;
        }
    }
    return out.str();
}

TEST(PlainManifest, ReadsWhatTheFullReaderReads) {
    // Some numbers sit on the edges of their ranges: -2147483648 for a block, -32768 and 32767 for
    // a center. The next test has 2147483648 and 32768 refused.
    const char* const manifests[] = {
        R"({"animations": []})",
        "{\"animations\": [{\"name\": \"Walk\", \"block\": 12, \"frames\": []}]}",
        // As the editor and `unpack` write one: objects on a line each.
        "{\n  \"animations\": [\n    {\"name\": \"Walk\", \"block\": 12, \"center\": {\"x\": -7, "
        "\"y\": 300}, \"frames\": [\n      {\"file\": \"walk/1.bmp\"},\n      {\"file\": "
        "\"walk/2.bmp\", \"anchor\": \"bottom-center\"}\n    ]},\n    {\"name\": \"Idle: "
        "stand\", \"block\": -2147483648, \"anchor\": \"25%,0%\", \"frames\": [{\"file\": "
        "\"idle.bmp\", \"center\": {\"y\": -32768, \"x\": 32767}}]}\n  ]\n}\n",
        // Keys in any order; spaces, tabs and CRLF between the tokens.
        "\t{ \"animations\" :[ {\"frames\":[{\"center\":{\"x\":0,\"y\":-0},\"file\":\"a b/c "
        "d.png\"}\r\n,{\"file\":\"/absolute/e.bmp\"}],\r\n\"block\":0,\"name\":\"\"} ] }\r\n",
        // Names the full path conversion joins: a drive's colon, a root.
        R"({"animations": [{"name": "x", "block": 1, "frames": [{"file": "c:x.bmp"},
            {"file": "/x.bmp"}, {"file": "~!@#$%^&*()_+`-=[]{}|;'<>?,./x.bmp"}]}]})",
    };
    for (const char* text : manifests) {
        SCOPED_TRACE(text);
        PlainManifest plain;
        // ASSERT, since a refused text leaves no result to compare.
        ASSERT_TRUE(project::ReadPlainManifest(text, "m.json", "d", plain));
        // A byte order mark leaves the plain form: the full reader reads it,
        // and the lines and columns are counted past it.
        NoLooks looks;
        // Both readers get the same file name and folder, so that paths and places can match.
        const ParsedManifest full =
            project::ParseManifest("\xEF\xBB\xBF" + std::string(text), "m.json", "d", &looks);
        ASSERT_TRUE(full.ok()) << full.error;
        EXPECT_EQ(Shown(plain.animations, plain.fileAt), Shown(full.animations, full.places.files));
    }
}

TEST(PlainManifest, LeavesEverythingElseToTheFullReader) {
    const std::string frame = R"({"file": "a.bmp"})";
    // Puts the members after the frames of an otherwise valid animation, so they must start with a
    // comma, and they are the only ground for refusal. Passing a second "block" gives an object
    // with the blocks 1 and 2.
    const auto animation = [&](const std::string& members) {
        return R"({"animations": [{"name": "a", "block": 1, "frames": [)" + frame + "]" + members +
               "}]}";
    };
    // Being refused here does not make a text invalid: ManifestWriterTest gets a name with escaped
    // quotes and a UTF-8 letter back from ParseManifest, while ReadPlainManifest must return false
    // for such names.
    const std::string texts[] = {
        "",
        "{}",
        "[]",
        R"({"animations": [], "animations": []})",
        R"({"animations": [], "other": 1})",
        R"({"animations": {}})",
        R"({"animations": []} x)",
        R"({"animations": [],})",
        R"({"animations": [{"name": "a", "block": 1, "frames": "walk/"}]})",
        R"({"animations": [{"name": "a", "block": 1}]})",
        R"({"animations": [{"name": "a", "frames": []}]})",
        R"({"animations": [{"name": "a", "block": 1, "frames": [{}]}]})",
        R"({"animations": [{"name": "a", "block": 1, "frames": [{"file": ""}]}]})",
        R"({"animations": [{"name": "a", "block": 1, "frames": [{"file": 1}]}]})",
        R"({"animations": [{"name": "a", "block": 1, "frames": [{"file": "a", "file": "b"}]}]})",
        R"({"animations": [{"name": "a", "block": 1, "frames": [{"file": "a", "x": 1}]}]})",
        R"({"animations": [{"name": "a\u0062", "block": 1, "frames": []}]})",
        R"({"animations": [{"name": "a\"", "block": 1, "frames": []}]})",
        "{\"animations\": [{\"name\": \"\xC3\xA9\", \"block\": 1, \"frames\": []}]}",
        "{\"animations\": [{\"name\": \"a\tb\", \"block\": 1, \"frames\": []}]}",
        animation(R"(, "block": 2)"),
        animation(R"(, "name": "b")"),
        animation(R"(, "center": {"x": 1, "y": 2}, "anchor": "top-left")"),
        animation(R"(, "anchor": "top-left", "anchor": "top-left")"),
        animation(R"(, "anchor": "nowhere")"),
        animation(R"(, "anchor": 5)"),
        animation(R"(, "center": {"x": 1})"),
        animation(R"(, "center": {"x": 1, "y": 2, "z": 3})"),
        animation(R"(, "center": {"x": 1, "x": 2})"),
        animation(R"(, "center": {"x": 32768, "y": 0})"),
        animation(R"(, "center": {"x": 01, "y": 0})"),
        animation(R"(, "center": {"x": 1.0, "y": 0})"),
        animation(R"(, "center": {"x": 1e2, "y": 0})"),
        animation(R"(, "center": {"x": -, "y": 0})"),
        animation(R"(, "center": [1, 2])"),
        R"({"animations": [{"name": "a", "block": 2147483648, "frames": []}]})",
        R"({"animations": [{"name": "a", "block": 1, "frames": [], }]})",
        R"({"animations": [{"name": "a", "block": 1, "frames": []})",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        PlainManifest plain;
        // EXPECT lets the remaining texts run after a failure. Only the return value is checked,
        // so nothing here settles what plain holds after a refusal.
        EXPECT_FALSE(project::ReadPlainManifest(text, "m.json", "d", plain));
    }
}

}  // namespace
}  // namespace quenfrel::test
