// Patches for tests, made by the core writer from test pictures.
#pragma once

#include <cstdint>
#include <vector>

#include "model/FrameEncoder.h"
#include "model/Project.h"
#include "patch/ByteSink.h"
#include "patch/PatchWriter.h"
#include "tests/support/TestPixels.h"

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
    MemorySink sink;
    PictureEncoding encoding;
    WritePatch(sink, project.View(), encoding);
    return sink.data();
}

inline void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace quenfrel::test
