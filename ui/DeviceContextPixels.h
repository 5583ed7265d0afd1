// Reads a frame's bitmap through the platform's device contexts: the main
// window's device context and a memory device context compatible with it, into
// which the frame's bitmap must be selectable. All pixels are fetched in one call
// and handed to the encoder row by row, as 0x00BBGGRR like GetPixel gives them.
// The device contexts are given back when the reader goes, on every way out.
#pragma once

#include <windows.h>

#include <vector>

#include "framework/CDC.h"
#include "model/PixelReader.h"

class DeviceContextPixels : public quenfrel::PixelReader {
public:
    DeviceContextPixels(HWND window, HDC windowDc) : window_(window), windowDc_(windowDc) {}
    ~DeviceContextPixels() override;

    // Makes the memory device context; false when it can't be made.
    bool CreateMemoryDc() { return memory_.CreateCompatibleDC(windowDc_) != FALSE; }
    // Checks that the bitmap can be selected (and takes it out again); false
    // when it can't be.
    bool Select(HBITMAP bitmap);
    // Reads width x height pixels of that bitmap.
    void ReadAll(int width, int height);

    std::span<const std::uint32_t> Row(int y) override;

private:
    HWND window_;
    HDC windowDc_;
    CDC memory_;
    HBITMAP bitmap_ = nullptr;
    int width_ = 0;
    std::vector<std::uint32_t> pixels_;
};

class DeviceContextBitmaps : public quenfrel::BitmapAccess {
public:
    explicit DeviceContextBitmaps(HWND window) : window_(window) {}
    std::unique_ptr<quenfrel::PixelReader> Open(const quenfrel::FrameInfo& frame,
                                                std::string& error) override;

private:
    HWND window_;
};
