// A frame's picture as the command line holds it: the file it came from and
// the part of its pixels that can reach the patch, the window of -512..511
// around the frame's center. A FrameInfo's hBitmap points at one of these.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "bmp/BmpDecoder.h"
#include "cli/BuildArguments.h"
#include "model/PixelReader.h"
#include "model/Records.h"
#include "model/Reporter.h"

namespace quenfrel::cli {

struct DecodedFrame {
    std::string path;
    bmp::WindowedPicture picture;
    bool hasAlpha = false;
    PixelCounts counts;  // what the pixel rules did
};

// The frame's size and center: its own, its anchor's, or the default one of its picture.
FrameInfo FrameOfPicture(std::int32_t width, std::int32_t height, const FrameArgument& argument);

// The warnings of a decoded frame's pixel rules, one line each, starting with `prefix`.
std::string PixelRuleWarnings(const DecodedFrame& decoded, const FrameDrawing& drawing,
                              const std::string& prefix);

// The pixels of a frame that a run header can place.
bmp::PixelWindow ReachOf(const FrameInfo& frame);

// The frame as its window: the same center in the window's pixels, so its runs
// are the frame's own. Its size is the window's.
FrameInfo WindowFrame(const FrameInfo& frame, const bmp::PixelWindow& window);

// Reads the frame's file, keeping its window. `error` names the file and why it
// can't be read.
DecodedFrame DecodeFrame(const FrameArgument& argument, std::string& error);

// The encoder's reports on a frame as lines "PREFIX PATH: message". The
// encoder's texts are the window's; the "ERROR: " they start with is left out,
// since here they are warnings.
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

// Reads window frames whose hBitmap points at a DecodedFrame.
class DecodedFrameAccess : public BitmapAccess {
public:
    std::unique_ptr<PixelReader> Open(const FrameInfo& frame, std::string& error) override;
};

}  // namespace quenfrel::cli
