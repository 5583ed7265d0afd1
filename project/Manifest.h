// A manifest: a JSON file that lists a build's animations, in order, each with
// its name, block number and frames:
//
//   {"animations": [{"name": "Walk", "block": 12,
//                    "frames": [{"file": "walk/1.bmp", "center": {"x": 6, "y": 0}},
//                               {"file": "walk/2.bmp"}]}]}
//
// A frame's file (a .bmp or a .png) is relative to the manifest's folder;
// without "center" it takes the default center of its picture. A frame or an
// animation may give "anchor" instead ("bottom-center", "50%,0%"; see
// Anchors.h), never both; an animation's "center" or "anchor" is that of each
// of its frames that gives none. "frames" may also name a folder ("walk/"),
// whose .bmp and .png files are the frames in natural order. Every key is
// required except "center" and "anchor", and no other keys are taken.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/Sources.h"

namespace quenfrel::project {

struct ParsedManifest {
    std::vector<pipeline::AnimationSource> animations;
    // "FILE:LINE:COLUMN: what is wrong" for the first problem; empty when fine.
    std::string error;
    bool ok() const { return error.empty(); }
};

// Whether the frame files a manifest names are looked at: a build checks that
// each can be read; the names of an unpack's animations need only the text.
enum class FrameFiles { kChecked, kNotLookedAt };

// Reads the manifest at `path` and checks that every frame file it names can be read.
// Without, a folder named by "frames" stands as one frame of that path.
ParsedManifest ReadManifest(const std::string& path, FrameFiles files = FrameFiles::kChecked);

// The same for a manifest's text; `shownName` starts its messages and `folder`
// is where its frame files are.
ParsedManifest ParseManifest(std::string_view text, const std::string& shownName,
                             const std::filesystem::path& folder,
                             FrameFiles files = FrameFiles::kChecked);

}  // namespace quenfrel::project
