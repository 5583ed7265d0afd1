#include "ui/DeviceContextPixels.h"

#include <algorithm>

#include "ui/Messages.h"

namespace {

// A 32-bit DIB holds 0x00RRGGBB; the encoder reads 0x00BBGGRR.
void ToColourRefs(const std::uint32_t* source, std::uint32_t* target, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t c = source[i];
        target[i] = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
}

}  // namespace

DeviceContextPixels::~DeviceContextPixels() {
    ::ReleaseDC(window_, windowDc_);
    // memory_ deletes the memory device context; the bitmap stays the frame's.
}

bool DeviceContextPixels::Select(HBITMAP bitmap) {
    if (!bitmap) return false;
    // Selecting tells whether the bitmap can be read here. GetDIBits wants it
    // out of every device context, so it goes out again at once: under Wine
    // each selection of a device-dependent bitmap costs tens of microseconds.
    HGDIOBJ previous = memory_.SelectObject(bitmap);
    if (!previous) return false;
    memory_.SelectObject(previous);
    bitmap_ = bitmap;
    return true;
}

void DeviceContextPixels::ReadAll(int width, int height) {
    width_ = std::max(width, 0);
    height = std::max(height, 0);
    const std::size_t count = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height);
    pixels_.clear();
    if (count == 0) return;

    BITMAP info{};
    ::GetObjectA(bitmap_, sizeof info, &info);
    const int bitmapWidth = info.bmWidth, bitmapHeight = info.bmHeight;
    BITMAPINFO request{};
    request.bmiHeader.biSize = sizeof request.bmiHeader;
    request.bmiHeader.biWidth = bitmapWidth;
    request.bmiHeader.biHeight = -bitmapHeight;  // top-down rows
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = 32;
    request.bmiHeader.biCompression = BI_RGB;
    const auto readInto = [&](std::uint32_t* bits) {
        return ::GetDIBits(memory_.GetSafeHdc(), bitmap_, 0, static_cast<UINT>(bitmapHeight), bits,
                           &request, DIB_RGB_COLORS);
    };

    // The frame has its bitmap's size as a rule: its rows are read into place.
    if (bitmapWidth == width_ && bitmapHeight == height) {
        pixels_.resize(count);
        if (readInto(pixels_.data()) == height) {
            ToColourRefs(pixels_.data(), pixels_.data(), count);
            return;
        }
    }
    // Pixels outside the bitmap read as GetPixel gives them: all bits set.
    pixels_.assign(count, CLR_INVALID);
    const int rows = std::min(height, bitmapHeight), columns = std::min(width_, bitmapWidth);
    if (rows <= 0 || columns <= 0) return;
    std::vector<std::uint32_t> whole(static_cast<std::size_t>(bitmapWidth) *
                                     static_cast<std::size_t>(bitmapHeight));
    if (readInto(whole.data()) == bitmapHeight) {
        for (int y = 0; y < rows; ++y)
            ToColourRefs(whole.data() + static_cast<std::size_t>(y) * bitmapWidth,
                         pixels_.data() + static_cast<std::size_t>(y) * width_,
                         static_cast<std::size_t>(columns));
        return;
    }
    // When the bulk read fails, pixel by pixel from the selected bitmap.
    HGDIOBJ previous = memory_.SelectObject(bitmap_);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            pixels_[static_cast<std::size_t>(y) * width_ + x] = memory_.GetPixel(x, y);
    if (previous) memory_.SelectObject(previous);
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
        error = kMsgNoDeviceContext;
        return nullptr;
    }
    if (!reader->Select(static_cast<HBITMAP>(frame.hBitmap))) {
        error = kMsgCannotSelectBitmap;
        return nullptr;
    }
    reader->ReadAll(frame.width, frame.height);
    return reader;
}
