#include "build/FramePreparation.h"

#include <sstream>
#include <string_view>

#include "bmp/BmpDecoder.h"
#include "bmp/BmpPixelReader.h"
#include "build/Utf8Path.h"
#include "model/Color.h"
#include "model/FrameEncoder.h"
#include "model/RunHeader.h"
#include "patch/PatchWriter.h"

namespace quenfrel::build {

namespace {

// Pixels of an encoded frame whose colour found no slot: those that took slot
// 0's colour in its place. Nothing is lost while a slot is free.
std::size_t PixelsWithoutSlot(const FrameInfo& frame, const Palette& palette,
                              const bmp::Image& image) {
    if (palette.back() == 0) return 0;
    std::size_t count = 0;
    for (const RunNode* run = frame.runs.get(); run && run->header != kRunListEnd;
         run = run->next.get()) {
        const int y = RunYOffset(run->header) + frame.centerY + frame.height;
        const int x = RunXOffset(run->header) + frame.centerX;
        const std::size_t first = static_cast<std::size_t>(y) * image.width + x;
        for (std::size_t i = 0; i < run->pixels.size(); ++i)
            count += palette[run->pixels[i]] != ColorToRgb555(image.pixels[first + i]) ? 1 : 0;
    }
    return count;
}

// The encoder's reports as lines "PREFIX PATH: message".
class FrameReports : public Reporter {
public:
    FrameReports(const std::string& prefix, const std::string& path, std::ostringstream& out)
        : prefix_(prefix), path_(path), out_(out) {}
    void Report(std::string_view message) override {
        out_ << prefix_ << path_ << ": " << message << '\n';
    }

private:
    const std::string& prefix_;
    const std::string& path_;
    std::ostringstream& out_;
};

PreparedFrame Prepare(const FrameSource& source, const std::string& prefix, PaletteIndex* index,
                      const Palette* palette) {
    PreparedFrame prepared;
    // The decoder refuses pictures wider or taller than a frame's 16-bit size holds.
    bmp::DecodeResult decoded = bmp::LoadBmpFile(PathFromUtf8(source.path));
    if (!decoded.ok()) {
        prepared.error = source.path + ": " + decoded.error;
        return prepared;
    }
    const bmp::Image& image = decoded.image;
    FrameInfo& frame = prepared.frame;
    frame.width = static_cast<std::int16_t>(image.width);
    frame.height = static_cast<std::int16_t>(image.height);
    SetDefaultCenter(frame);
    if (source.center) {
        frame.centerX = source.center->x;
        frame.centerY = source.center->y;
    }
    std::ostringstream messages;
    FrameReports reports(prefix, source.path, messages);
    bmp::BmpPixelReader reader(image);
    if (index) {
        EncodeFramePixels(frame, *index, reader, reports);
        prepared.lost = PixelsWithoutSlot(frame, *palette, image);
        prepared.record = SerializeFrameRecord(frame);
        frame.runs.reset();
    } else {
        EncodeFrameRuns(frame, reader, reports, prepared.colours);
    }
    prepared.assigned = index != nullptr;
    prepared.messages = messages.str();
    return prepared;
}

}  // namespace

PreparedFrame PrepareFrame(const FrameSource& source, const std::string& prefix) {
    return Prepare(source, prefix, nullptr, nullptr);
}

PreparedFrame PrepareFrameInTurn(const FrameSource& source, const std::string& prefix,
                                 PaletteIndex& index, const Palette& palette) {
    return Prepare(source, prefix, &index, &palette);
}

}  // namespace quenfrel::build
