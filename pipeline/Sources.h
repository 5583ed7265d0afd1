// What a build is made of, wherever it was described: the animations in patch
// order, each with its block number and its frames in order, each frame a
// picture file and, when given, its center or anchor, and how its picture is
// drawn.
#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/PixelRules.h"
#include "picture/FrameFile.h"

namespace quenfrel::pipeline {

struct FrameCenter {
    std::int16_t x = 0;
    std::int16_t y = 0;
};

// A center given relative to the frame's size: the percentages of its width
// from the left edge and of its height up from the bottom edge.
struct FrameAnchor {
    int xPercent = 50;
    int yPercent = 50;
};

// The center an anchor gives a frame of this size: (50%, 50%) is the default
// center, (50%, 0%) the middle of the bottom edge.
inline FrameCenter AnchoredCenter(FrameAnchor anchor, std::int32_t width, std::int32_t height) {
    const auto clamp = [](std::int64_t v) {
        return static_cast<std::int16_t>(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
    };
    return {clamp(std::int64_t{width} * anchor.xPercent / 100),
            clamp(-(std::int64_t{height} * anchor.yPercent / 100))};
}

// How a frame's picture is read and drawn (see picture/FrameFile.h, model/PixelRules.h).
// Every frame holds one: it is kept small, as a project may have many thousands.
struct FrameDrawing {
    picture::FrameFileOptions file;
    PixelRules rules;
    // Starts the lines of notes (what was done that changes nothing visible):
    // a text that lasts as long as the program, such as a constant; empty: the
    // notes are not told.
    std::string_view notePrefix{};
    // The alpha handling was chosen (--alpha-threshold, --alpha-dither): what
    // it did to partial alpha is a note, not a warning.
    bool alphaChosen = false;
};

struct FrameSource {
    std::string path;  // UTF-8
    // At most one of the two; the default center of the picture when neither.
    std::optional<FrameCenter> center;
    std::optional<FrameAnchor> anchor;
    FrameDrawing drawing;
};

struct AnimationSource {
    std::string name;  // labels the animation in messages; not part of the patch
    std::int32_t blockNumber = 0;
    std::vector<FrameSource> frames;
    // For every frame that has neither of its own (at most one of the two).
    std::optional<FrameCenter> center;
    std::optional<FrameAnchor> anchor;
    // How warnings name the animation where it was given, as in
    // "walk.json:3:5: animation Walk (block 12)" or "--anim Walk:12".
    std::string place;
};

}  // namespace quenfrel::pipeline
