#include "ui/OnionSkin.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/Colour.h"
#include "ui/DeviceContextPixels.h"
#include "ui/FramePictures.h"

namespace {

// More pixels than this are no longer a picture to line up by eye.
constexpr std::int64_t kMaxPixels = std::int64_t{4096} * 4096;
constexpr std::uint32_t kWhite = 0xFFFFFF;
// How much of its colour the frame before keeps, out of 256.
constexpr std::uint32_t kFaintness = 80;

RECT BoxOf(const quenfrel::FrameInfo& frame) {
    // Column x has the x offset x - centerX, row y the y offset y - centerY - height.
    const LONG left = -frame.centerX, top = -frame.centerY - frame.height;
    return RECT{left, top, left + frame.width, top + frame.height};
}

std::uint32_t Faint(std::uint32_t colour) {
    std::uint32_t faint = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t component = colour >> shift & 0xFF;
        faint |= (255 - ((255 - component) * kFaintness >> 8)) << shift;
    }
    return faint;
}

// Draws the frame's opaque pixels into the picture, whose box is `box`.
bool Draw(DeviceContextBitmaps& bitmaps, const quenfrel::FrameInfo& frame, const RECT& box,
          bool faint, std::vector<std::uint32_t>& pixels) {
    std::string error;
    std::unique_ptr<quenfrel::PixelReader> reader = bitmaps.Open(frame, error);
    if (!reader) return false;
    const RECT own = BoxOf(frame);
    const LONG width = box.right - box.left;
    for (int y = 0; y < frame.height; ++y) {
        const std::span<const std::uint32_t> row = reader->Row(y);
        std::uint32_t* out =
            pixels.data() + std::size_t(own.top - box.top + y) * width + (own.left - box.left);
        for (int x = 0; x < frame.width; ++x) {
            const std::uint32_t colour = row[static_cast<std::size_t>(x)] & 0xFFFFFF;
            if (quenfrel::IsTransparent(quenfrel::ColourToRgb555(colour))) continue;
            out[x] = faint ? Faint(colour) : colour;
        }
    }
    return true;
}

}  // namespace

OnionSkinPicture DrawOnionSkin(HWND window, const quenfrel::FrameInfo& frame,
                               const quenfrel::FrameInfo& under) {
    if (frame.width <= 0 || frame.height <= 0 || under.width <= 0 || under.height <= 0) return {};
    const RECT a = BoxOf(frame), b = BoxOf(under);
    const RECT box{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                   std::max(a.bottom, b.bottom)};
    const std::int64_t width = box.right - box.left, height = box.bottom - box.top;
    if (width * height > kMaxPixels) return {};
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height), kWhite);
    DeviceContextBitmaps bitmaps(window);
    if (!Draw(bitmaps, under, box, true, pixels) || !Draw(bitmaps, frame, box, false, pixels))
        return {};
    OnionSkinPicture picture;
    picture.bitmap = BitmapOfPixels(static_cast<int>(width), static_cast<int>(height), pixels);
    picture.box = box;
    return picture;
}
