// The GIF files that `preview --gif` and `extract --gif` write: one per
// animation, named like the animation's pictures (entryNN_blockB.gif).
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>

#include "cli/options/ParseOptions.h"
#include "patch/PatchReader.h"
#include "render/AnimationGif.h"
#include "render/FrameCanvas.h"

namespace quenfrel::cli {

struct GifOutcome {
    bool written = false;
    std::string text;  // "wrote PATH: ..." when written, else the path and why not
};

// The options of both commands.
inline constexpr options::Option kGifOption =
    options::Flag("--gif",
                  "also writes entryNN_blockB.gif for every animation: its\n"
                  "frames on the common canvas, its palette as the colour\n"
                  "table with one index kept for transparency, looping");
inline constexpr options::Option kFpsOption =
    options::Number("--fps", "N", render::kMinFps, render::kMaxFps, "number of frames a second",
                    "the GIFs' speed in frames a second, 1 to 50 (default 10);\n"
                    "a GIF counts time in hundredths of a second, so 30 plays\n"
                    "at 33");

// What preview and extract take alike: the patch, the folder given with -o,
// --gif and --fps, read by the command's table. A usage error is in
// `parsed.error`; --fps needs --gif, and --gif a build that writes GIF files.
struct FolderAndGifArguments {
    options::ParsedOptions parsed;
    std::string folder;
    bool gif = false;
    int fps = render::kDefaultFps;
};

FolderAndGifArguments ParseFolderAndGifArguments(const options::CommandSyntax& syntax,
                                                 std::span<const std::string> args);

// Writes entry `e` of `entries` on `canvas` into `folder`.
GifOutcome WriteEntryGif(const PatchEntry& entry, std::size_t e, std::size_t entries,
                         const render::CanvasBox& canvas, const std::filesystem::path& folder,
                         int fps);

}  // namespace quenfrel::cli
