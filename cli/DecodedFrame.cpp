#include "cli/DecodedFrame.h"

#include "model/Messages.h"

namespace quenfrel::cli {

namespace {

class ImageReader : public PixelReader {
public:
    explicit ImageReader(const bmp::Image& image) : image_(image) {}

    std::span<const std::uint32_t> Row(int y) override {
        const auto width = static_cast<std::size_t>(image_.width);
        return std::span(image_.pixels).subspan(static_cast<std::size_t>(y) * width, width);
    }

private:
    const bmp::Image& image_;
};

}  // namespace

std::unique_ptr<PixelReader> DecodedFrameAccess::Open(const FrameInfo& frame, std::string& error) {
    const auto* decoded = static_cast<const DecodedFrame*>(frame.hBitmap);
    // The encoder reads width * height pixels; a picture with fewer can't be read.
    if (!decoded || decoded->image.width != frame.width || decoded->image.height != frame.height ||
        decoded->image.pixels.size() != static_cast<std::size_t>(decoded->image.width) *
                                            static_cast<std::size_t>(decoded->image.height)) {
        error = kMsgCannotSelectBitmap;
        return nullptr;
    }
    return std::make_unique<ImageReader>(decoded->image);
}

}  // namespace quenfrel::cli
