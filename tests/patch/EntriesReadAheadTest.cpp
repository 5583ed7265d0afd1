/*
 * Compares patch readings that use several threads with a reading made without a thread count, on
 * a patch built in memory. Each reading drives a Transcript, which turns the visitor's calls into
 * lines of text; Told adds the outcome and Same finds where two texts part. The fixture builds the
 * patch once and keeps its parsed contents, whose offsets tell the tests which byte to damage.
 * Faults in the bytes come back in the outcome and so land in the text, while a failing source
 * makes ReadPatch throw, which leaves only the calls made before it to compare.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/ByteSink.h"
#include "model/ByteSources.h"
#include "model/RunHeader.h"
#include "patch/PatchReader.h"
#include "patch/PatchWriter.h"

namespace quenfrel {
namespace {

// Every call a reading makes, written down, so that two readings compare whole.
class Transcript : public PatchVisitor {
public:
    void FileHeader(std::int32_t entryCount) override { Line("file ", entryCount); }
    void EntryHead(std::size_t index, const PatchEntry& entry, std::int32_t frameCount) override {
        Line("entry ", index, " at ", entry.offset, " block ", entry.blockNumber, " length ",
             entry.bodyLength, " colours ", UsedPaletteSlots(entry.palette), " frames ",
             frameCount);
    }
    void Frame(std::size_t entry, std::size_t index, PatchFrame& frame) override {
        Line("frame ", entry, ".", index, " at ", frame.offset, " ", frame.byteSize, " bytes (",
             frame.centerX, ", ", frame.centerY, ") ", frame.width, "x", frame.height, " ",
             frame.runCount, " runs ", frame.opaquePixels, " pixels");
    }
    void EntryEnd(std::size_t index) override { Line("end of entry ", index); }
    // A warning without an offset is written as at 0, the same way Told writes a problem without
    // one.
    void Warning(const base::Problem& warning) override {
        Line("warning at ", warning.offset.value_or(0), ": ", warning.reason);
    }

    // The fold over the comma operator appends the parts from left to right, and the single
    // newline after them keeps one call to one line, which Same needs to quote the line that
    // differs.
    template <typename... Parts>
    void Line(const Parts&... parts) {
        ((text += ToText(parts)), ...);
        text += '\n';
    }
    std::string text;

private:
    static std::string ToText(const char* part) { return part; }
    static std::string ToText(const std::string& part) { return part; }
    // Takes the numbers only: a string literal fits the const char* overload equally well, and a
    // plain function wins over a template then.
    template <typename Number>
    static std::string ToText(Number part) {
        return std::to_string(part);
    }
};

// Fails every read of the byte at `failAt`.
class FailingSource : public MemorySource {
public:
    FailingSource(std::span<const std::uint8_t> bytes, std::size_t failAt)
        : MemorySource(bytes), size_(bytes.size()), failAt_(failAt) {}
    std::size_t Read(std::uint8_t* into, std::size_t count) override {
        // Read is given no offset, so the count of bytes handed out so far stands in for it. The
        // check comes before the read, so a failing call delivers nothing, not even the bytes
        // ahead of failAt.
        Check(read_, count);
        const std::size_t got = MemorySource::Read(into, count);
        read_ += got;
        return got;
    }
    // Carries its own offset and leaves read_ alone, so reads at an offset do not shift the place
    // where a sequential read is expected to fail.
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) override {
        Check(offset, count);
        return MemorySource::ReadAt(offset, into, count);
    }

private:
    // Throws when failAt lies in the part of the request that the file can fill. With 100 bytes
    // and failAt 99, a read of 64 at 40 is clipped to 60 and reaches byte 99, so it fails; a read
    // of 20 at 40 ends at 60 and passes.
    void Check(std::uint64_t offset, std::size_t count) const {
        if (offset <= failAt_ && failAt_ < offset + std::min<std::uint64_t>(count, size_ - offset))
            throw base::ProblemError(base::Problem(base::Problem::Step::kRead, {}, "lost sector"));
    }
    std::size_t size_;
    std::size_t failAt_;
    std::size_t read_ = 0;
};

// What a reading tells, the threads reading its entries ahead or not.
std::string Told(std::span<const std::uint8_t> bytes, unsigned threads) {
    MemorySource source(bytes);
    ByteCursor cursor(source);
    Transcript told;
    // 0 threads selects the overload without a thread count; it is not passed on as a number.
    const PatchOutcome outcome =
        threads == 0 ? ReadPatch(cursor, told) : ReadPatch(cursor, told, threads);
    if (outcome.problem) {
        told.Line("problem at ", outcome.problem->offset.value_or(0), ": ",
                  outcome.problem->reason);
    }
    told.Line("read ", outcome.bytesRead, " of ", outcome.entryCount, " entries");
    return told.text;
}

// Two transcripts alike, or the first line where they part.
testing::AssertionResult Same(const std::string& told, const std::string& alone) {
    if (told == alone) return testing::AssertionSuccess();
    // Stops at the end of the shorter text too, so a transcript that merely breaks off early parts
    // from the other at its end.
    std::size_t line = 0;
    while (line < told.size() && line < alone.size() && told[line] == alone[line]) ++line;
    line = alone.rfind('\n', line) == std::string::npos ? 0 : alone.rfind('\n', line) + 1;
    return testing::AssertionFailure()
           << "told \"" << told.substr(line, told.find('\n', line) - line) << "\" where one "
           << "thread tells \"" << alone.substr(line, alone.find('\n', line) - line) << "\"";
}

// An entry's frames: `frames` records of `runs` runs each, of lengths 1 to 150,
// whose indices point at the first 60 palette slots; the others are free, and
// the frames in `freeIn` use slot 60 once, in their third run.
struct EntryShape {
    int frames;
    int runs;
    // Frame numbers counted from 0 within the entry. A frame listed here needs at least three
    // runs, or slot 60 is not used at all.
    std::vector<int> freeIn;
};

std::vector<std::uint8_t> PatchOf(const std::vector<EntryShape>& shapes) {
    base::MemorySink sink;
    PatchWriter writer(sink, static_cast<std::int32_t>(shapes.size()));
    Palette palette{};
    for (std::size_t slot = 0; slot < 60; ++slot) palette[slot] = 0x1234;
    // A fixed seed makes the run lengths, and with them every offset in the patch, the same each
    // time.
    std::uint32_t seed = 1;
    for (std::size_t entry = 0; entry < shapes.size(); ++entry) {
        const EntryShape& shape = shapes[entry];
        FrameRecords records;
        for (int frame = 0; frame < shape.frames; ++frame) {
            // Four little-endian 16-bit values: 3, -3, 40 and 20. They take 8 bytes, which is why
            // the fault table finds a frame's first run header at its offset plus 8.
            std::vector<std::uint8_t> record = {3, 0, 0xFD, 0xFF, 40, 0, 20, 0};
            for (int run = 0; run < shape.runs; ++run) {
                seed = seed * 1103515245 + 12345;
                const int length = 1 + static_cast<int>(seed >> 16 & 0x7FFF) % 150;
                const std::uint32_t header = PackRunHeader(run % 7 - 3, run, length);
                for (int shift = 0; shift < 32; shift += 8)
                    record.push_back(static_cast<std::uint8_t>(header >> shift));
                for (int i = 0; i < length; ++i)
                    record.push_back(static_cast<std::uint8_t>((i * 7 + run) % 60));
                // The other indices are taken modulo 60 and stay within 0 to 59. A run has at
                // least one index, so the byte replaced is an index and not part of the header.
                if (run == 2 && std::count(shape.freeIn.begin(), shape.freeIn.end(), frame) > 0)
                    record.back() = 60;
            }
            for (const int byte : {0xFF, 0x7F, 0xFF, 0x7F})
                record.push_back(static_cast<std::uint8_t>(byte));
            records.Add(std::move(record));
        }
        writer.WriteEntry(static_cast<std::int32_t>(entry) - 5, palette, records);
    }
    return sink.data();
}

class EntriesReadAhead : public testing::Test {
protected:
    // Runs once for the whole suite, and the tests share the result, so a test that changes bytes
    // has to work on a copy of patch_.
    static void SetUpTestSuite() {
        std::vector<EntryShape> shapes;
        for (int entry = 0; entry < 40; ++entry) shapes.push_back({8, 40, {}});
        shapes[3].freeIn = {0, 5};
        shapes[17].freeIn = {7};
        shapes[20] = {12, 1400, {4}};  // larger than a thread holds: read by the reader
        // Without runs a record is 12 bytes, 8 in front and 4 of terminator, so this entry is
        // large by its number of frames rather than by its pixels.
        shapes[30] = {5000, 0, {}};    // more frames than a thread holds
        shapes.push_back({0, 0, {}});
        patch_ = PatchOf(shapes);
        contents_ = ReadPatch(patch_);
    }
    static std::size_t EntryAt(std::size_t entry) { return contents_.entries[entry].offset; }
    static std::size_t FrameAt(std::size_t entry, std::size_t frame) {
        return contents_.entries[entry].frames[frame].offset;
    }

    static inline std::vector<std::uint8_t> patch_;
    static inline PatchContents contents_;
};

TEST_F(EntriesReadAhead, TellTheSameAsOneThreadInTheSameOrder) {
    ASSERT_GT(patch_.size(), 2 * kThreadsFrom);
    ASSERT_TRUE(contents_.valid()) << contents_.problem->reason;
    // One warning for each frame that uses the free slot: two in entry 3, one in entry 17 and one
    // in entry 20.
    ASSERT_EQ(contents_.warnings.size(), 4u);
    const std::string alone = Told(patch_, 0);
    for (unsigned threads : {2u, 8u}) EXPECT_TRUE(Same(Told(patch_, threads), alone)) << threads;
}

// Each fault is told where one thread tells it, with what was read before it,
// wherever it lies: in an entry header the walk reads, in a body a thread
// reads, in the entries the reader reads itself, or after the last entry.
TEST_F(EntriesReadAhead, TellEachFaultAsOneThreadDoes) {
    struct Fault {
        const char* name;
        // An offset from the start of the file. It and the value are ignored when cutTo is set.
        std::size_t at;
        std::uint8_t value;
        std::size_t cutTo = SIZE_MAX;  // the file's length, when it is cut
    };
    // The patch has 41 entries, so counts of 42 and 40 are one off either way. A body starts 13
    // bytes into its entry, and the frame count follows 512 bytes later, at 525. Run lengths stay
    // at or below 150 and fit the header's low byte, so zeroing that byte gives length 0. Frame
    // 4000 of entry 30 has no runs, so its byte 8 is already the first of the terminator.
    const Fault faults[] = {
        {"entry count one more", 4, 42},
        {"entry count one less", 4, 40},
        {"entry type", EntryAt(5), 7},
        {"body length one more", EntryAt(9) + 5,
         static_cast<std::uint8_t>(patch_[EntryAt(9) + 5] + 1)},
        {"body length past the end", EntryAt(9) + 8, 0x7F},
        {"reserved word", EntryAt(12) + 9, 1},
        {"frame count", EntryAt(14) + 13 + 512,
         static_cast<std::uint8_t>(patch_[EntryAt(14) + 525] + 1)},
        {"frame offset", EntryAt(16) + 13 + 516 + 12, 0},
        {"run of length 0", FrameAt(18, 2) + 8, 0},
        {"terminator", FrameAt(19, 7) + contents_.entries[19].frames[7].byteSize - 1, 0},
        {"in the large entry", FrameAt(20, 6) + 8, 0},
        {"in the entry of many frames", FrameAt(30, 4000) + 8, 0x40},
        {"cut inside an entry", 0, 0, FrameAt(33, 3) + 17},
        {"cut before an entry", 0, 0, EntryAt(34)},
        {"cut in an entry header", 0, 0, EntryAt(35) + 6},
    };
    for (const Fault& fault : faults) {
        std::vector<std::uint8_t> bytes = patch_;
        if (fault.cutTo != SIZE_MAX) {
            bytes.resize(fault.cutTo);
        } else {
            bytes[fault.at] = fault.value;
        }
        const std::string alone = Told(bytes, 0);
        // Without this, a change that the reader accepts would leave two equal transcripts and the
        // case would pass without testing a fault.
        ASSERT_NE(alone.find("problem at"), std::string::npos) << fault.name;
        EXPECT_TRUE(Same(Told(bytes, 4), alone)) << fault.name;
    }
    std::vector<std::uint8_t> longer = patch_;
    longer.push_back(6);
    EXPECT_TRUE(Same(Told(longer, 4), Told(longer, 0)));
}

TEST_F(EntriesReadAhead, AFailedReadPassesOnAfterWhatWasReadBeforeIt) {
    const std::string whole = Told(patch_, 0);
    // One byte inside an entry's body, one inside an entry's header, and the last byte of the
    // file.
    for (const std::size_t failAt : {EntryAt(10) + 600, EntryAt(25) + 5, patch_.size() - 1}) {
        FailingSource source(patch_, failAt);
        ByteCursor cursor(source);
        // Declared outside the expected throw, so the lines written before the failure are still
        // there to compare.
        Transcript told;
        EXPECT_THROW(ReadPatch(cursor, told, 4), base::ProblemError) << failAt;
        // The reading stops part way, so its text is held against the same length from the start
        // of the whole one: nothing may be told out of order or differently before the failure.
        EXPECT_TRUE(Same(told.text, whole.substr(0, told.text.size()))) << failAt;
    }
}

}  // namespace
}  // namespace quenfrel
