/*
 * Checks the patch reader against bytes that were produced in memory and then, in many tests,
 * damaged on purpose. One group writes a project or a single entry, reads it back and compares
 * fields, pixels and the offsets of warnings. The other starts from a fixed patch of 1131 bytes,
 * cuts it, changes it or feeds it in pieces, and checks the problem told and what was read before
 * it. Both groups rely on literal offsets, so a change to the layout of headers, palette, frame
 * offsets or runs means working those numbers out again. The helpers for text and for piecemeal
 * reading serve the comparison of stream and whole file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>
#include <utility>

#include "model/Colour.h"
#include "model/RunHeader.h"
#include "patch/PatchReader.h"
#include "patch/PatchWriter.h"
#include "tests/support/PixelMaps.h"
#include "tests/support/RandomSprite.h"
#include "tests/support/TestPatches.h"
#include "tests/support/TestProject.h"

namespace quenfrel {
namespace {

using namespace test;

// Takes the expected pixels from the source picture and not from the encoded runs, so a pixel lost
// while writing shows up as well as one lost while reading.
PixelMap ExpectedPixelsOf(const Picture& picture) {
    return ExpectedPixels(picture.width, picture.height, picture.pixels);
}

// Writes 5 animations of 8 sprites and reads them back. The fixed seed repeats the same sprites on
// each run of a build, so a failure can be reproduced.
TEST(ReadPatch, GeneratedSpritesComeBackPixelForPixel) {
    std::mt19937 random(20261221);
    std::vector<Picture> pictures;
    // The frames keep a pointer to their picture in hBitmap, which is followed again when the
    // pixels are compared. Room for all 5 * 8 = 40 pictures must be reserved up front, since a
    // growing vector would move them and leave those pointers dangling. Raise this number together
    // with the loop bounds.
    pictures.reserve(40);
    Project project;
    std::uniform_int_distribution<int> shift(-30, 30);
    for (int anim = 0; anim < 5; ++anim) {
        // Gives the block numbers -2000, -1000, 0, 1000 and 2000, so that negative numbers and
        // zero make the round trip too.
        project.AppendAnimation(anim * 1000 - 2000);
        for (int f = 0; f < 8; ++f) {
            Picture& picture = pictures.emplace_back(RandomSprite(random));
            FrameInfo frame = FrameOf(picture);
            // Moves the centre by up to 30 either way, so it takes values other than the one
            // FrameOf gives. The expected pixels take no centre, which is why the centres are
            // compared on their own below.
            frame.centerX = static_cast<std::int16_t>(frame.centerX + shift(random));
            frame.centerY = static_cast<std::int16_t>(frame.centerY + shift(random));
            project.AppendFrame(static_cast<std::size_t>(anim), std::move(frame));
        }
    }
    const std::vector<std::uint8_t> file = WriteProject(project);
    const PatchContents contents = ReadPatch(file);

    // The streamed message is evaluated only when the assertion fails, so the problem is not
    // dereferenced after a good reading.
    ASSERT_TRUE(contents.valid()) << contents.problem->offset.value_or(0) << ": "
                                  << contents.problem->reason;
    EXPECT_TRUE(contents.warnings.empty());
    ASSERT_EQ(contents.entryCount, 5);
    ASSERT_EQ(contents.entries.size(), 5u);
    for (std::size_t a = 0; a < 5; ++a) {
        const PatchEntry& entry = contents.entries[a];
        EXPECT_EQ(entry.blockNumber, project.Animation(a).blockNumber);
        EXPECT_EQ(entry.palette, project.Animation(a).palette);
        ASSERT_EQ(entry.frames.size(), 8u);
        for (std::size_t f = 0; f < 8; ++f) {
            const FrameInfo& written = project.Frame(a, f);
            const PatchFrame& read = entry.frames[f];
            EXPECT_EQ(read.centerX, written.centerX);
            EXPECT_EQ(read.centerY, written.centerY);
            EXPECT_EQ(read.width, written.width);
            EXPECT_EQ(read.height, written.height);
            // Ties the size the reader measured to the one computed for the written frame, so the
            // two sides must agree on how many bytes a frame record takes.
            EXPECT_EQ(read.byteSize, static_cast<std::size_t>(EncodedFrameSize(written)));
            EXPECT_EQ(ReadBackPixels(read, entry.palette),
                      ExpectedPixelsOf(*static_cast<const Picture*>(written.hBitmap)))
                << "animation " << a << " frame " << f;
        }
    }
}

// Covers the two smallest valid shapes: a file with no entries, and an entry whose body is 512
// bytes of palette and 4 of frame count, the 516 expected below.
TEST(ReadPatch, EmptyFilesAndEntriesWithoutFramesAreValid) {
    Project empty;
    const PatchContents none = ReadPatch(WriteProject(empty));
    EXPECT_TRUE(none.valid());
    EXPECT_EQ(none.entryCount, 0);
    EXPECT_TRUE(none.entries.empty());

    // The format allows an entry of no frames: a body of palette and count alone.
    const PatchContents frameless = ReadPatch(WriteEntryOf(3, Palette{}, {}));
    ASSERT_TRUE(frameless.valid()) << frameless.problem->reason;
    ASSERT_EQ(frameless.entries.size(), 1u);
    EXPECT_EQ(frameless.entries[0].bodyLength, 516);
    EXPECT_TRUE(frameless.entries[0].frames.empty());
}

// The patch of TwoEntryPatch (tests/support/TestPatches.h), whose fields stand
// at known offsets.
class MalformedPatch : public ::testing::Test {
protected:
    // The tests of this fixture poke and cut at literal offsets, so the length and validity of the
    // undamaged patch are checked first. A failed assertion here keeps the test body from running,
    // which spares a flood of misleading failures if the sample patch ever changes.
    void SetUp() override {
        ASSERT_EQ(file_.size(), 1131u);
        ASSERT_TRUE(ReadPatch(file_).valid());
    }

    // Must stay declared before file_, which is bound to its bytes. Each test gets a fresh
    // fixture, so a test may edit file_ in place without disturbing the others.
    TwoEntryPatch patch_;
    std::vector<std::uint8_t>& file_ = patch_.bytes;
};

// One way to damage the patch and the report it must cause. A row cuts the file, pokes a value or
// appends a byte; value and width have no effect in a row that only cuts.
struct Malformation {
    const char* name;
    std::size_t truncateTo;  // kWhole: keep the length
    // Since 0 stands for no change, a row cannot poke the very first byte; the magic is spoiled at
    // offset 2 instead.
    std::size_t pokeAt;      // 0: no change
    std::uint32_t value;
    int width;  // bytes poked: 1 or 4; -1 appends one byte
    // Where the reader must place the problem. For a cut field this is the start of the field, not
    // the point where the bytes run out: cut at 539, the frame count is reported at 537.
    std::size_t problemOffset;
    const char* says;
};

// The largest size_t can never be the length of a real cut. It has to be tested for before
// resizing, as a vector cannot be made that long.
constexpr std::size_t kWhole = SIZE_MAX;
constexpr std::size_t kNoPoke = 0;

// Uses one run per case, with a free slot at its start, inside it, at its end or nowhere. Lengths
// such as 17 put the index just past a block of sixteen, and slots such as 0, 128 and 255 try the
// ends and middle of the byte range.
TEST(ReadPatch, AFreeSlotIsFoundWhereverItLiesInARun) {
    struct Case {
        std::vector<int> free;  // palette slots holding 0
        int used;               // the slot of every other index
        int length;             // of the one run
        int at;                 // the index that points at a free slot; -1: none
    };
    // The third case has slot 100 free but no index pointing at it, and must give no warning: a
    // free slot matters only when a pixel uses it.
    const Case cases[] = {
        {{200}, 5, 3, 1},      {{100}, 99, 17, 16}, {{100}, 99, 17, -1}, {{1}, 2, 9, 8},
        {{0}, 3, 2, 0},        {{}, 255, 5, -1},    {{128}, 127, 8, 7},  {{129}, 128, 12, 11},
        {{64, 65}, 63, 24, 0}, {{7}, 200, 40, 33},
    };
    for (const Case& c : cases) {
        AnimInfo anim;
        // A slot counts as free when it holds 0, so the palette is filled with a nonzero colour
        // first and then only the listed slots are cleared.
        anim.palette.fill(0x1234);
        for (int slot : c.free) anim.palette[static_cast<std::size_t>(slot)] = 0;
        FrameInfo frame;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(c.length),
                                         static_cast<std::uint8_t>(c.used));
        if (c.at >= 0)
            pixels[static_cast<std::size_t>(c.at)] = static_cast<std::uint8_t>(c.free[0]);
        frame.runs = test::RunListOf({{PackRunHeader(0, 0, c.length), pixels}});
        const FrameInfo* frames[] = {&frame};
        const PatchContents contents = ReadPatch(WriteEntryOf(1, anim.palette, frames));
        ASSERT_TRUE(contents.valid()) << contents.problem->reason;
        // The offset of the first index in a file of one entry and one frame: file header 12,
        // entry header 13, palette 512, frame count 4, one frame offset 4, frame header 8 and run
        // header 4, together 557. An index at position 16 is thus told at 573.
        constexpr std::size_t kFirstIndex = 12 + 13 + 512 + 4 + 4 + 8 + 4;
        if (c.at < 0) {
            EXPECT_TRUE(contents.warnings.empty()) << c.length;
        } else {
            // Stops the test before warnings[0] is read if there is no warning.
            ASSERT_EQ(contents.warnings.size(), 1u) << c.length;
            EXPECT_EQ(contents.warnings[0].offset, kFirstIndex + static_cast<std::size_t>(c.at));
        }
    }
}

// The usual palette: its first `used` slots hold colours, the rest are free. The
// frame's runs, of lengths around the reader's blocks of sixteen, hold `used - 1`
// but where a test puts a free slot; the first one told is the first in the file.
TEST(ReadPatch, TheFirstFreeSlotOfAFrameIsFoundPastThePalettesLastColour) {
    constexpr int kUsed = 60;
    const std::vector<int> lengths = {3, 15, 16, 17, 25, 32, 33, 70, 1};
    struct Poke {
        std::size_t run;
        std::size_t at;
        int slot;
    };
    struct Case {
        std::vector<Poke> pokes;
        int toldRun;  // -1: no warning
        int toldAt;
    };
    std::vector<Case> cases = {{{}, -1, 0}};
    // Puts the free slot at the start, middle and end of each run in turn. In the run of length 1
    // the three positions coincide, which merely repeats a case.
    for (std::size_t run = 0; run < lengths.size(); ++run) {
        const auto length = static_cast<std::size_t>(lengths[run]);
        for (std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
            // A free slot in the last run that stays untold, then the first one.
            cases.push_back({{{lengths.size() - 1, 0, 255}, {run, at, kUsed}},
                             static_cast<int>(run),
                             static_cast<int>(at)});
        }
    }
    for (const Case& c : cases) {
        AnimInfo anim;
        anim.palette = {};
        for (std::size_t slot = 0; slot < kUsed; ++slot) anim.palette[slot] = 0x1234;
        FrameInfo frame;
        std::vector<std::vector<std::uint8_t>> runs;
        for (int length : lengths)
            runs.emplace_back(static_cast<std::size_t>(length), std::uint8_t{kUsed - 1});
        // The order of the pokes matters. When the run under test is the last one, both pokes hit
        // its index 0, and the later one must win so that slot 60 is told and not 255.
        for (const Poke& poke : c.pokes)
            runs[poke.run][poke.at] = static_cast<std::uint8_t>(poke.slot);
        std::vector<test::RunRecord> records;
        for (std::size_t run = 0; run < runs.size(); ++run)
            records.push_back(
                {PackRunHeader(0, static_cast<int>(run), static_cast<int>(runs[run].size())),
                 runs[run]});
        frame.runs = test::RunListOf(records);
        const FrameInfo* frames[] = {&frame};
        const PatchContents contents = ReadPatch(WriteEntryOf(1, anim.palette, frames));
        ASSERT_TRUE(contents.valid()) << contents.problem->reason;
        if (c.toldRun < 0) {
            EXPECT_TRUE(contents.warnings.empty());
            continue;
        }
        // Starts at 553, the header of the first run, and steps over each earlier run as 4 bytes
        // of header plus its indices. For run 1 at index 7: 553 + 4 + 3 = 560, then 4 + 7 more
        // gives 571.
        std::size_t offset = 12 + 13 + 512 + 4 + 4 + 8;
        for (int run = 0; run < c.toldRun; ++run)
            offset += 4 + static_cast<std::size_t>(lengths[static_cast<std::size_t>(run)]);
        offset += 4 + static_cast<std::size_t>(c.toldAt);
        // Exactly one warning is expected although most cases hold two free indices, since only
        // the first one in a frame is told.
        ASSERT_EQ(contents.warnings.size(), 1u) << c.toldRun << " " << c.toldAt;
        EXPECT_EQ(contents.warnings[0].offset, offset) << c.toldRun << " " << c.toldAt;
        EXPECT_NE(contents.warnings[0].reason.find("slot 60 at offset " + std::to_string(offset)),
                  std::string::npos)
            << contents.warnings[0].reason;
    }
}

// Runs of about the 64 bytes the reader looks at in one step, and longer: a free
// slot at either end of any of them is found, none past a run's end is taken
// for one, and the last runs, whose bytes reach the file's end, are looked at too.
TEST(ReadPatch, AFreeSlotIsFoundInRunsAroundTheReadersStep) {
    constexpr int kUsed = 40;
    const std::vector<int> lengths = {63, 64, 65, 1, 100, 128, 129, 48, 2};
    // The extra round, with told equal to the number of runs, plants no free slot and must give no
    // warning. It needs doing only once, so its second pass is skipped.
    for (std::size_t told = 0; told <= lengths.size(); ++told) {
        for (const bool last : {false, true}) {
            if (told == lengths.size() && last) continue;  // no free slot at all
            Palette palette{};
            for (std::size_t slot = 0; slot < kUsed; ++slot) palette[slot] = 0x1234;
            FrameInfo frame;
            std::vector<test::RunRecord> records;
            std::size_t offset = 12 + 13 + 512 + 4 + 4 + 8;
            std::size_t expected = 0;
            for (std::size_t run = 0; run < lengths.size(); ++run) {
                const auto length = static_cast<std::size_t>(lengths[run]);
                records.push_back({PackRunHeader(0, static_cast<int>(run), lengths[run]),
                                   std::vector<std::uint8_t>(length, std::uint8_t{kUsed - 1})});
                // Here offset still stands at this run's header, so the planted index lies 4 + at
                // further on. For the last index of run 1, of length 64, that is 620 + 4 + 63 =
                // 687, where 620 is 553 + 4 + 63 for the run before it.
                if (run == told) {
                    const std::size_t at = last ? length - 1 : 0;
                    records.back().pixels[at] = std::uint8_t{kUsed};
                    expected = offset + 4 + at;
                }
                offset += 4 + length;
            }
            frame.runs = test::RunListOf(records);
            const FrameInfo* frames[] = {&frame};
            const PatchContents contents = ReadPatch(WriteEntryOf(1, palette, frames));
            ASSERT_TRUE(contents.valid()) << contents.problem->reason;
            if (told == lengths.size()) {
                EXPECT_TRUE(contents.warnings.empty());
                continue;
            }
            ASSERT_EQ(contents.warnings.size(), 1u) << told << " " << last;
            EXPECT_EQ(contents.warnings[0].offset, expected) << told << " " << last;
        }
    }
}

// Damages a fresh copy of the patch for each row and checks three things: the offset, a phrase
// that tells this fault from others, and the word "expected", which each reason must contain.
TEST_F(MalformedPatch, EachFaultIsReportedAtItsOffset) {
    // Entry 1 starts at 12, its palette at 25, its frame count at 537 and its frames at 549 and
    // 568; entry 2 starts at 586. Frame offsets count from the frame count, so the first is 549 -
    // 537 = 12 and the second 31. With three frames claimed, the first would have to be 4 + 3 * 4
    // = 16. The second must be at least 24, which leaves frame 1 its 8 bytes of header and 4 of
    // terminator. Body length 561 runs from 25 to 586.
    const Malformation cases[] = {
        {"empty file", 0, kNoPoke, 0, 4, 0, "the file ends at offset 0"},
        {"cut in the magic", 2, kNoPoke, 0, 4, 0, "the magic"},
        {"bad magic", kWhole, 2, 'Q', 1, 2, "\"UOP\""},
        {"format byte 5", kWhole, 3, 5, 1, 3, "format byte 4"},
        {"cut in the entry count", 6, kNoPoke, 0, 4, 4, "entry count"},
        {"negative entry count", kWhole, 4, 0xFFFFFFFF, 4, 4, "0 or more"},
        {"cut in the reserved word", 10, kNoPoke, 0, 4, 8, "reserved"},
        {"reserved word set", kWhole, 8, 1, 4, 8, "reserved word of the file header to be 0"},
        {"cut after the file header", 12, kNoPoke, 0, 4, 12, "entry 1 of the 2"},
        {"one entry more than present", kWhole, 4, 3, 4, 1131, "entry 3 of the 3"},
        {"one entry fewer than present", kWhole, 4, 1, 4, 586, "found 545 bytes more"},
        {"a trailing byte", kWhole, kNoPoke, 0, -1, 1131, "end of the file"},
        {"entry type 5", kWhole, 12, 5, 1, 12, "entry type 6"},
        {"cut in the block number", 15, kNoPoke, 0, 4, 13, "block number"},
        {"cut in the body length", 19, kNoPoke, 0, 4, 17, "body length"},
        {"body length below 516", kWhole, 17, 515, 4, 17, "at least 516"},
        {"entry reserved word set", kWhole, 21, 9, 4, 21, "reserved word of entry 1"},
        {"body length one too long", kWhole, 17, 562, 4, 586, "leaves 1 byte more"},
        {"body length one too short", kWhole, 17, 560, 4, 582, "body of entry 1"},
        {"cut in the palette", 100, kNoPoke, 0, 4, 25, "palette of entry 1"},
        {"cut in the frame count", 539, kNoPoke, 0, 4, 537, "frame count"},
        {"negative frame count", kWhole, 537, 0xFFFFFFFE, 4, 537, "0 or more"},
        {"huge frame count", kWhole, 537, 0x7FFFFFFF, 4, 541, "frame offsets"},
        {"frame count one more", kWhole, 537, 3, 4, 541, "to be 16"},
        {"cut in the frame offsets", 547, kNoPoke, 0, 4, 541, "frame offsets"},
        {"first offset wrong", kWhole, 541, 9, 4, 541, "to be 12"},
        {"second offset outside", kWhole, 545, 99999, 4, 545, "between 24"},
        {"second offset negative", kWhole, 545, 0xFFFFFFF0, 4, 545, "between 24"},
        {"second offset short of the record", kWhole, 545, 30, 4, 564, "frame offset 2, 30"},
        {"second offset past the record", kWhole, 545, 32, 4, 545, "to be 31"},
        {"cut in center Y", 552, kNoPoke, 0, 4, 551, "center Y of entry 1 frame 1"},
        {"cut in the height", 556, kNoPoke, 0, 4, 555, "height"},
        {"cut in a run header", 559, kNoPoke, 0, 4, 557, "run header or the terminator"},
        {"cut in the indices", 562, kNoPoke, 0, 4, 557, "the file ends at offset 562"},
        {"run overrunning its record", kWhole, 557, PackRunHeader(-1, -1, 4095), 4, 557,
         "inside the record of entry 1 frame 1"},
        {"last run overrunning the body", kWhole, 576, PackRunHeader(0, -1, 100), 4, 576,
         "inside the body of entry 1"},
        {"run of length 0", kWhole, 557, PackRunHeader(-1, -1, 0), 4, 557, "length 0"},
        {"terminator replaced by a run", kWhole, 582, PackRunHeader(0, 0, 1), 4, 582,
         "inside the body of entry 1"},
        {"cut in a terminator", 584, kNoPoke, 0, 4, 582, "terminator"},
        {"cut in the second entry", 600, kNoPoke, 0, 4, 599, "palette of entry 2"},
        {"cut in the last terminator", 1129, kNoPoke, 0, 4, 1127, "the file ends at offset 1129"},
    };
    for (const Malformation& fault : cases) {
        std::vector<std::uint8_t> file = file_;
        if (fault.truncateTo != kWhole) file.resize(fault.truncateTo);
        if (fault.width == -1) file.push_back(0);
        if (fault.pokeAt != kNoPoke) {
            // A single byte is set directly, while a wider value goes in as four bytes from pokeAt
            // on. The bounds-checked access makes a wrong offset in the table throw.
            if (fault.width == 1)
                file.at(fault.pokeAt) = static_cast<std::uint8_t>(fault.value);
            else
                PutU32(file, fault.pokeAt, fault.value);
        }
        const PatchContents contents = ReadPatch(file);
        ASSERT_FALSE(contents.valid()) << fault.name;
        EXPECT_EQ(contents.problem->offset, fault.problemOffset)
            << fault.name << ": " << contents.problem->reason;
        EXPECT_NE(contents.problem->reason.find(fault.says), std::string::npos)
            << fault.name << ": " << contents.problem->reason;
        EXPECT_NE(contents.problem->reason.find("expected"), std::string::npos) << fault.name;
    }
}

// Tries each shorter length and, at each byte, three flips: the lowest bit, the highest bit and
// all eight. A cut file must fail, since its header still claims two entries. A flipped one may
// stay valid, for instance when a palette colour changes, so only the offset of a problem is
// checked there.
TEST_F(MalformedPatch, EveryShortenedOrFlippedFileIsReadWithinItsBytes) {
    for (std::size_t size = 0; size < file_.size(); ++size) {
        const std::vector<std::uint8_t> cut(file_.begin(), file_.begin() + size);
        const PatchContents contents = ReadPatch(cut);
        ASSERT_FALSE(contents.valid()) << size;
        // The offset may equal the size: a file cut at 12 is faulted at 12, where the first entry
        // should begin.
        EXPECT_LE(contents.problem->offset.value(), size);
    }
    for (std::size_t at = 0; at < file_.size(); ++at) {
        for (int flip : {0x01, 0x80, 0xFF}) {
            std::vector<std::uint8_t> file = file_;
            file[at] = static_cast<std::uint8_t>(file[at] ^ flip);
            const PatchContents contents = ReadPatch(file);
            if (!contents.valid()) {
                EXPECT_LE(contents.problem->offset.value(), file.size()) << at;
            }
        }
    }
}

// Hands out a file's bytes a few at a time, as a pipe may.
class Trickle : public ByteSource {
public:
    // Keeps only a view of the bytes, so they must outlive this source. A piece of 0 would make
    // each read return 0, just as at the end.
    Trickle(std::span<const std::uint8_t> bytes, std::size_t piece)
        : bytes_(bytes), piece_(piece) {}
    std::size_t Read(std::uint8_t* into, std::size_t count) override {
        // Takes the smallest of what is asked, one piece and what is left. As at_ never passes the
        // size, the subtraction cannot wrap, and once the bytes are used up the result is 0.
        const std::size_t n = std::min({count, piece_, bytes_.size() - at_});
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, into);
        at_ += n;
        return n;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t piece_;
    std::size_t at_ = 0;
};

// What a reading found, as one text: every entry, frame, run, warning and the problem.
std::string Told(const PatchContents& contents) {
    std::ostringstream text;
    text << contents.entryCount << " entries\n";
    for (const PatchEntry& entry : contents.entries) {
        text << "entry " << entry.offset << " " << entry.blockNumber << " " << entry.bodyLength
             << " " << UsedPaletteSlots(entry.palette) << "\n";
        for (const PatchFrame& frame : entry.frames) {
            text << " frame " << frame.offset << " " << frame.byteSize << " " << frame.centerX
                 << "," << frame.centerY << " " << frame.width << "x" << frame.height << " "
                 << frame.runCount << " " << OpaquePixelCount(frame) << ":";
            // The run carries its header, but its indices are fetched through the frame, so they
            // must still be readable after the reading has ended. Each index is widened to int to
            // print as a number and not as a character.
            for (const PatchRun& run : frame.runs) {
                text << " " << run.header;
                for (std::uint8_t index : frame.IndicesOf(run)) text << "." << int{index};
            }
            text << "\n";
        }
    }
    for (const base::Problem& warning : contents.warnings)
        text << "warning " << warning.offset.value_or(0) << " " << warning.reason << "\n";
    if (contents.problem)
        text << "problem " << contents.problem->offset.value_or(0) << " "
             << contents.problem->reason;
    return text.str();
}

// Reads each file whole and then through a stream, and compares the two as text, so that entries,
// warnings and problems must agree down to offset and wording.
TEST_F(MalformedPatch, AStreamInPiecesIsReadAsTheWholeBytes) {
    std::vector<std::vector<std::uint8_t>> files;
    for (std::size_t size = 0; size <= file_.size(); size += 7)
        files.emplace_back(file_.begin(), file_.begin() + static_cast<std::ptrdiff_t>(size));
    for (std::size_t at = 0; at < file_.size(); at += 3) {
        // The reference is good only until the vector grows again, so the flip is made before the
        // next file is added.
        std::vector<std::uint8_t>& file = files.emplace_back(file_);
        file[at] = static_cast<std::uint8_t>(file[at] ^ 0x80);
    }
    files.push_back(file_);
    files.back().at(562) = 200;  // a warning
    files.push_back(file_);
    files.back().push_back(0);  // a byte too many
    for (const std::vector<std::uint8_t>& file : files) {
        const std::string whole = Told(ReadPatch(file));
        // Pieces of 1 split each wider field, pieces of 5 shift the breaks across the 4-byte
        // words, and 4096 exceeds the longest file here, so only the amount asked for limits a
        // read.
        for (std::size_t piece : {1, 5, 4096}) {
            Trickle source(file, piece);
            ByteCursor stream(source, 16);  // a buffer smaller than a palette: it grows
            EXPECT_EQ(Told(ReadPatch(stream)), whole)
                << file.size() << " bytes in pieces of " << piece;
        }
    }
}

// The cut at 1129 falls inside the last terminator, which starts at 1127. Entry 1 must be there
// with both frames, and entry 2 must be kept with its block number although the problem arose
// within it.
TEST_F(MalformedPatch, WhatWasReadBeforeTheProblemIsKept) {
    file_.resize(1129);
    const PatchContents contents = ReadPatch(file_);
    ASSERT_EQ(contents.entries.size(), 2u);
    ASSERT_EQ(contents.entries[0].frames.size(), 2u);
    EXPECT_EQ(contents.entries[0].frames[1].runs.size(), 1u);
    EXPECT_EQ(contents.entries[1].blockNumber, -3);
}

TEST_F(MalformedPatch, AnIndexOfAFreeSlotIsOnlyAWarning) {
    file_.at(562) = 200;  // frame 1's middle pixel; entry 1 uses slots 0 to 2
    // Frame 2's run header stands at 576, so its first index is 4 bytes on, at 580. The warnings
    // are limited per frame and not per file: one for each of the two frames, in file order.
    file_.at(580) = 201;  // and frame 2's first
    const PatchContents contents = ReadPatch(file_);
    ASSERT_TRUE(contents.valid()) << contents.problem->reason;
    ASSERT_EQ(contents.warnings.size(), 2u);
    EXPECT_EQ(contents.warnings[0].offset, 562u);
    EXPECT_NE(contents.warnings[0].reason.find("slot 200"), std::string::npos);
    EXPECT_EQ(contents.warnings[1].offset, 580u);
}

}  // namespace
}  // namespace quenfrel
