// The arguments of `quenfrel build`, read into the animations and frames they
// name, in the order given. Nothing here touches a file: a frame argument that
// names a folder, and a manifest, are read by ResolveBuildInputs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quenfrel::cli {

struct FrameCenter {
    std::int16_t x = 0;
    std::int16_t y = 0;
};

struct FrameArgument {
    std::string path;
    std::optional<FrameCenter> center;  // the default center of the picture when absent
};

struct AnimationArgument {
    std::string name;  // labels the animation in messages; not part of the patch
    std::int32_t blockNumber = 0;
    std::vector<FrameArgument> frames;
    // How warnings name the animation where it was given, as in
    // "walk.json:3:5: animation Walk (block 12)"; empty: "--anim NAME:BLOCK".
    std::string place;
};

struct BuildArguments {
    bool help = false;
    bool quiet = false;    // no progress and no warnings; errors are still told
    unsigned threads = 0;  // decoding and encoding threads; 0: one a core, at most 8
    std::string output;
    std::string manifest;  // lists the animations instead of --anim when given
    std::vector<AnimationArgument> animations;
};

struct ParsedBuildArguments {
    BuildArguments arguments;
    std::string error;  // one sentence naming the argument at fault; empty when fine
    bool ok() const { return error.empty(); }
};

ParsedBuildArguments ParseBuildArguments(std::span<const std::string> args);

}  // namespace quenfrel::cli
