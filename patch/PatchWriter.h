// Writes a whole project into a ".uop" patch file, strictly front to back: each
// animation's palette is cleared, its frames encoded and measured, and only then
// is its entry written. Animations without frames are left out of the file.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/Project.h"
#include "patch/ByteSink.h"

namespace quenfrel {

// How the writer has a frame encoded (it rebuilds the frame's run list and adds
// its colours to the palette).
class FrameEncoding {
public:
    virtual ~FrameEncoding() = default;
    virtual void EncodeFrame(FrameInfo& frame, Palette& palette) = 0;
};

void WritePatch(ByteSink& out, const ProjectView& project, FrameEncoding& encoding);
void WriteAnimationEntry(ByteSink& out, const AnimationView& animation, FrameEncoding& encoding);

// The two halves of WriteAnimationEntry, for callers that encode several
// animations at once and write them in project order.
void EncodeAnimation(const AnimationView& animation, FrameEncoding& encoding);
std::vector<std::uint8_t> SerializeAnimationEntry(const AnimationView& animation);

// SerializeAnimationEntry in parts, for callers that serialize frames as they
// are encoded: the entry's header, palette, frame count and offsets, for frames
// of the given sizes (each EncodedFrameSize); and one frame's record.
std::vector<std::uint8_t> SerializeEntryHead(const AnimationView& animation,
                                             std::span<const std::int32_t> frameSizes);
std::vector<std::uint8_t> SerializeFrameRecord(const FrameInfo& frame);

// The 12-byte file header for `entryCount` entries.
std::vector<std::uint8_t> SerializeFileHeader(std::int32_t entryCount);
std::int32_t CountEntries(const ProjectView& project);

}  // namespace quenfrel
