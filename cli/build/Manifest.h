// A manifest: a JSON file that lists a build's animations, in order, each with
// its name, block number and frames:
//
//   {"animations": [{"name": "Walk", "block": 12,
//                    "frames": [{"file": "walk/1.bmp", "center": {"x": 6, "y": 0}},
//                               {"file": "walk/2.bmp"}]}]}
//
// A frame's file is relative to the manifest's folder; without "center" it
// takes the default center of its picture. Every key is required except
// "center", and no other keys are taken.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cli/build/BuildArguments.h"

namespace quenfrel::cli {

struct ParsedManifest {
    std::vector<AnimationArgument> animations;
    // "FILE:LINE:COLUMN: what is wrong" for the first problem; empty when fine.
    std::string error;
    bool ok() const { return error.empty(); }
};

// Reads the manifest at `path` and checks that every frame file it names can be read.
ParsedManifest ReadManifest(const std::string& path);

// The same for a manifest's text; `shownName` starts its messages and `folder`
// is where its frame files are.
ParsedManifest ParseManifest(std::string_view text, const std::string& shownName,
                             const std::filesystem::path& folder);

}  // namespace quenfrel::cli
