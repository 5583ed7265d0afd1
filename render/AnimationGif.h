// An animation as an animated GIF: its frames on the common canvas, the
// animation's palette as the colour table with one index kept for transparency,
// played in a loop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "patch/PatchReader.h"
#include "picture/RgbaImage.h"
#include "render/FrameCanvas.h"

namespace quenfrel::render {

inline constexpr int kMinFps = 1;
inline constexpr int kMaxFps = 50;  // a GIF delay counts hundredths of a second
inline constexpr int kDefaultFps = 10;

struct GifPicture {
    int width = 0;
    int height = 0;
    std::array<picture::Rgba, 256> colours{};  // the colour table; alpha is not used
    std::uint8_t transparent = 0;              // the index that shows nothing
    int delayCentiseconds = 10;                // how long each frame shows
    std::size_t frames = 0;
    // Frame i's indices, width x height, rows from the top.
    std::function<std::vector<std::uint8_t>(std::size_t)> frame;
};

// The delay of one frame at `fps` frames a second, rounded to hundredths.
int GifDelay(int fps);

// The index to draw transparent pixels with: a free palette slot, or else a slot
// that no run of the frames uses. Nothing when every one of the 256 is in use.
std::optional<std::uint8_t> TransparentIndex(const PatchEntry& entry);

// Nothing when every palette slot is in use (see TransparentIndex).
std::optional<GifPicture> AnimationGif(const PatchEntry& entry, const CanvasBox& canvas, int fps);

}  // namespace quenfrel::render
