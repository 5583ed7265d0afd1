// The arguments of `quenfrel build`, read into the animations and frames they
// name, in the order given. Nothing here touches a file.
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
};

struct BuildArguments {
    bool help = false;
    std::string output;
    std::vector<AnimationArgument> animations;
};

struct ParsedBuildArguments {
    BuildArguments arguments;
    std::string error;  // one sentence naming the argument at fault; empty when fine
    bool ok() const { return error.empty(); }
};

ParsedBuildArguments ParseBuildArguments(std::span<const std::string> args);

}  // namespace quenfrel::cli
