#include "pipeline/FrameJob.h"

#include <new>
#include <sstream>

#include "base/ThreadScratch.h"
#include "model/FrameEncoder.h"
#include "picture/BmpPixelReader.h"
#include "pipeline/FrameDecoding.h"

namespace quenfrel::pipeline {

namespace {

// A thread's pictures reuse one block of memory, already in place, instead of
// a fresh one to be cleared and faulted in for every frame.
class ThreadPicture {
public:
    ThreadPicture(const FrameSource& source, FrameFiles& files, std::optional<base::Problem>& error,
                  bool rgb555 = false)
        : spare_(ThreadScratch<Spare>::Get()),
          decoded_(DecodeFrame(source, files, error, std::move(spare_.pixels), rgb555,
                               std::move(spare_.codes))) {}
    ~ThreadPicture() {
        spare_.pixels = std::move(decoded_.picture.held.pixels);
        spare_.codes = std::move(decoded_.picture.codes);
    }
    ThreadPicture(const ThreadPicture&) = delete;
    ThreadPicture& operator=(const ThreadPicture&) = delete;

    DecodedFrame& Decoded() { return decoded_; }

private:
    struct Spare {
        std::vector<std::uint32_t> pixels;
        picture::Rgb555Image codes;
    };
    Spare& spare_;
    DecodedFrame decoded_;
};

struct FrameMessages {
    std::ostringstream text;
};

base::Problem OutOfMemory(const FrameSource& source, const char* doing) {
    return base::Problem(base::Problem::Step::kEncode, source.path,
                         std::string("not enough memory to ") + doing +
                             " (at most 1024 x 1024 of its pixels are held)");
}

}  // namespace

FrameResult RunFrameJob(const FrameSource& source, const FrameJobSettings& settings,
                        const ColourFitting* fitting) {
    FrameResult result;
    try {
        // Fitted colours are chosen from the drawn pixels; otherwise a BMP is
        // read straight into the codes the encoder reads.
        const bool fitsColours = fitting && !fitting->palette.empty();
        ThreadPicture picture(source, settings.files, result.error, !fitsColours);
        if (result.error) return result;
        DecodedFrame& decoded = picture.Decoded();
        picture::WindowedPicture& window = decoded.picture;
        FrameFindings& findings = result.findings;
        findings.counts = decoded.counts;
        findings.hasAlpha = decoded.hasAlpha;
        if (fitsColours) {
            QuantizerFrame fitted{window.held.width, window.held.height, window.held.pixels};
            FitFrameColours(fitted, fitting->palette, fitting->dither);
        }
        FrameInfo& frame = result.frame;
        frame = FrameOfPicture(window.width, window.height, source);
        // Only the window can reach the patch: it is encoded as a frame of its
        // own with the same center, which gives the frame's runs.
        FrameInfo inWindow = WindowFrame(frame, window.window);
        // Each thread's frames tell their messages through one stream: making
        // one a frame costs more than the messages most frames have (none).
        std::ostringstream& messages = ThreadScratch<FrameMessages>::Get().text;
        messages.clear();
        messages.str({});
        messages << AnimatedPngWarning(decoded, source, settings.prefix);
        FrameReports reports(settings.prefix, source.path, messages);
        picture::BmpPixelReader reader(window);
        const PixelRules& rules = source.drawing.rules;
        const BandRule bands{rules.keepBlack, rules.keepWhite};
        const BandCounts counted = EncodeFrameRuns(inWindow, reader, reports, result.colours,
                                                   decoded.bandsLeft ? &bands : nullptr);
        if (decoded.bandsLeft) {
            findings.counts.nearBlack = counted.black;
            findings.counts.nearWhite = counted.white;
        }
        frame.runs = std::move(inWindow.runs);
        findings.pastReach = window.opaqueOutside;
        if (window.opaqueOutside > 0)
            findings.pastReachSides = SidesPastReach(frame, window.window);
        if (source.center) findings.centerOutside = CenterOutside(frame);
        findings.empty = result.colours.colours.empty();
        result.messages = messages.str();
    } catch (const std::bad_alloc&) {
        result = FrameResult{};
        result.error = OutOfMemory(source, "encode the frame");
    }
    return result;
}

FrameColourCount CountFrameColours(const FrameSource& source, const FrameJobSettings& settings) {
    FrameColourCount count;
    try {
        ThreadPicture picture(source, settings.files, count.error);
        if (count.error) return count;
        // Only the pixels that can reach the patch choose the palette.
        ColourHistogram& histogram = ThreadScratch<ColourHistogram>::Get();
        histogram.Add(picture.Decoded().picture.held.pixels);
        count.bins = histogram.Drain();
    } catch (const std::bad_alloc&) {
        count = FrameColourCount{};
        count.error = OutOfMemory(source, "count the frame's colours for --quantize");
    }
    return count;
}

}  // namespace quenfrel::pipeline
