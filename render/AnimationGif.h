// An animation as an animated GIF: its frames on the common canvas, the
// animation's palette as the colour table with one index kept for transparency,
// played in a loop. Every animation has its GIF: when all 256 slots are used,
// each frame keeps for transparency a slot that it does not use itself, and a
// frame that uses every slot has the nearest pair of colours merged, for the
// GIF only.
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

struct GifFrame {
    std::vector<std::uint8_t> indices;  // width x height, rows from the top
    std::uint8_t transparent = 0;       // the index that shows nothing in this frame
};

// Colour `from` drawn as colour `to`, in the frames that use all 256.
struct GifMerge {
    std::uint8_t from = 0;
    std::uint8_t to = 0;
    std::vector<std::size_t> frames;  // the frames concerned, counted from 0
    std::size_t pixels = 0;           // the pixels moved in them
};

struct GifPicture {
    int width = 0;
    int height = 0;
    std::array<picture::Rgba, 256> colours{};  // the colour table; alpha is not used
    std::uint8_t transparent = 0;              // the index that shows nothing, unless a frame's own
    int delayCentiseconds = 10;                // how long each frame shows
    std::size_t frames = 0;
    // Frame i, made when it is written: one frame is held at a time.
    std::function<GifFrame(std::size_t)> frame;
    std::optional<GifMerge> merge;
};

// The delay of one frame at `fps` frames a second, rounded to hundredths.
int GifDelay(int fps);

// The index to draw transparent pixels with: a free palette slot, or else a slot
// that no run of the frames uses. Nothing when every one of the 256 is in use.
std::optional<std::uint8_t> TransparentIndex(const PatchEntry& entry);

GifPicture AnimationGif(const PatchEntry& entry, const CanvasBox& canvas, int fps);

}  // namespace quenfrel::render
