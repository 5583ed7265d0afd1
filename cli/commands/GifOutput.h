// The GIF files that `preview --gif` and `extract --gif` write: one per
// animation, named like the animation's pictures (entryNN_blockB.gif).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "patch/PatchReader.h"
#include "render/FrameCanvas.h"

namespace quenfrel::cli {

struct GifOutcome {
    bool written = false;
    std::string text;          // "wrote PATH: ..." when written, else the path and why not
    bool paletteFull = false;  // not written for the animation's own sake, not the output's
};

// The usage error of --gif and --fps given together as they were, or nothing
// when they fit: --fps needs --gif, and --gif a build that writes GIF files.
std::string GifOptionsError(bool gif, bool fpsGiven);

// Writes entry `e` of `entries` on `canvas` into `folder`.
GifOutcome WriteEntryGif(const PatchEntry& entry, std::size_t e, std::size_t entries,
                         const render::CanvasBox& canvas, const std::filesystem::path& folder,
                         int fps);

}  // namespace quenfrel::cli
