#include "build/FramePreparation.h"

#include <algorithm>
#include <sstream>
#include <string_view>

#include "bmp/BmpDecoder.h"
#include "bmp/BmpPixelReader.h"
#include "model/FrameEncoder.h"
#include "model/Messages.h"
#include "model/RunHeader.h"
#include "patch/PatchWriter.h"

namespace quenfrel::build {

namespace {

// The frame's size and center (its own, or the default one of its picture).
FrameInfo FrameOfPicture(std::int32_t width, std::int32_t height,
                         const std::optional<FrameCenter>& center) {
    FrameInfo frame;
    frame.width = static_cast<std::int16_t>(width);
    frame.height = static_cast<std::int16_t>(height);
    SetDefaultCenter(frame);
    if (center) {
        frame.centerX = center->x;
        frame.centerY = center->y;
    }
    return frame;
}

// The pixels of a frame that a run header can place.
bmp::PixelWindow ReachOf(const FrameInfo& frame) {
    // Column x has the x offset x - centerX; row y the y offset y - centerY - height.
    const int left = std::clamp(frame.centerX + kMinRunOffset, 0, int{frame.width});
    const int right = std::clamp(frame.centerX + kMaxRunOffset + 1, left, int{frame.width});
    const int origin = frame.centerY + frame.height;
    const int top = std::clamp(origin + kMinRunOffset, 0, int{frame.height});
    const int bottom = std::clamp(origin + kMaxRunOffset + 1, top, int{frame.height});
    return {left, top, right - left, bottom - top};
}

// The frame as its window: the same center in the window's pixels, so its runs
// are the frame's own. Its size is the window's.
FrameInfo WindowFrame(const FrameInfo& frame, const bmp::PixelWindow& window) {
    FrameInfo inWindow;
    inWindow.width = static_cast<std::int16_t>(window.width);
    inWindow.height = static_cast<std::int16_t>(window.height);
    // The offsets stay: x - centerX, and y - centerY - height, in the frame's rows.
    inWindow.centerX = static_cast<std::int16_t>(frame.centerX - window.left);
    inWindow.centerY =
        static_cast<std::int16_t>(frame.centerY + frame.height - window.top - window.height);
    return inWindow;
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

PreparedFrame Prepare(const FrameSource& source, const Preparation& preparation,
                      PaletteIndex* index) {
    PreparedFrame prepared;
    std::string problem;
    const std::unique_ptr<ByteSource> file = preparation.files.Open(source.path, problem);
    if (!file) {
        prepared.error = source.path + ": " + problem;
        return prepared;
    }
    // The decoder refuses pictures wider or taller than a frame's 16-bit size
    // holds, and keeps only the window asked for.
    // A thread's pictures reuse one block of memory, already in place, instead
    // of a fresh one to be cleared and faulted in for every frame.
    thread_local std::vector<std::uint32_t> spare;
    bmp::WindowResult decoded = bmp::DecodeBmpWindow(
        *file,
        [&](std::int32_t width, std::int32_t height) {
            return ReachOf(FrameOfPicture(width, height, source.center));
        },
        std::move(spare));
    struct GiveBack {
        std::vector<std::uint32_t>& pixels;
        ~GiveBack() { spare = std::move(pixels); }
    } giveBack{decoded.picture.held.pixels};
    if (!decoded.ok()) {
        prepared.error = source.path + ": " + decoded.error;
        return prepared;
    }
    const bmp::WindowedPicture& picture = decoded.picture;
    FrameInfo& frame = prepared.frame;
    frame = FrameOfPicture(picture.width, picture.height, source.center);
    // Only the window can reach the patch: it is encoded as a frame of its own
    // with the same center, which gives the frame's runs.
    FrameInfo window = WindowFrame(frame, picture.window);
    std::ostringstream messages;
    FrameReports reports(preparation.prefix, source.path, messages);
    bmp::BmpPixelReader reader(picture.held);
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

}  // namespace quenfrel::build
