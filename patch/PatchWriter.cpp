/*
 * Turns encoded frames into the bytes of a patch and sends them to a sink. Each frame becomes one
 * record, and an entry's head is computed from the sizes of its records, so those must be known
 * before the head can be built. WriteEntry has them up front and writes head, then records; the
 * BeginEntry, WriteRecord, FinishEntry sequence leaves a gap for the head and fills it last. Both
 * ways share the same head builder, and the two can't be interleaved within an entry.
 */
#include "patch/PatchWriter.h"

#include <cstring>
#include <stdexcept>

#include "model/FrameEncoder.h"
#include "model/FrameIndexMap.h"
#include "model/RunHeader.h"
#include "patch/PatchFormat.h"

namespace quenfrel {

namespace {

// `value`'s low `bytes` bytes, the lowest first; returns the byte after them.
std::uint8_t* PutLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) *at++ = static_cast<std::uint8_t>(value >> (8 * i));
    return at;
}

class LittleEndianBuffer {
public:
    explicit LittleEndianBuffer(std::size_t capacity) { bytes_.reserve(capacity); }

    void U8(std::uint8_t value) { bytes_.push_back(value); }
    void U16(std::uint16_t value) { Put(value, 2); }
    void I32(std::int32_t value) { Put(static_cast<std::uint32_t>(value), 4); }
    void Bytes(const std::uint8_t* data, std::size_t count) {
        bytes_.insert(bytes_.end(), data, data + count);
    }

    std::vector<std::uint8_t> Release() { return std::move(bytes_); }
    void WriteTo(base::ByteSink& out) const {
        if (!bytes_.empty()) out.Write(bytes_.data(), bytes_.size());
    }

private:
    // Works from an index rather than a kept pointer, since the resize may move the storage.
    void Put(std::uint32_t value, int bytes) {
        const std::size_t at = bytes_.size();
        bytes_.resize(at + static_cast<std::size_t>(bytes));
        PutLittleEndian(bytes_.data() + at, value, bytes);
    }

    std::vector<std::uint8_t> bytes_;
};

}  // namespace

FrameRecords FrameRecords::Of(std::span<const FrameInfo* const> frames) {
    FrameRecords records;
    for (const FrameInfo* frame : frames) records.Add(SerializeFrameRecord(*frame));
    return records;
}

void FrameRecords::Add(std::vector<std::uint8_t> record) {
    // The size is taken before the move, which leaves `record` without its bytes. The two vectors
    // grow together, so a size and its record share an index.
    sizes_.push_back(static_cast<std::int32_t>(record.size()));
    records_.push_back(std::move(record));
}

void FrameRecords::WriteRecords(base::ByteSink& out) {
    for (const std::vector<std::uint8_t>& record : records_)
        out.Write(record.data(), record.size());
}

// The record takes one of three routes after its four 16-bit fields: a lone terminator when the
// frame has no encoded runs, a straight copy of the run list, or a run-by-run rewrite through
// `indices`. `at` has to stay within EncodedFrameSize, as nothing here checks it.
std::vector<std::uint8_t> SerializeFrameRecord(const FrameInfo& frame, FrameIndexMap* indices) {
    // Made at its size and filled by a pointer: a frame has hundreds of runs.
    std::vector<std::uint8_t> record(static_cast<std::size_t>(EncodedFrameSize(frame)));
    std::uint8_t* at = record.data();
    for (const std::int16_t value : {frame.centerX, frame.centerY, frame.width, frame.height})
        at = PutLittleEndian(at, static_cast<std::uint16_t>(value), 2);
    if (!frame.runs.Encoded()) {
        PutLittleEndian(at, kRunListEnd, 4);
        return record;
    }
    if (!indices) {
        // The list holds the runs as the record does, terminator and all.
        std::memcpy(at, frame.runs.Bytes().data(), frame.runs.Bytes().size());
        return record;
    }
    // Each run takes 4 bytes of header and one byte per pixel, so a run of 5 pixels moves `at` by
    // 9. The map writes its slots directly into the record.
    frame.runs.ForEach([&](std::uint32_t header, std::span<const std::uint8_t> pixels) {
        at = PutLittleEndian(at, header, 4);
        indices->Run(pixels, at);
        at += pixels.size();
    });
    PutLittleEndian(at, kRunListEnd, 4);
    return record;
}

// Frame counts of 3, 0 and 5 give 2 entries. WritePatch skips the same animations, which keeps the
// announced count equal to the entries written.
std::int32_t CountEntries(std::span<const std::size_t> frameCounts) {
    std::int32_t count = 0;
    for (std::size_t frames : frameCounts) count += frames == 0 ? 0 : 1;
    return count;
}

