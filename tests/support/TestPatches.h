// Patches for tests, made by the core writer from test pictures.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/ByteSink.h"
#include "model/FrameEncoder.h"
#include "model/Project.h"
#include "patch/PatchWriter.h"
#include "tests/support/TestPixels.h"
#include "tests/support/TestProject.h"

namespace quenfrel::test {

// Encodes frames from test pictures, as the window and the command line do from
// their bitmaps.
class PictureEncoding : public FrameEncoding {
public:
    void EncodeFrame(FrameInfo& frame, Palette& palette) override {
        quenfrel::EncodeFrame(frame, palette, access, reporter);
    }
    PictureAccess access;
    ListReporter reporter;
};

inline std::vector<std::uint8_t> WriteProject(Project& project) {
    base::MemorySink sink;
    PictureEncoding encoding;
    WritePatch(sink, project.View(), encoding);
    return sink.data();
}

// A patch of one entry whose frames' runs a test made by hand.
inline std::vector<std::uint8_t> WriteEntryOf(std::int32_t blockNumber, const Palette& palette,
                                              std::span<const FrameInfo* const> frames) {
    base::MemorySink sink;
    FrameRecords records = FrameRecords::Of(frames);
    PatchWriter(sink, 1).WriteEntry(blockNumber, palette, records);
    return sink.data();
}

// Two entries whose every field stands at a known offset: block 7 with a bar
// of three pixels and a pair of two, block -3 with a blank frame.
//   12  entry 1 (block 7): header 12..24, palette 25, frame count 537,
//       offsets 541 and 545 (12 and 31);
//   549 frame 1: center X 549, center Y 551, width 553, height 555,
//       run header 557 (3 pixels), indices 561..563, terminator 564;
//   568 frame 2: run header 576 (2 pixels), indices 580..581, terminator 582;
//   586 entry 2 (block -3): body 599, frame count 1111, offset 1115;
//   1119 its frame (no opaque pixel): terminator 1127; the file ends at 1131.
struct TwoEntryPatch {
    TwoEntryPatch() {
        project.AppendAnimation(7);
        project.AppendFrame(0, FrameOf(bar));
        project.AppendFrame(0, FrameOf(pair));
        project.AppendAnimation(-3);
        project.AppendFrame(1, FrameOf(blank));
        bytes = WriteProject(project);
    }

    Picture bar{5, {W, R, G, R, W}};
    Picture pair{2, {B, B}};
    Picture blank{2, 2, W};
    Project project;
    std::vector<std::uint8_t> bytes;
};

inline void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace quenfrel::test
