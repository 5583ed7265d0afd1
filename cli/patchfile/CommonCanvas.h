// An animation's common canvas: one picture size and one center for all its
// frames, the smallest that holds every frame's picture (see FramePicture.h)
// with the frames' centers on the same point. Frames drawn on it can be played
// one after the other without jittering.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cli/patchfile/FramePicture.h"
#include "cli/patchfile/RgbaImage.h"
#include "patch/PatchReader.h"

namespace quenfrel::cli {

struct CommonCanvas {
    int width = 0;
    int height = 0;
    int centerColumn = 0;  // where every frame's center falls
    int centerRow = 0;
};

// Where a frame's picture lies: its size and the column and row of its center.
struct FramePlace {
    int width = 0;
    int height = 0;
    int centerColumn = 0;
    int centerRow = 0;
};

inline FramePlace PlaceOf(const FramePicture& picture) {
    return {picture.image.width(), picture.image.height(), picture.centerColumn, picture.centerRow};
}

// Nothing when the canvas would exceed kMaxPicturePixels, or for no frames.
std::optional<CommonCanvas> CommonCanvasOf(std::span<const FramePlace> places);

// The canvas of an animation's frames, each placed as DrawFrame places it.
std::optional<CommonCanvas> CommonCanvasOf(const PatchEntry& entry);

// A frame's picture moved onto the canvas; the rest is transparent.
RgbaImage PlaceOnCanvas(const FramePicture& picture, const CommonCanvas& canvas);

// A frame drawn on the canvas as palette indices, a row after another; pixels
// that no run covers, or whose slot is free, hold `transparent`.
std::vector<std::uint8_t> IndexFrameOnCanvas(const PatchFrame& frame, const Palette& palette,
                                             const CommonCanvas& canvas, std::uint8_t transparent);

}  // namespace quenfrel::cli