// The count goes out at once and isn't compared with later entries, so the caller must write
// exactly that many.
PatchWriter::PatchWriter(base::ByteSink& out, std::int32_t entryCount) : out_(out) {
    LittleEndianBuffer header(uop::kFileHeaderSize);
    header.Bytes(uop::kMagic, sizeof uop::kMagic);
    header.U8(uop::kFormatByte);
    header.I32(entryCount);
    header.I32(0);
    header.WriteTo(out_);
}

namespace {

// An entry's header, palette, frame count and frame offsets.
LittleEndianBuffer EntryHead(std::int32_t blockNumber, const Palette& palette,
                             std::span<const std::int32_t> sizes) {
    const auto frameCount = static_cast<std::int32_t>(sizes.size());
    // Summed in 64 bits so that a total beyond the 32-bit length field is caught below instead of
    // wrapping.
    std::int64_t framesBytes = 0;
    for (std::int32_t size : sizes) framesBytes += size;
    const std::int64_t bodyLength =
        static_cast<std::int64_t>(uop::kBodyFixedSize) + 4 * std::int64_t{frameCount} + framesBytes;
    if (bodyLength > INT32_MAX) throw std::length_error("animation too large for a patch entry");

    LittleEndianBuffer head(uop::EntryHeadSize(sizes.size()));
    head.U8(uop::kEntryType);
    head.I32(blockNumber);
    head.I32(static_cast<std::int32_t>(bodyLength));
    head.I32(0);
    for (std::uint16_t colour : palette) head.U16(colour);
    head.I32(frameCount);
    // Offsets count from the frame count field, so the first record lies past that field and the
    // offset table. Sizes 12, 20 and 12 give offsets 16, 28 and 48.
    std::int32_t offset = 4 + 4 * frameCount;
    for (std::int32_t size : sizes) {
        head.I32(offset);
        offset += size;
    }
    return head;
}

}  // namespace

void PatchWriter::WriteEntry(std::int32_t blockNumber, const Palette& palette,
                             EncodedFrames& frames) {
    if (inEntry_) throw std::logic_error("an entry is begun and not finished");
    EntryHead(blockNumber, palette, frames.RecordSizes()).WriteTo(out_);
    frames.WriteRecords(out_);
}

void PatchWriter::BeginEntry(std::size_t frameCount) {
    if (inEntry_) throw std::logic_error("an entry is begun and not finished");
    if (!out_.CanWriteBack()) throw std::logic_error("the head can't be written back");
    // Taken before the room is written, as FinishEntry needs the position where the head starts.
    headAt_ = out_.Position();
    frameCount_ = frameCount;
    sizes_.clear();
    // The head's size depends on the number of frames alone, so its room can be set aside before
    // any record exists.
    const std::vector<std::uint8_t> room(uop::EntryHeadSize(frameCount));
    out_.Write(room.data(), room.size());
    inEntry_ = true;
}

void PatchWriter::WriteRecord(std::span<const std::uint8_t> record) {
    if (!inEntry_ || sizes_.size() == frameCount_)
        throw std::logic_error("a record beyond the entry's frames");
    if (record.size() > INT32_MAX) throw std::length_error("frame too large for a patch entry");
    out_.Write(record.data(), record.size());
    sizes_.push_back(static_cast<std::int32_t>(record.size()));
}

// Requiring every announced frame makes the finished head exactly as long as the room left for it;
// a different count would overwrite records or leave a gap. The entry stays open if building or
// writing the head throws.
void PatchWriter::FinishEntry(std::int32_t blockNumber, const Palette& palette) {
    if (!inEntry_ || sizes_.size() != frameCount_)
        throw std::logic_error("an entry finished without all its frames");
    const std::vector<std::uint8_t> head = EntryHead(blockNumber, palette, sizes_).Release();
    out_.WriteBack(headAt_, head.data(), head.size());
    inEntry_ = false;
}

void WritePatch(base::ByteSink& out, const ProjectView& project, FrameEncoding& encoding) {
    std::vector<std::size_t> frameCounts;
    for (const AnimationView& animation : project) frameCounts.push_back(animation.frames.size());
    PatchWriter writer(out, CountEntries(frameCounts));
    for (const AnimationView& animation : project) {
        // Every frame is encoded before the entry is written: the palette they
        // fill stands ahead of them.
        animation.anim->palette.fill(0);
        for (FrameInfo* frame : animation.frames)
            encoding.EncodeFrame(*frame, animation.anim->palette);
        // Skipped only after the palette was cleared, so an animation without frames still ends
        // with an empty palette.
        if (animation.frames.empty()) continue;
        FrameRecords records = FrameRecords::Of(animation.frames);
        writer.WriteEntry(animation.anim->blockNumber, animation.anim->palette, records);
    }
}

}  // namespace quenfrel
