#include "ui/DeviceContextPixels.h"

#include <algorithm>

#include "model/Messages.h"

DeviceContextPixels::~DeviceContextPixels() {
    if (previous_) memory_.SelectObject(previous_);
    ::ReleaseDC(window_, windowDc_);
    // memory_ deletes the memory device context; the bitmap stays the frame's.
}

bool DeviceContextPixels::Select(HBITMAP bitmap) {
    if (!bitmap) return false;
    previous_ = memory_.SelectObject(bitmap);
    if (!previous_) return false;
    bitmap_ = bitmap;
    return true;
}

void DeviceContextPixels::ReadAll(int width, int height) {
    width_ = std::max(width, 0);
    height = std::max(height, 0);
    // Pixels outside the bitmap read as GetPixel gives them: all bits set.
    pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height),
                   CLR_INVALID);
    if (width_ == 0 || height == 0) return;

    BITMAP info{};
    ::GetObjectA(bitmap_, sizeof info, &info);
    const int bitmapWidth = info.bmWidth, bitmapHeight = info.bmHeight;
    std::vector<std::uint32_t> whole(static_cast<std::size_t>(bitmapWidth) *
                                     static_cast<std::size_t>(bitmapHeight));
    BITMAPINFO request{};
    request.bmiHeader.biSize = sizeof request.bmiHeader;
    request.bmiHeader.biWidth = bitmapWidth;
    request.bmiHeader.biHeight = -bitmapHeight;  // top-down rows
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = 32;
    request.bmiHeader.biCompression = BI_RGB;

    // GetDIBits wants the bitmap out of every device context while it reads.
    memory_.SelectObject(previous_);
    const int lines = whole.empty() ? 0
                                    : ::GetDIBits(memory_.GetSafeHdc(), bitmap_, 0,
                                                  static_cast<UINT>(bitmapHeight), whole.data(),
                                                  &request, DIB_RGB_COLORS);
    memory_.SelectObject(bitmap_);

    const int rows = std::min(height, bitmapHeight), columns = std::min(width_, bitmapWidth);
    for (int y = 0; y < rows; ++y) {
        std::uint32_t* row = pixels_.data() + static_cast<std::size_t>(y) * width_;
        if (lines == bitmapHeight) {
            const std::uint32_t* source = whole.data() + static_cast<std::size_t>(y) * bitmapWidth;
            // A 32-bit DIB holds 0x00RRGGBB; the encoder reads 0x00BBGGRR.
            for (int x = 0; x < columns; ++x) {
                const std::uint32_t c = source[x];
                row[x] = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
            }
        } else {
            for (int x = 0; x < columns; ++x) row[x] = memory_.GetPixel(x, y);
        }
    }
}

std::span<const std::uint32_t> DeviceContextPixels::Row(int y) {
    return std::span<const std::uint32_t>(pixels_).subspan(
        static_cast<std::size_t>(y) * static_cast<std::size_t>(width_),
        static_cast<std::size_t>(width_));
}

std::unique_ptr<quenfrel::PixelReader> DeviceContextBitmaps::Open(const quenfrel::FrameInfo& frame,
                                                                  std::string& error) {
    auto reader = std::make_unique<DeviceContextPixels>(window_, ::GetDC(window_));
    if (!reader->CreateMemoryDc()) {
        error = quenfrel::kMsgNoDeviceContext;
        return nullptr;
    }
    if (!reader->Select(static_cast<HBITMAP>(frame.hBitmap))) {
        error = quenfrel::kMsgCannotSelectBitmap;
        return nullptr;
    }
    reader->ReadAll(frame.width, frame.height);
    return reader;
}
