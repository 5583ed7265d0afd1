/*
 * Builds animations one at a time on the calling thread, choosing each palette from the whole
 * animation before a frame of it is encoded. BuildOne decodes the frames, passes the pixels held
 * to QuantizeFrames and then lets QuantizedEncoding turn the frames into records in order. These
 * steps share the decoded frames, and the encoder empties each one as it goes, so the palette
 * can't be chosen later. BuildQuantizedAnimations hands over each result, a failed one too, and
 * stops after the first failure.
 */
#include "pipeline/QuantizedBuild.h"

#include <deque>
#include <sstream>

#include "model/FrameColours.h"
#include "model/FrameEncoder.h"
#include "model/Messages.h"
#include "model/PaletteIndex.h"
#include "patch/PatchWriter.h"
#include "picture/BmpPixelReader.h"
#include "pipeline/FrameDecoding.h"

namespace quenfrel::pipeline {

namespace {

// Encodes the decoded windows in order into the animation's palette.
class QuantizedEncoding : public FrameEncoding {
public:
    QuantizedEncoding(std::vector<DecodedFrame>& decoded, const AnimationSource& argument,
                      const std::string& prefix, std::ostream& messages)
        : decoded_(decoded), argument_(argument), prefix_(prefix), messages_(messages) {}

    void EncodeFrame(FrameInfo& frame, Palette& palette) override {
        // One index serves the whole animation, made at the first call, so later calls must pass
        // the same palette.
        if (!index_) index_ = std::make_unique<PaletteIndex>(palette);  // cleared just now
        DecodedFrame& decoded = decoded_[next_];
        // next_ pairs a decoded frame with its source: calls must come in frame order, one for
        // each frame at most.
        const FrameSource& source = argument_.frames[next_++];
        const picture::WindowedPicture& picture = decoded.picture;
        frame = FrameOfPicture(picture.width, picture.height, source);
        // The frame has the size of the whole picture while only the window's pixels are held, so
        // the runs are encoded for the window and then moved to the frame that is written.
        FrameInfo window = WindowFrame(frame, picture.window);
        FrameReports reports(prefix_, source.path, messages_);
        picture::BmpPixelReader reader(picture.held);
        EncodeFramePixels(window, *index_, reader, reports);
        frame.runs = std::move(window.runs);
        if (picture.opaqueOutside > 0) reports.Report(kMsgFrameOutOfReach);
        records_.push_back(SerializeFrameRecord(frame));
        frame.runs.reset();
        decoded = DecodedFrame{};  // its pixels are no longer needed
    }

    std::deque<std::vector<std::uint8_t>>& Records() { return records_; }

private:
    std::vector<DecodedFrame>& decoded_;
    const AnimationSource& argument_;
    const std::string& prefix_;
    std::ostream& messages_;
    std::size_t next_ = 0;
    std::unique_ptr<PaletteIndex> index_;
    std::deque<std::vector<std::uint8_t>> records_;
};

BuiltAnimation BuildOne(const AnimationSource& argument, const QuantizeOptions& options,
                        const std::string& prefix, FrameFiles& files) {
    BuiltAnimation built;
    std::ostringstream messages;
    std::vector<DecodedFrame> decoded;
    decoded.reserve(argument.frames.size());
    for (const FrameSource& frame : argument.frames) {
        decoded.push_back(DecodeFrame(frame, files, built.error));
        if (built.error) return built;
        messages << PixelRuleWarnings(decoded.back(), frame, prefix);
    }
    // Only the pixels that can reach the patch choose the palette.
    std::vector<QuantizerFrame> pictures;
    for (DecodedFrame& frame : decoded) {
        picture::Image& held = frame.picture.held;
        pictures.push_back({held.width, held.height, held.pixels});
    }
    QuantizeFrames(pictures, options);

    Palette palette{};
    std::vector<FrameInfo> frames(argument.frames.size());
    QuantizedEncoding encoding(decoded, argument, prefix, messages);
    for (FrameInfo& frame : frames) encoding.EncodeFrame(frame, palette);
    for (auto& record : encoding.Records()) built.frames.Add(std::move(record));
    built.palette = palette;
    built.messages = messages.str();
    return built;
}

}  // namespace

void BuildQuantizedAnimations(const std::vector<AnimationSource>& animations,
                              const QuantizeOptions& options, const std::string& prefix,
                              FrameFiles& files,
                              const std::function<void(std::size_t, BuiltAnimation&)>& consume,
                              const std::function<void(std::size_t)>& framesDone) {
    std::size_t done = 0;
    for (std::size_t a = 0; a < animations.size(); ++a) {
        BuiltAnimation built;
        try {
            built = BuildOne(animations[a], options, prefix, files);
        } catch (...) {
            // An exception from the build travels in the result, so consume gets it in the
            // animation's turn; one thrown by consume itself passes to the caller.
            built.failure = std::current_exception();
        }
        // Counts whole animations: with 3 and 5 frames, framesDone gets 3 and then 8.
        done += animations[a].frames.size();
        if (framesDone) framesDone(done);
        // Read before consume, which may move things out of built.
        const bool failed = built.error || built.failure;
        consume(a, built);
        if (failed) return;
    }
}

}  // namespace quenfrel::pipeline
