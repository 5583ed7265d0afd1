// An animation as an animated GIF: its frames on the common canvas, the
// animation's palette as the colour table with one index kept for transparency,
// played in a loop. Every animation has its GIF: when all 256 slots are used,
// each frame keeps for transparency a slot that it does not use itself, and a
// frame that uses every slot has the nearest pair of colours merged, for the
// GIF only.
#pragma once

#include <cstdint>
#include <optional>

#include "patch/PatchReader.h"
#include "picture/GifWriter.h"
#include "render/FrameCanvas.h"

namespace quenfrel::render {

inline constexpr int kMinFps = 1;
inline constexpr int kMaxFps = 50;  // a GIF delay counts hundredths of a second
inline constexpr int kDefaultFps = 10;

// The delay of one frame at `fps` frames a second, rounded to hundredths.
int GifDelay(int fps);

// The index to draw transparent pixels with: a free palette slot, or else a slot
// that no run of the frames uses. Nothing when every one of the 256 is in use.
std::optional<std::uint8_t> TransparentIndex(const PatchEntry& entry);

picture::GifPicture AnimationGif(const PatchEntry& entry, const CanvasBox& canvas, int fps);

}  // namespace quenfrel::render
