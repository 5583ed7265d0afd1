// A frame's picture read for a build: only the part that a run header can
// place (the window of -512..511 around the frame's center) is kept, drawn by
// the frame's pixel rules; and the frame's size and center from its picture.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/Problem.h"
#include "model/PixelRules.h"
#include "model/Records.h"
#include "model/Reporter.h"
#include "picture/BmpDecoder.h"
#include "pipeline/AnimationFindings.h"
#include "pipeline/FrameFiles.h"
#include "pipeline/Sources.h"

namespace quenfrel::pipeline {

struct DecodedFrame {
    picture::WindowedPicture picture;
    bool hasAlpha = false;
    PixelCounts counts;     // what the pixel rules did
    bool animated = false;  // an animated PNG, of which the default image was read
    // A picture without alpha left as read, for the encoder to take its band
    // rule (see picture::FrameFileOptions); `counts` are then the encoder's to give.
    bool bandsLeft = false;
};

// The frame's size and center: its own, its anchor's, or the default one of
// its picture.
FrameInfo FrameOfPicture(std::int32_t width, std::int32_t height, const FrameSource& source);

// The frame as its window: the same center in the window's pixels, so its runs
// are the frame's own. Its size is the window's.
FrameInfo WindowFrame(const FrameInfo& frame, const picture::PixelWindow& window);

// Reads the frame's file; or sets `problem`: the file's path, the step that
// failed and why. `storage`, when given, is the memory of an earlier picture's
// pixels (see picture::DecodeBmpWindow). With `rgb555`, a BMP without alpha
// is held as the encoder reads it (see picture::FrameFileOptions), in the
// memory of `codeStorage`.
DecodedFrame DecodeFrame(const FrameSource& source, FrameFiles& files,
                         std::optional<base::Problem>& problem,
                         std::vector<std::uint32_t> storage = {}, bool rgb555 = false,
                         picture::Rgb555Image codeStorage = {});

// The warning of an animated PNG, of which only the default image is read.
std::string AnimatedPngWarning(const DecodedFrame& decoded, const FrameSource& source,
                               const std::string& prefix);

// The sides of the frame past the window held (see AnimationFindings.h).
unsigned SidesPastReach(const FrameInfo& frame, const picture::PixelWindow& window);

// How the frame's center lies outside its picture ("center 36,13 is 13 below
// its 40 x 30 picture"); empty when it lies within it.
std::string CenterOutside(const FrameInfo& frame);

// The pixel rules' warnings of a decoded frame, one line each: opaque pixels
// moved out of the transparent bands, near-black pixels left transparent.
std::string PixelRuleWarnings(const DecodedFrame& decoded, const FrameSource& source,
                              const std::string& prefix);

// The encoder's reports on a frame as lines "PREFIX PATH: message".
class FrameReports : public Reporter {
public:
    FrameReports(const std::string& prefix, const std::string& path, std::ostream& out)
        : prefix_(prefix), path_(path), out_(out) {}
    void Report(std::string_view message) override;

private:
    const std::string& prefix_;
    const std::string& path_;
    std::ostream& out_;
};

}  // namespace quenfrel::pipeline
