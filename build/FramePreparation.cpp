#include "build/FramePreparation.h"

#include <algorithm>
#include <sstream>
#include <string_view>

#include "bmp/BmpDecoder.h"
#include "bmp/BmpPixelReader.h"
#include "build/FrameDecoding.h"
#include "model/Color.h"
#include "model/FrameEncoder.h"
#include "model/Messages.h"
#include "model/RunHeader.h"
#include "patch/PatchWriter.h"

namespace quenfrel::build {

namespace {

// Pixels of an encoded frame whose colour found no slot: those that took slot
// 0's colour in its place. Nothing is lost while a slot is free.
// `frame` is the frame's window, whose pixels `image` holds.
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

PreparedFrame Prepare(const FrameSource& source, const Preparation& preparation,
                      PaletteIndex* index, const Palette* palette) {
    PreparedFrame prepared;
    // A thread's pictures reuse one block of memory, already in place, instead
    // of a fresh one to be cleared and faulted in for every frame.
    thread_local std::vector<std::uint32_t> spare;
    DecodedFrame decoded = DecodeFrame(source, preparation.files, prepared.error, std::move(spare));
    struct GiveBack {
        std::vector<std::uint32_t>& pixels;
        ~GiveBack() { spare = std::move(pixels); }
    } giveBack{decoded.picture.held.pixels};
    if (!prepared.error.empty()) return prepared;
    const bmp::WindowedPicture& picture = decoded.picture;
    FrameInfo& frame = prepared.frame;
    frame = FrameOfPicture(picture.width, picture.height, source);
    // Only the window can reach the patch: it is encoded as a frame of its own
    // with the same center, which gives the frame's runs.
    FrameInfo window = WindowFrame(frame, picture.window);
    std::ostringstream messages;
    messages << PixelRuleWarnings(decoded, source, preparation.prefix);
    FrameReports reports(preparation.prefix, source.path, messages);
    bmp::BmpPixelReader reader(picture.held);
    if (index) {
        EncodeFramePixels(window, *index, reader, reports);
        prepared.lost = PixelsWithoutSlot(window, *palette, picture.held);
    } else {
        EncodeFrameRuns(window, reader, reports, prepared.colours);
    }
    frame.runs = std::move(window.runs);
    if (picture.opaqueOutside > 0) reports.Report(kMsgFrameOutOfReach);
    if (index) {
        prepared.record = SerializeFrameRecord(frame);
        frame.runs.reset();
    }
    prepared.assigned = index != nullptr;
    prepared.messages = messages.str();
    return prepared;
}

}  // namespace

PreparedFrame PrepareFrame(const FrameSource& source, const Preparation& preparation) {
    return Prepare(source, preparation, nullptr, nullptr);
}

PreparedFrame PrepareFrameInTurn(const FrameSource& source, const Preparation& preparation,
                                 PaletteIndex& index, const Palette& palette) {
    return Prepare(source, preparation, &index, &palette);
}

}  // namespace quenfrel::build
