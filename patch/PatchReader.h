// Reads a ".uop" patch file back and checks everything its format fixes: the
// file and entry headers, each body length, the frame counts and offsets against
// the records, the runs and the terminators, and that nothing follows the last
// entry. Reading stops at the first problem, a base::Problem of step kDecode with
// its byte offset and, as its reason, what was expected there and what was found.
// Whatever the bytes hold, nothing is read out of bounds and no count is believed
// before the bytes it claims are there.
//
// The reader goes through the file once, front to back, and tells a visitor what
// it finds as it finds it, so that a stream is read with memory for one frame at
// a time; ReadPatch(bytes) collects everything into a PatchContents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Problem.h"
#include "model/ByteCursor.h"
#include "model/Records.h"

namespace quenfrel {

struct PatchRun {
    std::uint32_t header = 0;
    int xOffset = 0;  // of the run's first pixel, from the frame's center
    int yOffset = 0;
    std::uint32_t first = 0;   // where its palette indices begin in the frame's `indices`
    std::uint32_t length = 0;  // its number of pixels
};

struct PatchFrame {
    std::size_t offset = 0;    // of the frame's record in the file
    std::size_t byteSize = 0;  // of the record: 12 + the runs' headers and indices;
                               // 0 for a record that a problem cut short
    std::int16_t centerX = 0;
    std::int16_t centerY = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::size_t runCount = 0;
    std::size_t opaquePixels = 0;  // one per index byte of its runs
    // The runs and their indices, when the reader was asked for them.
    std::vector<PatchRun> runs;
    // The palette indices of all runs, in run order, each run's left to right.
    // One array a frame, not one a run, keeps a file of many short runs small.
    std::vector<std::uint8_t> indices;

    std::span<const std::uint8_t> IndicesOf(const PatchRun& run) const {
        return std::span(indices).subspan(run.first, run.length);
    }
    // Appends a run of the given indices.
    void AddRun(std::uint32_t header, int xOffset, int yOffset,
                std::span<const std::uint8_t> runIndices) {
        runs.push_back({header, xOffset, yOffset, static_cast<std::uint32_t>(indices.size()),
                        static_cast<std::uint32_t>(runIndices.size())});
        indices.insert(indices.end(), runIndices.begin(), runIndices.end());
        ++runCount;
        opaquePixels += runIndices.size();
    }
};

struct PatchEntry {
    std::size_t offset = 0;  // of the entry header in the file
    std::int32_t blockNumber = 0;
    std::int32_t bodyLength = 0;
    Palette palette{};
    std::vector<PatchFrame> frames;
};

struct PatchContents {
    std::int32_t entryCount = 0;  // as the file header announces it
    // What was read before the first problem; the last entry, and its last
    // frame, may be incomplete when there is one.
    std::vector<PatchEntry> entries;
    std::optional<base::Problem> problem;
    // Allowed by the format but never written by this program: a run index that
    // points at a free palette slot. At most one per frame, its first; told as
    // problems of step kDecode, with their offsets.
    std::vector<base::Problem> warnings;

    bool valid() const { return !problem.has_value(); }
};

// What a reading tells, in file order. A problem ends the reading; what was read
// of the entry or frame it cut short is told first.
class PatchVisitor {
public:
    virtual ~PatchVisitor() = default;
    // Whether frames come with their runs and indices, or with their counts alone.
    virtual bool WantsRuns() const { return false; }
    // The file header, or as much of it as was read.
    virtual void FileHeader(std::int32_t entryCount) { (void)entryCount; }
    // An entry's header, palette, frame count and frame offsets, or as much of
    // them as was read (the count is 0 when it wasn't); `entry.frames` is empty.
    virtual void EntryHead(std::size_t index, const PatchEntry& entry, std::int32_t frameCount) {
        (void)index, (void)entry, (void)frameCount;
    }
    // A frame's record, with byteSize 0 when a problem cut it short. The visitor
    // may take the frame's vectors.
    virtual void Frame(std::size_t entry, std::size_t index, PatchFrame& frame) {
        (void)entry, (void)index, (void)frame;
    }
    // The entry's body was read and checked to its end.
    virtual void EntryEnd(std::size_t index) { (void)index; }
    virtual void Warning(const base::Problem& warning) { (void)warning; }
};

struct PatchOutcome {
    std::int32_t entryCount = 0;
    std::optional<base::Problem> problem;
    std::size_t bytesRead = 0;  // up to the end of a valid file, or to the problem
    bool valid() const { return !problem.has_value(); }
};

// Memory ran out while reading (the visitor's included); what() names what was
// being read, "not enough memory for entry 3 frame 7 (at offset 5120)".
class PatchTooLarge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws PatchTooLarge, and whatever the cursor's source or the visitor throws.
PatchOutcome ReadPatch(ByteCursor& file, PatchVisitor& visitor);
// The same, told the same in the same order on the calling thread, with the
// entries read ahead on `threads` threads when that pays: the visitor wants no
// runs, and the cursor stands at the start of a source that ReadsAt() and holds
// at least kThreadsFrom bytes. A few entries a thread are held at a time.
inline constexpr std::uint64_t kThreadsFrom = std::uint64_t{1} << 20;
PatchOutcome ReadPatch(ByteCursor& file, PatchVisitor& visitor, unsigned threads);
// Everything read, with the runs and indices of every frame.
PatchContents ReadPatch(ByteCursor& file);
PatchContents ReadPatch(std::span<const std::uint8_t> file);

// The number of opaque pixels of a frame: one per index byte of its runs.
std::size_t OpaquePixelCount(const PatchFrame& frame);

// The number of palette slots in use (not 0).
std::size_t UsedPaletteSlots(const Palette& palette);

}  // namespace quenfrel
