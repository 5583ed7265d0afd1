// A frame's picture as the command line holds it: the ".bmp" file it came from and
// the part of its pixels that can reach the patch, the window of -512..511
// around the frame's center. A FrameInfo's hBitmap points at one of these.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "bmp/BmpDecoder.h"
#include "cli/BuildArguments.h"
#include "model/PixelReader.h"
#include "model/Records.h"

namespace quenfrel::cli {

struct DecodedFrame {
    std::string path;
    bmp::WindowedPicture picture;
};

// The frame's size and center (its own, or the default one of its picture).
FrameInfo FrameOfPicture(std::int32_t width, std::int32_t height,
                         const std::optional<FrameCenter>& center);

// The pixels of a frame that a run header can place.
bmp::PixelWindow ReachOf(const FrameInfo& frame);

// The frame as its window: the same center in the window's pixels, so its runs
// are the frame's own. Its size is the window's.
FrameInfo WindowFrame(const FrameInfo& frame, const bmp::PixelWindow& window);

// Reads the frame's file, keeping its window. `error` names the file and why it
// can't be read.
DecodedFrame DecodeFrame(const FrameArgument& argument, std::string& error);

// Reads window frames whose hBitmap points at a DecodedFrame.
class DecodedFrameAccess : public BitmapAccess {
public:
    std::unique_ptr<PixelReader> Open(const FrameInfo& frame, std::string& error) override;
};

}  // namespace quenfrel::cli
