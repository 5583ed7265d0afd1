/*
 * Checks the byte layout of a written patch and that different ways of making it agree. The tests
 * build a small project from pictures, write it to memory and read fields back by position: a
 * 12-byte header, then for an entry a 13-byte head, 512 bytes of palette, the frame count, the
 * offsets and the records. Writing also changes the project, because frames of one animation share
 * its palette and take slots in the order they are encoded. Later tests take the steps apart:
 * entries streamed record by record, and frames encoded as runs, colours and indices.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "model/FrameEncoder.h"
#include "model/FrameIndexMap.h"
#include "model/PaletteIndex.h"
#include "model/RunHeader.h"
#include "patch/PatchWriter.h"
#include "tests/support/TestPatches.h"
#include "tests/support/TestPixels.h"
#include "tests/support/TestProject.h"

namespace quenfrel {
namespace {

using namespace test;

// Takes the project by non-const reference because writing rebuilds its palettes; a test can
// inspect them afterwards or write the same project again.
std::vector<std::uint8_t> Write(Project& project) {
    base::MemorySink sink;
    PictureEncoding encoding;
    WritePatch(sink, project.View(), encoding);
    return sink.data();
}

// Little-endian. The top byte is made unsigned before its shift, since 0x80 or more moved up 24
// bits would not fit an int. Reading with at() turns a file that is too short into an exception
// instead of an overread.
std::int32_t I32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int32_t>(b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 |
                                     static_cast<std::uint32_t>(b.at(at + 3)) << 24);
}
// The cast back to 16 bits restores the sign: the bytes D4 FE give 0xFED4, which is -300.
std::int16_t I16At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int16_t>(b.at(at) | b.at(at + 1) << 8);
}

TEST(WritePatch, AnEmptyProjectIsTheTwelveByteHeader) {
    Project project;
    EXPECT_EQ(Write(project),
              (std::vector<std::uint8_t>{0x55, 0x4F, 0x50, 4, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(WritePatch, OneRunOfThreePixelsLaysOutEveryField) {
    Picture picture(5, {W, R, G, R, W});
    Project project;
    project.AppendAnimation(7);
    project.AppendFrame(0, FrameOf(picture));  // center (2, 0)
    const std::vector<std::uint8_t> file = Write(project);

    // 12 for the header, 13 for the entry head and 539 for the body. The body is 512 + 4 + 4 for
    // palette, count and one offset, then a record of 19: 8 for centre and size, 4 for the run
    // header, 3 indices and a 4-byte terminator.
    ASSERT_EQ(file.size(), 564u);
    EXPECT_EQ(I32At(file, 4), 1);  // entry count
    EXPECT_EQ(file[12], 6);        // entry type
    EXPECT_EQ(I32At(file, 13), 7);
    EXPECT_EQ(I32At(file, 17), 539);  // body length
    EXPECT_EQ(I32At(file, 21), 0);
    const std::size_t body = 25;
    EXPECT_EQ(I16At(file, body + 0), 0x7C00);  // red first
    EXPECT_EQ(I16At(file, body + 2), 0x03E0);
    EXPECT_EQ(I16At(file, body + 4), 0);  // free slots written as 0
    EXPECT_EQ(I32At(file, body + 512), 1);
    // The count takes 4 bytes and the single offset 4 more, so the record starts 8 bytes after
    // body + 512, which is body + 520.
    EXPECT_EQ(I32At(file, body + 516), 8);  // offset, from the frame count field
    const std::size_t record = body + 520;
    EXPECT_EQ(I16At(file, record + 0), 2);
    EXPECT_EQ(I16At(file, record + 2), 0);
    EXPECT_EQ(I16At(file, record + 4), 5);
    EXPECT_EQ(I16At(file, record + 6), 1);
    // White is not drawn, so the run covers pixels 1 to 3. It starts at x = 1 with the centre at x
    // = 2, which gives the offset 1 - 2 = -1.
    EXPECT_EQ(static_cast<std::uint32_t>(I32At(file, record + 8)), PackRunHeader(-1, -1, 3));
    // Red took slot 0 and green slot 1, so red, green, red becomes 0, 1, 0. The last four bytes
    // are the terminator.
    EXPECT_EQ(std::vector(file.begin() + record + 12, file.end()),
              (std::vector<std::uint8_t>{0, 1, 0, 0xFF, 0x7F, 0xFF, 0x7F}));
}

TEST(WritePatch, EntriesFollowEachOtherWithOffsetsStartingAfresh) {
    Picture blank(2, 2, W);
    Picture dot(1, {B});
    Picture bar(3, {R, R, R});
    Project project;
    project.AppendAnimation(-5);
    project.AppendFrame(0, FrameOf(blank));  // 12 bytes
    project.AppendFrame(0, FrameOf(dot));    // 12 + 4 + 1
    project.AppendAnimation(99);             // no frames: left out
    project.AppendAnimation(2);
    FrameInfo negative = FrameOf(bar);
    negative.centerX = -300;
    negative.centerY = -2;
    // The index counts the project's animations, including the one without frames, so 2 is the
    // animation numbered 2 although it becomes the second entry of the file.
    project.AppendFrame(2, std::move(negative));
    const std::vector<std::uint8_t> file = Write(project);

    EXPECT_EQ(I32At(file, 4), 2);
    EXPECT_EQ(I32At(file, 13), -5);
    const std::int32_t firstBody = I32At(file, 17);
    // Palette and count take 516 bytes, two offsets 8, and the records 12 and 17. The all-white
    // frame has no runs and keeps just its centre, size and terminator.
    EXPECT_EQ(firstBody, 516 + 8 + 12 + 17);
    EXPECT_EQ(I32At(file, 25 + 516), 12);       // offset[0] = 4 + 4n
    EXPECT_EQ(I32At(file, 25 + 520), 12 + 12);  // the empty frame takes 12 bytes
    // The second entry starts right after the first: 12 + 13 + 553 = 578. Nothing pads the gap, so
    // a wrong body length would make each read below land on other bytes.
    const std::size_t second = 12 + 13 + static_cast<std::size_t>(firstBody);
    EXPECT_EQ(file.at(second), 6);
    EXPECT_EQ(I32At(file, second + 1), 2);
    EXPECT_EQ(I32At(file, second + 13 + 516), 8);
    const std::size_t record = second + 13 + 520;
    EXPECT_EQ(I16At(file, record), -300);
    EXPECT_EQ(I16At(file, record + 2), -2);
    // The file must end where the second entry's own body length says, with no trailing bytes.
    EXPECT_EQ(file.size(), second + 13 + static_cast<std::size_t>(I32At(file, second + 5)));
}

TEST(WritePatch, AnUnchangedProjectWritesIdenticalBytesAndPalettesAreRebuilt) {
    Picture first(2, {R, G});
    Picture second(2, {B, R});
    Project project;
    project.AppendAnimation(1);
    project.AppendFrame(0, FrameOf(first));
    project.AppendFrame(0, FrameOf(second));
    const auto once = Write(project);
    project.Animation(0).palette.fill(0x1111);  // leftovers must not leak into the file
    EXPECT_EQ(Write(project), once);
    // Red and green took slots 0 and 1 from the first frame. The second frame adds blue in slot 2
    // and finds red already there, so slot 3 stays free and must be 0 again, not 0x1111.
    EXPECT_EQ(project.Animation(0).palette[2], 0x001F);
    EXPECT_EQ(project.Animation(0).palette[3], 0);
}

TEST(WritePatch, AFrameThatCantBeEncodedIsWrittenEmpty) {
    Picture picture(2, {R, R});
    Project project;
    project.AppendAnimation(1);
    project.AppendFrame(0, FrameOf(picture));
    // Encodes the frame once while its bitmap is still there, so the next write must produce an
    // empty record and not the runs of this one.
    Write(project);
    project.Frame(0, 0).hBitmap = nullptr;
    base::MemorySink sink;
    PictureEncoding encoding;
    WritePatch(sink, project.View(), encoding);
    EXPECT_EQ(encoding.reporter.messages.size(), 1u);
    // The frame stays in the count and the offsets, with a 12-byte record that has no runs.
    // Dropping it would shift the numbers of the frames after it.
    EXPECT_EQ(sink.data().size(), 12u + 13 + 516 + 4 + 12);
}

// Accepts `budget` bytes, then fails like a full disk.
class FailingSink : public base::ByteSink {
public:
    explicit FailingSink(std::size_t budget) : budget_(budget) {}
    void Write(const void* buffer, std::size_t count) override {
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        // Can't wrap below zero: what is taken is never more than what is left, so written stays
        // within the budget.
        const std::size_t taken = std::min(count, budget_ - written.size());
        written.insert(written.end(), bytes, bytes + taken);
        // The part that fitted is already stored when this throws, as with a disk that takes half
        // a block. A write that fits exactly does not throw.
        if (taken < count)
            throw base::WriteError(base::WriteError::Cause::DiskFull, "/x.uop", "disk full");
    }
    std::vector<std::uint8_t> written;

private:
    std::size_t budget_;
};

TEST(WritePatch, AFailedWriteStopsAtOnceAndKeepsWhatWasWritten) {
    Picture picture(3, {R, G, B});
    Project project;
    project.AppendAnimation(1);
    project.AppendFrame(0, FrameOf(picture));
    project.AppendAnimation(2);
    project.AppendFrame(1, FrameOf(picture));
    const std::vector<std::uint8_t> whole = Write(project);
    // The budgets end before the header, inside it, right after it, inside the second entry (the
    // first ends at 564) and one byte short of the whole file.
    for (std::size_t budget :
         {std::size_t{0}, std::size_t{5}, std::size_t{12}, std::size_t{600}, whole.size() - 1}) {
        FailingSink sink(budget);
        PictureEncoding encoding;
        EXPECT_THROW(WritePatch(sink, project.View(), encoding), base::WriteError);
        // Comparing with the start of the whole file shows both that nothing is written after the
        // failure and that the bytes go out front to back.
        EXPECT_EQ(sink.written, std::vector(whole.begin(), whole.begin() + budget));
    }
}

// An entry whose records come first and whose head is written back into the
// room left for it is the entry written front to back.
TEST(PatchWriter, AStreamedEntryIsTheEntryWrittenWhole) {
    Picture first(3, {R, G, B});
    Picture second(4, 2, W);
    second.at(1, 1) = B;
    Project project;
    project.AppendAnimation(5);
    project.AppendFrame(0, FrameOf(first));
    project.AppendFrame(0, FrameOf(second));
    project.AppendAnimation(-9);
    project.AppendFrame(1, FrameOf(second));
    const std::vector<std::uint8_t> whole = Write(project);

    base::MemorySink sink;
    PictureEncoding encoding;
    // The number of entries is told at the start, before any of them is written.
    PatchWriter writer(sink, 2);
    for (const AnimationView& animation : project.View()) {
        writer.BeginEntry(animation.frames.size());
        // Has to come before the animation's first frame. Slots left from the earlier write would
        // otherwise decide the indices, and the bytes could differ from the whole file.
        animation.anim->palette.fill(0);
        for (FrameInfo* frame : animation.frames) {
            encoding.EncodeFrame(*frame, animation.anim->palette);
            writer.WriteRecord(SerializeFrameRecord(*frame));
        }
        // The palette is complete only after the last frame is encoded, which is why the head is
        // filled in after the records.
        writer.FinishEntry(animation.anim->blockNumber, animation.anim->palette);
    }
    EXPECT_EQ(sink.data(), whole);

    // Records beyond the frames told, an entry finished short of them, and a
    // sink that can't write back are refused.
    const std::vector<std::uint8_t> record = SerializeFrameRecord(*project.View()[1].frames[0]);
    base::MemorySink other;
    PatchWriter misused(other, 1);
    misused.BeginEntry(1);
    misused.WriteRecord(record);
    EXPECT_THROW(misused.WriteRecord(record), std::logic_error);
    // A fresh writer, told two frames and given one, so that finishing is what fails.
    PatchWriter shortOne(other, 1);
    shortOne.BeginEntry(2);
    shortOne.WriteRecord(record);
    EXPECT_THROW(shortOne.FinishEntry(1, Palette{}), std::logic_error);
    // The budget exceeds the 12 + 13 + 520 bytes of header and entry head, so a full sink can't be
    // the cause. The refusal comes when the entry begins, before any record is made.
    FailingSink pipe(1000);  // writes, but can't write back
    PatchWriter toPipe(pipe, 1);
    EXPECT_THROW(toPipe.BeginEntry(1), std::logic_error);
}

// A frame's record made with its indices filled on the way is the record of
// its runs filled in place, and that of the frame encoded in one pass: for a
// palette's first frame, for colours already in other slots, for a palette
// that fills up, and for more colours than a palette holds; with the same
// count of pixels that found the palette full.
TEST(SerializeFrameRecord, FillingTheIndicesOnTheWayGivesTheRecordOfTheRunsFilledInPlace) {
    struct Case {
        const char* name;
        int colours;           // in the frame, one a pixel in turn
        int alreadyInPalette;  // other colours before it
    };
    for (const Case c : {Case{"first frame", 40, 0}, Case{"other slots", 40, 30},
                         Case{"palette fills up", 40, 230}, Case{"many colours", 300, 20}}) {
        SCOPED_TRACE(c.name);
        Picture picture(25, 20);
        for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
            // 7 shares no factor with 40 or 300, so the first 40 or 300 pixels go through each
            // colour once, in mixed order.
            const auto colour = static_cast<std::uint32_t>(i * 7 % c.colours);
            // Red takes the low five bits of the number and green the next five, each in the top
            // bits of its channel, so different numbers keep different RGB555 codes. The fixed
            // blue keeps them clear of the transparent bands.
            picture.pixels[i] = 0x400000 | (colour % 32) << 3 | (colour / 32 % 32) << 11;
        }
        picture.pixels[3] = W;  // runs of several lengths
        picture.pixels[60] = W;
        Palette palette{};
        for (int i = 0; i < c.alreadyInPalette; ++i)
            palette[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(0x7000 + i);
        // Copied before the index adds this frame's colours to the palette, so both ways of
        // encoding start from the same slots.
        Palette inOnePass = palette;
        PaletteIndex index(palette);
        FrameInfo frame = FrameOf(picture);
        ListReporter reporter;
        PictureReader reader(picture);
        FrameColours colours;
        EncodeFrameRuns(frame, reader, reporter, colours);
        const FrameSlots slots = AddFrameColours(colours, index);

        FrameIndexMap indices(colours, slots);
        // Must run before FillFrameIndices puts the indices into the frame; afterwards the map
        // would no longer be what supplies them.
        const std::vector<std::uint8_t> onTheWay = SerializeFrameRecord(frame, &indices);
        const std::size_t lost = FillFrameIndices(frame, colours, slots);
        EXPECT_EQ(onTheWay, SerializeFrameRecord(frame));
        EXPECT_EQ(indices.LostPixels(), lost);
        FrameInfo alone = FrameOf(picture);
        PictureReader again(picture);
        ListReporter aloneReporter;
        EncodeFramePixels(alone, inOnePass, again, aloneReporter);
        EXPECT_EQ(onTheWay, SerializeFrameRecord(alone));
        EXPECT_EQ(inOnePass, palette);
        EXPECT_EQ(aloneReporter.paletteFull,
                  lost > 0 ? std::vector<std::size_t>{lost} : std::vector<std::size_t>{});
        // The sums are 40, 70, 270 and 320 against 256 slots, so the last two cases lose pixels
        // and the first two don't.
        EXPECT_EQ(lost > 0, c.alreadyInPalette + c.colours > 256);
    }
}

// Slots that are not those of the frame's colours are refused, not written.
TEST(SerializeFrameRecord, SlotsThatDoNotMatchTheColoursAreRefused) {
    Picture picture(3, {R, G, B});
    FrameInfo frame = FrameOf(picture);
    ListReporter reporter;
    PictureReader reader(picture);
    FrameColours colours;
    EncodeFrameRuns(frame, reader, reporter, colours);
    FrameSlots tooMany;
    // A palette has 256 slots, so 257 can't belong to one and the constructor refuses them.
    tooMany.slots.assign(257, 0);
    EXPECT_THROW(FrameIndexMap(colours, tooMany), std::logic_error);
    FrameColours wide = colours;
    wide.pixels.assign(2, 0);  // one pixel short of the runs
    FrameSlots slots;
    slots.slots.assign(3, 1);
    FrameIndexMap indices(wide, slots);
    // Three slots suit the three colours, so the map itself can be made. The mismatch shows when
    // the run of three pixels asks for a third and just two are held.
    EXPECT_THROW(SerializeFrameRecord(frame, &indices), std::logic_error);
}

}  // namespace
}  // namespace quenfrel
