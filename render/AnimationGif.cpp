#include "render/AnimationGif.h"

#include <bitset>
#include <cmath>

#include "render/CommonCanvas.h"

namespace quenfrel::render {

int GifDelay(int fps) {
    return std::max(1, static_cast<int>(std::lround(100.0 / fps)));
}

std::optional<std::uint8_t> TransparentIndex(const PatchEntry& entry) {
    for (std::size_t slot = 0; slot < entry.palette.size(); ++slot) {
        if (entry.palette[slot] == 0) return static_cast<std::uint8_t>(slot);
    }
    std::bitset<256> used;
    for (const PatchFrame& frame : entry.frames) {
        for (const std::uint8_t index : frame.indices) used.set(index);
    }
    for (std::size_t slot = 0; slot < used.size(); ++slot) {
        if (!used.test(slot)) return static_cast<std::uint8_t>(slot);
    }
    return std::nullopt;
}

std::optional<GifPicture> AnimationGif(const PatchEntry& entry, const CanvasBox& canvas, int fps) {
    const std::optional<std::uint8_t> transparent = TransparentIndex(entry);
    if (!transparent) return std::nullopt;
    GifPicture picture;
    picture.width = canvas.Width();
    picture.height = canvas.Height();
    for (std::size_t slot = 0; slot < entry.palette.size(); ++slot) {
        if (entry.palette[slot] != 0) picture.colours[slot] = WidenRgb555(entry.palette[slot]);
    }
    picture.transparent = *transparent;
    picture.delayCentiseconds = GifDelay(fps);
    picture.frames = entry.frames.size();
    picture.frame = [&entry, canvas, index = *transparent](std::size_t f) {
        return IndexFrameOnCanvas(entry.frames[f], entry.palette, canvas, index);
    };
    return picture;
}

}  // namespace quenfrel::render
