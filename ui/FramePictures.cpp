/*
 * Turns a picture file into a bitmap by one of two routes. A PNG is decoded by the core and its
 * pixels are copied into a new 32-bit bitmap; other files go to the system's loader, and the core
 * is asked only for a reason when that fails. Every failure comes back as a FramePicture without a
 * bitmap and with an error text, so callers check ok() before using the size.
 */
#include "ui/FramePictures.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>

#include "model/ByteSources.h"
#include "model/PixelRules.h"
#include "picture/FrameFile.h"
#include "picture/PngDecoder.h"
#include "ui/WholeFile.h"

namespace {

bool IsPngFile(const std::wstring& path) {
    std::array<std::uint8_t, sizeof quenfrel::picture::kPngSignature> head{};
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // Only the bytes in fact read are passed on, so the zeros left in head by a short or
    // unreadable file don't count as its content.
    return quenfrel::picture::HasPngSignature(
        std::span<const std::uint8_t>(head.data(), static_cast<std::size_t>(in.gcount())));
}

// Every pixel opaque, should a control draw the bitmap with its alpha.
constexpr std::uint32_t kOpaque = 0xFF000000;

// The bitmap stays null, which is what makes ok() false.
FramePicture Failed(std::string error) {
    FramePicture picture;
    picture.error = std::move(error);
    return picture;
}

// The whole picture through the core's frame loader, drawn by the default
// pixel rules: opaque, or white where transparent.
FramePicture Decoded(const std::wstring& path) {
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return Failed("the file cannot be read");
    quenfrel::MemorySource file(bytes);
    // The callback is given the picture's size and asks for all of it, from 0, 0.
    quenfrel::picture::FrameWindowResult decoded = quenfrel::picture::LoadFrameWindow(
        file, {}, quenfrel::PixelRules{}, [](std::int32_t width, std::int32_t height) {
            return quenfrel::picture::PixelWindow{0, 0, width, height};
        });
    if (!decoded.ok()) return Failed(std::move(decoded.problem->reason));
    const quenfrel::picture::Image& image = decoded.picture.held;
    FramePicture picture;
    picture.bitmap = BitmapOfPixels(image.width, image.height, image.pixels);
    if (!picture.bitmap) return Failed("the system can't make a bitmap of its size");
    picture.width = image.width;
    picture.height = image.height;
    return picture;
}

}  // namespace

FramePicture LoadFramePicture(const std::wstring& path) {
    if (IsPngFile(path)) return Decoded(path);
    auto* bitmap = static_cast<HBITMAP>(
        ::LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (!bitmap) {
        // The core tells why, where it can; it reads some files the system's loader refuses.
        FramePicture decoded = Decoded(path);
        // The handle is deleted but stays non-null in `decoded`, so ok() below still tells whether
        // the core could read the file.
        if (decoded.bitmap) ::DeleteObject(decoded.bitmap);
        return Failed(decoded.ok() ? "the system's bitmap loader can't read it" : decoded.error);
    }
    FramePicture picture;
    picture.bitmap = bitmap;
    const SIZE size = BitmapSize(bitmap);
    picture.width = size.cx;
    picture.height = size.cy;
    return picture;
}

// The pixel memory belongs to the bitmap: `bits` is valid until the bitmap is deleted and must not
// be freed by itself. On failure both are null.
HBITMAP CreatePictureBitmap(int width, int height, std::uint32_t*& bits) {
    bits = nullptr;
    // A negative height has to be refused here, since its sign would turn the row order round
    // below.
    if (width <= 0 || height <= 0) return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* memory = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
    if (bitmap && !memory) {
        ::DeleteObject(bitmap);
        return nullptr;
    }
    bits = static_cast<std::uint32_t*>(memory);
    return bitmap;
}

HBITMAP BitmapOfPixels(int width, int height, std::span<const std::uint32_t> colourRefs) {
    std::uint32_t* bits = nullptr;
    HBITMAP bitmap = CreatePictureBitmap(width, height, bits);
    if (!bitmap) return nullptr;
    // The smaller of the two counts keeps the loop inside both the bitmap and the span.
    const std::size_t count = std::min(std::size_t(width) * std::size_t(height), colourRefs.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t c = colourRefs[i];
        // Swaps red and blue and sets the alpha: red, 0x000000FF, becomes 0xFFFF0000.
        bits[i] = kOpaque | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    }
    ::GdiFlush();
    return bitmap;
}

SIZE BitmapSize(HBITMAP bitmap) {
    // Zeroed first, so a handle that can't be queried gives 0 x 0.
    BITMAP info{};
    ::GetObjectA(bitmap, sizeof info, &info);
    return SIZE{info.bmWidth, info.bmHeight};
}
