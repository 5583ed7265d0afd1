#include "pipeline/FramePreparation.h"

#include <algorithm>
#include <sstream>
#include <string_view>

#include "model/FrameEncoder.h"
#include "model/Messages.h"
#include "model/RunHeader.h"
#include "model/ThreadScratch.h"
#include "patch/PatchWriter.h"
#include "picture/BmpDecoder.h"
#include "picture/BmpPixelReader.h"
#include "pipeline/FrameDecoding.h"

namespace quenfrel::pipeline {

namespace {

PreparedFrame Prepare(const FrameSource& source, const Preparation& preparation,
                      PaletteIndex* index) {
    PreparedFrame prepared;
    // A thread's pictures reuse one block of memory, already in place, instead
    // of a fresh one to be cleared and faulted in for every frame.
    struct Spare {
        std::vector<std::uint32_t> pixels;
    };
    std::vector<std::uint32_t>& spare = ThreadScratch<Spare>::Get().pixels;
    DecodedFrame decoded = DecodeFrame(source, preparation.files, prepared.error, std::move(spare));
    struct GiveBack {
        std::vector<std::uint32_t>& pixels;
        std::vector<std::uint32_t>& spare;
        ~GiveBack() { spare = std::move(pixels); }
    } giveBack{decoded.picture.held.pixels, spare};
    if (prepared.error) return prepared;
    const picture::WindowedPicture& picture = decoded.picture;
    FrameInfo& frame = prepared.frame;
    frame = FrameOfPicture(picture.width, picture.height, source);
    // Only the window can reach the patch: it is encoded as a frame of its own
    // with the same center, which gives the frame's runs.
    FrameInfo window = WindowFrame(frame, picture.window);
    std::ostringstream messages;
    messages << PixelRuleWarnings(decoded, source, preparation.prefix);
    FrameReports reports(preparation.prefix, source.path, messages);
    picture::BmpPixelReader reader(picture.held);
    if (index) {
        // The index counts the pixels whose colour found the palette full.
        const std::size_t lostBefore = index->Lost();
        EncodeFramePixels(window, *index, reader, reports);
        prepared.lost = index->Lost() - lostBefore;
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
    return Prepare(source, preparation, nullptr);
}

PreparedFrame PrepareFrameInTurn(const FrameSource& source, const Preparation& preparation,
                                 PaletteIndex& index) {
    return Prepare(source, preparation, &index);
}

}  // namespace quenfrel::pipeline
