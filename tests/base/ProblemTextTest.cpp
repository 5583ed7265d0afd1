// A problem told in one line: its parts in order, the offset only where it is
// what the problem is about, and the file's bytes escaped.
#include <gtest/gtest.h>

#include "base/ProblemText.h"

namespace quenfrel::base {
namespace {

using Step = Problem::Step;

// Only a decoding problem shows its offset: the read failure at 4096 leaves it out. Offset 0 is
// still an offset and is shown, unlike in the first case, which has none. An empty path drops out
// together with its colon, and a place goes before the path. A failed open adds no words of its
// own, while reading and writing do.
TEST(ProblemText, PutsThePartsInOrderAndNamesTheOffsetOfInvalidBytesOnly) {
    Problem placed(Step::kDecode, "walk/1.bmp", "the file is empty");
    placed.place = "walk.json:3:5: animation Walk (block 12)";
    const struct {
        Problem problem;
        const char* text;
    } cases[] = {
        {placed, "walk.json:3:5: animation Walk (block 12): walk/1.bmp: the file is empty"},
        {Problem(Step::kRead, "walk/1.bmp", "Input/output error", 4096),
         "walk/1.bmp: cannot be read: Input/output error"},
        {Problem(Step::kWrite, "t.uop", "No space left on device"),
         "t.uop: cannot be written: No space left on device"},
        {Problem(Step::kDecode, "t.uop", "expected the entry type 6", 582),
         "t.uop: invalid at offset 582: expected the entry type 6"},
        {Problem(Step::kDecode, {}, "expected the entry type 6", 0),
         "invalid at offset 0: expected the entry type 6"},
        {Problem(Step::kOpen, "a\x1B[2Jb.bmp", "No such file or directory"),
         "a\\x1B[2Jb.bmp: No such file or directory"},
    };
    for (const auto& c : cases) EXPECT_EQ(ProblemText(c.problem), c.text);
}

// A warning keeps the same order of path, offset and text, but says "warning" where a problem says
// "invalid".
TEST(ProblemText, TellsAWarningWithItsOffset) {
    const Problem found(Step::kDecode, "t.uop", "entry 1 frame 1 uses palette slot 200", 562);
    EXPECT_EQ(WarningText(found),
              "t.uop: warning at offset 562: entry 1 frame 1 uses palette slot 200");
    // Taking the path away leaves the offset and the text as they were.
    EXPECT_EQ(WarningText(WithPath(found, {})),
              "warning at offset 562: entry 1 frame 1 uses palette slot 200");
    EXPECT_EQ(WarningText(Problem(Step::kDecode, "t.uop", "odd")), "t.uop: warning: odd");
}

}  // namespace
}  // namespace quenfrel::base
