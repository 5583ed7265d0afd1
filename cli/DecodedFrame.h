// A frame's picture as the command line holds it: the ".bmp" file it came from and
// its decoded pixels. A FrameInfo's hBitmap points at one of these.
#pragma once

#include <memory>
#include <string>

#include "bmp/BmpDecoder.h"
#include "model/PixelReader.h"

namespace quenfrel::cli {

struct DecodedFrame {
    std::string path;
    bmp::Image image;
};

// Reads frames whose hBitmap points at a DecodedFrame.
class DecodedFrameAccess : public BitmapAccess {
public:
    std::unique_ptr<PixelReader> Open(const FrameInfo& frame, std::string& error) override;
};

}  // namespace quenfrel::cli
