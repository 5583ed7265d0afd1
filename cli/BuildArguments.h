// The arguments of `quenfrel build`, read into the animations and frames they
// name, in the order given. Nothing here touches a file: a frame argument that
// names a folder, and a manifest, are read by ResolveBuildInputs.
#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bmp/FrameFile.h"
#include "model/PixelRules.h"

namespace quenfrel::cli {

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

// The center an anchor gives a frame of this size.
inline FrameCenter AnchoredCenter(FrameAnchor anchor, std::int32_t width, std::int32_t height) {
    const auto clamp = [](std::int64_t v) {
        return static_cast<std::int16_t>(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
    };
    return {clamp(std::int64_t{width} * anchor.xPercent / 100),
            clamp(-(std::int64_t{height} * anchor.yPercent / 100))};
}

// How a frame's picture is read and drawn (see bmp/FrameFile.h, model/PixelRules.h).
struct FrameDrawing {
    bmp::FrameFileOptions file;
    PixelRules rules;
};

struct FrameArgument {
    std::string path;
    // At most one of the two; the default center of the picture when neither.
    std::optional<FrameCenter> center;
    std::optional<FrameAnchor> anchor;
    FrameDrawing drawing;  // the build's options, the same for every frame
};

struct AnimationArgument {
    std::string name;  // labels the animation in messages; not part of the patch
    std::int32_t blockNumber = 0;
    std::vector<FrameArgument> frames;
    // For every frame that has neither of its own (at most one of the two).
    std::optional<FrameCenter> center;
    std::optional<FrameAnchor> anchor;
    // How warnings name the animation where it was given, as in
    // "walk.json:3:5: animation Walk (block 12)"; empty: "--anim NAME:BLOCK".
    std::string place;
};

// How the frames' pictures are drawn and their colours fitted.
struct FrameOptions {
    bool bmpAlpha = false;     // --alpha: the alpha mask of 32-bit BMP frames
    int alphaThreshold = 128;  // alpha below this is transparent
    bool keepBlack = false;
    bool keepWhite = false;
    bool quantize = false;
    bool dither = false;
};

struct BuildArguments {
    bool help = false;
    bool quiet = false;    // no progress line and no summary; warnings and errors are told
    bool strict = false;   // every warning fails the build
    unsigned threads = 0;  // decoding and encoding threads; 0: one a core, at most 8
    std::string output;
    std::string manifest;  // lists the animations instead of --anim when given
    FrameOptions frameOptions;
    std::vector<AnimationArgument> animations;
};

struct ParsedBuildArguments {
    BuildArguments arguments;
    std::string error;  // one sentence naming the argument at fault; empty when fine
    bool ok() const { return error.empty(); }
};

ParsedBuildArguments ParseBuildArguments(std::span<const std::string> args);

}  // namespace quenfrel::cli
