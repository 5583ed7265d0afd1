// A manifest read from its file, for the commands that take one: build (with
// the check of its frames' files), and unpack's and preview's --names (its
// names alone, matched to the patch's animations).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "project/Manifest.h"

namespace quenfrel::cli {

project::ParsedManifest ReadManifestFile(const std::string& path,
                                         project::FrameFileCheck* checkFiles = nullptr);

// A patch's animation as --names matches it: its block, and whether it has frames.
struct PatchAnimation {
    std::int64_t block = 0;
    bool hasFrames = false;
};

// The names --names gives the patch's animations, one an animation, or why
// the manifest can't be read.
struct ManifestNames {
    std::string error;
    bool fit = false;                // false: the manifest is of other animations
    std::vector<std::string> names;  // when they fit; empty for animations without frames
    std::size_t given = 0;           // the manifest's animations with frames
    std::size_t wanted = 0;          // the patch's
};

// The manifest's animations with frames (the others are not in a patch) give
// their names to the patch's with frames when they have the same blocks in order.
ManifestNames NamesForPatch(const std::string& manifestPath,
                            const std::vector<PatchAnimation>& animations);

}  // namespace quenfrel::cli
