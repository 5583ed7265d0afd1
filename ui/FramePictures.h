// A frame's picture as the window holds it: a bitmap. A ".bmp" file is loaded
// by the system's bitmap loader, as Add Image always did; a ".png" file is
// decoded by the core and drawn by the command line's default pixel rules
// (alpha below 128 transparent, shown white), so the preview shows the frame
// as the patch will hold it. Files are told apart by their first bytes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct FramePicture {
    HBITMAP bitmap = nullptr;  // the caller's to delete
    int width = 0;
    int height = 0;
    std::string error;  // why it can't be read, to follow the file's name and a colon
    bool ok() const { return bitmap != nullptr; }
};

FramePicture LoadFramePicture(const std::wstring& path);

// A new bitmap of width x height pixels, rows from the top, whose pixels are
// `bits` as 0xAARRGGBB; null when the system can't make one that large.
HBITMAP CreatePictureBitmap(int width, int height, std::uint32_t*& bits);

// A bitmap holding width x height colours 0x00BBGGRR, rows from the top, all
// opaque; null when the system can't make it.
HBITMAP BitmapOfPixels(int width, int height, std::span<const std::uint32_t> colourRefs);

// A bitmap's size in pixels.
SIZE BitmapSize(HBITMAP bitmap);
