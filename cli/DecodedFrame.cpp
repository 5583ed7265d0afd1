#include "cli/DecodedFrame.h"

#include "bmp/BmpPixelReader.h"
#include "model/Messages.h"

namespace quenfrel::cli {

std::unique_ptr<PixelReader> DecodedFrameAccess::Open(const FrameInfo& frame, std::string& error) {
    const auto* decoded = static_cast<const DecodedFrame*>(frame.hBitmap);
    // The encoder reads width * height pixels; a picture with fewer can't be read.
    if (!decoded || decoded->image.width != frame.width || decoded->image.height != frame.height ||
        decoded->image.pixels.size() != static_cast<std::size_t>(decoded->image.width) *
                                            static_cast<std::size_t>(decoded->image.height)) {
        error = kMsgCannotSelectBitmap;
        return nullptr;
    }
    return std::make_unique<bmp::BmpPixelReader>(decoded->image);
}

}  // namespace quenfrel::cli
