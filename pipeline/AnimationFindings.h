// What an animation's frames met that its artist may want to know, counted
// frame by frame and told once for the whole animation: each finding with its
// counts, the frames concerned (the first few named) and what to do. Warnings
// are possible losses; notes tell what was done that changes nothing visible.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/PixelRules.h"
#include "pipeline/Sources.h"

namespace quenfrel::pipeline {

// The sides of a frame's picture past the reach of its runs (-512..511 from its center).
enum ReachSide : unsigned { kLeft = 1, kRight = 2, kAbove = 4, kBelow = 8 };

// What one frame's job found, beside its messages.
struct FrameFindings {
    PixelCounts counts;           // what the pixel rules did
    bool hasAlpha = false;        // the file has an alpha channel
    std::uint64_t pastReach = 0;  // opaque pixels left out, past reach
    unsigned pastReachSides = 0;  // ReachSide bits of where they lie
    std::string centerOutside;    // how its given center lies outside its picture
    bool empty = false;           // no pixel is drawn
    std::size_t paletteFull = 0;  // pixels whose colour found the palette full
};

// The messages of an animation whose frames, in order, found `frames`; each
// line starts with `prefix` (warnings) or the frames' note prefix (notes,
// untold when it is empty), then the animation's place.
std::string AnimationMessages(const AnimationSource& animation,
                              const std::vector<FrameFindings>& frames, const std::string& prefix);

}  // namespace quenfrel::pipeline
