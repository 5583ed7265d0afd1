// The arguments of `quenfrel build`, read into the animations and frames they
// name, in the order given. Nothing here touches a file: a frame argument that
// names a folder, and a manifest, are read by ResolveBuildInputs.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "cli/options/CommandSyntax.h"
#include "pipeline/Sources.h"

namespace quenfrel::cli {

// On the command line a frame or an animation is given by its arguments.
using pipeline::FrameAnchor;
using pipeline::FrameCenter;
using pipeline::FrameDrawing;
using FrameArgument = pipeline::FrameSource;
using AnimationArgument = pipeline::AnimationSource;

// How the frames' pictures are drawn and their colours fitted.
struct FrameOptions {
    bool bmpAlpha = false;     // --alpha: the alpha mask of 32-bit BMP frames
    int alphaThreshold = 128;  // alpha below this is transparent
    bool alphaDither = false;  // --alpha-dither: a stipple instead of the threshold
    bool alphaChosen = false;  // --alpha-threshold or --alpha-dither given
    bool keepBlack = false;
    bool keepWhite = false;
    bool quantize = false;
    bool dither = false;
};

struct BuildArguments {
    bool help = false;
    bool quiet = false;    // no progress line and no summary; warnings and errors are told
    bool strict = false;   // every warning fails the build
    bool verbose = false;  // notes are told too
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

// Its option table and the texts of its --help.
const options::CommandSyntax& BuildSyntax();

}  // namespace quenfrel::cli
