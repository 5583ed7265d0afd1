// The arguments of `quenfrel build`, read into the animations and frames they
// name, in the order given. Nothing here touches a file: a frame argument that
// names a folder, and a manifest, are read by ResolveBuildInputs.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "build/Sources.h"

namespace quenfrel::cli {

// On the command line a frame or an animation is given by its arguments.
using build::FrameCenter;
using FrameArgument = build::FrameSource;
using AnimationArgument = build::AnimationSource;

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
