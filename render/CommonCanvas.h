// An animation's common canvas: one box of offsets from the center for all its
// frames, the smallest that holds every frame's bbox canvas (its runs with its
// center, see FrameCanvas.h) with the frames' centers on the same pixel. Frames
// drawn on it play one after the other without jittering. A run reaches only so
// far from its center, so the canvas stays within 5120 x 1025 pixels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "patch/PatchReader.h"
#include "render/FrameCanvas.h"

namespace quenfrel::render {

// The box that holds all of `canvases`; {0, 0, 1, 1} for none.
CanvasBox CommonCanvasOf(std::span<const CanvasBox> canvases);
CanvasBox CommonCanvasOf(const PatchEntry& entry);

// A frame drawn on the canvas as palette indices, a row after another; pixels
// that no run covers, or whose slot is free, hold `transparent`.
std::vector<std::uint8_t> IndexFrameOnCanvas(const PatchFrame& frame, const Palette& palette,
                                             const CanvasBox& canvas, std::uint8_t transparent);

}  // namespace quenfrel::render
