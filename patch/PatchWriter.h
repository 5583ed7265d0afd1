// Writes ".uop" patch files, strictly front to back: the file header, then one
// entry per animation in project order, each entry's head (sizes, palette,
// offsets) before its frame records. Every size is known before the first byte
// of an entry is written, except when an entry's records are streamed into a
// sink that can write back (BeginEntry).
//
// WritePatch writes a whole project, encoding each animation's frames on the
// way. PatchWriter is the same writer for frames encoded elsewhere, such as on
// other threads: it takes each animation's encoded frames in project order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/ByteSink.h"
#include "model/FrameIndexMap.h"
#include "model/Project.h"

namespace quenfrel {

// How the writer has a frame encoded (it rebuilds the frame's run list and adds
// its colours to the palette).
class FrameEncoding {
public:
    virtual ~FrameEncoding() = default;
    virtual void EncodeFrame(FrameInfo& frame, Palette& palette) = 0;
};

// For each animation: clears its palette, encodes its frames in order, and only
// then writes its entry. Animations without frames are left out of the file.
void WritePatch(base::ByteSink& out, const ProjectView& project, FrameEncoding& encoding);

// One animation's frames as encoded: the sizes of their records, for the
// entry's head, and then the records themselves.
class EncodedFrames {
public:
    virtual ~EncodedFrames() = default;
    // Each frame's record size (EncodedFrameSize), in frame order.
    virtual std::span<const std::int32_t> RecordSizes() const = 0;
    // Writes the records in frame order, back to back, each of its size told.
    virtual void WriteRecords(base::ByteSink& out) = 0;
};

// Frame records kept in memory.
class FrameRecords : public EncodedFrames {
public:
    // The records of frames whose run lists are built.
    static FrameRecords Of(std::span<const FrameInfo* const> frames);

    void Add(std::vector<std::uint8_t> record);
    std::span<const std::int32_t> RecordSizes() const override { return sizes_; }
    void WriteRecords(base::ByteSink& out) override;
    std::size_t Count() const { return records_.size(); }

private:
    std::vector<std::vector<std::uint8_t>> records_;
    std::vector<std::int32_t> sizes_;
};

// A frame's record in the patch: its center, size, runs and terminator. With
// `indices`, each run's bytes are the slots it gives the run's pixels, the
// indices filled in on the way (the frame's own runs are left as they are).
std::vector<std::uint8_t> SerializeFrameRecord(const FrameInfo& frame,
                                               FrameIndexMap* indices = nullptr);

// Animations without frames are left out of a patch: the number of entries of
// a patch of animations with these numbers of frames.
std::int32_t CountEntries(std::span<const std::size_t> frameCounts);

class PatchWriter {
public:
    // Writes the file header of a patch of `entryCount` entries.
    PatchWriter(base::ByteSink& out, std::int32_t entryCount);

    // Writes the next entry: the animation's block number, its palette as the
    // encoding filled it, and its frames.
    void WriteEntry(std::int32_t blockNumber, const Palette& palette, EncodedFrames& frames);

    // The same entry, its records written as they come and its head, which
    // needs their sizes and the palette they fill, written back into the room
    // left for it: a long animation's records need not wait in memory. Only
    // for a sink that can write back.
    void BeginEntry(std::size_t frameCount);
    void WriteRecord(std::span<const std::uint8_t> record);
    void FinishEntry(std::int32_t blockNumber, const Palette& palette);

private:
    base::ByteSink& out_;
    // The entry begun and not yet finished: where its head goes, and the sizes
    // of the records written so far out of how many.
    std::uint64_t headAt_ = 0;
    std::size_t frameCount_ = 0;
    std::vector<std::int32_t> sizes_;
    bool inEntry_ = false;
};

}  // namespace quenfrel
