#include "patch/PatchWriter.h"

#include "model/FrameEncoder.h"
#include "model/RunHeader.h"
#include "patch/PatchFormat.h"

namespace quenfrel {

namespace {

class LittleEndianBuffer {
public:
    explicit LittleEndianBuffer(std::size_t capacity) { bytes_.reserve(capacity); }

    void U8(std::uint8_t value) { bytes_.push_back(value); }
    void U16(std::uint16_t value) {
        bytes_.push_back(static_cast<std::uint8_t>(value));
        bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    void U32(std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    void I16(std::int16_t value) { U16(static_cast<std::uint16_t>(value)); }
    void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
    void Bytes(const std::uint8_t* data, std::size_t count) {
        bytes_.insert(bytes_.end(), data, data + count);
    }

    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

void WriteAll(ByteSink& out, const std::vector<std::uint8_t>& bytes) {
    if (!bytes.empty()) out.Write(bytes.data(), bytes.size());
}

}  // namespace

std::int32_t CountEntries(const ProjectView& project) {
    std::int32_t count = 0;
    for (const AnimationView& animation : project) count += animation.frames.empty() ? 0 : 1;
    return count;
}

std::vector<std::uint8_t> SerializeFileHeader(std::int32_t entryCount) {
    LittleEndianBuffer header(uop::kFileHeaderSize);
    header.Bytes(uop::kMagic, sizeof uop::kMagic);
    header.U8(uop::kFormatByte);
    header.I32(entryCount);
    header.I32(0);
    return header.Take();
}

void EncodeAnimation(const AnimationView& animation, FrameEncoding& encoding) {
    animation.anim->palette.fill(0);
    for (FrameInfo* frame : animation.frames) encoding.EncodeFrame(*frame, animation.anim->palette);
}

std::vector<std::uint8_t> SerializeFrameRecord(const FrameInfo& frame) {
    LittleEndianBuffer record(static_cast<std::size_t>(EncodedFrameSize(frame)));
    record.I16(frame.centerX);
    record.I16(frame.centerY);
    record.I16(frame.width);
    record.I16(frame.height);
    for (const RunNode* node = frame.runs.get(); node && node->header != kRunListEnd;
         node = node->next.get()) {
        const auto length = static_cast<std::size_t>(RunLength(node->header));
        if (node->pixels.size() < length) throw std::logic_error("run shorter than its header");
        record.U32(node->header);
        record.Bytes(node->pixels.data(), length);
    }
    record.U32(kRunListEnd);
    return record.Take();
}

std::vector<std::uint8_t> SerializeEntryHead(const AnimationView& animation,
                                             std::span<const std::int32_t> frameSizes) {
    const auto frameCount = static_cast<std::int32_t>(frameSizes.size());
    std::int64_t framesBytes = 0;
    for (std::int32_t size : frameSizes) framesBytes += size;
    const std::int64_t bodyLength =
        static_cast<std::int64_t>(uop::kBodyFixedSize) + 4 * std::int64_t{frameCount} + framesBytes;
    if (bodyLength > INT32_MAX) throw std::length_error("animation too large for a patch entry");

    LittleEndianBuffer head(uop::kEntryHeaderSize + uop::kBodyFixedSize + 4 * frameSizes.size());
    head.U8(uop::kEntryType);
    head.I32(animation.anim->blockNumber);
    head.I32(static_cast<std::int32_t>(bodyLength));
    head.I32(0);
    for (std::uint16_t color : animation.anim->palette) head.U16(color);
    head.I32(frameCount);
    std::int32_t offset = 4 + 4 * frameCount;
    for (std::int32_t size : frameSizes) {
        head.I32(offset);
        offset += size;
    }
    return head.Take();
}

std::vector<std::uint8_t> SerializeAnimationEntry(const AnimationView& animation) {
    std::vector<std::int32_t> sizes;
    sizes.reserve(animation.frames.size());
    for (const FrameInfo* frame : animation.frames) sizes.push_back(EncodedFrameSize(*frame));
    std::vector<std::uint8_t> entry = SerializeEntryHead(animation, sizes);
    for (const FrameInfo* frame : animation.frames) {
        const std::vector<std::uint8_t> record = SerializeFrameRecord(*frame);
        entry.insert(entry.end(), record.begin(), record.end());
    }
    return entry;
}

void WriteAnimationEntry(ByteSink& out, const AnimationView& animation, FrameEncoding& encoding) {
    EncodeAnimation(animation, encoding);
    if (animation.frames.empty()) return;
    WriteAll(out, SerializeAnimationEntry(animation));
}

void WritePatch(ByteSink& out, const ProjectView& project, FrameEncoding& encoding) {
    WriteAll(out, SerializeFileHeader(CountEntries(project)));
    for (const AnimationView& animation : project) WriteAnimationEntry(out, animation, encoding);
}

}  // namespace quenfrel
