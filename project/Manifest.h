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

#include <cstddef>
#include <filesystem>
#include <functional>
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

// The first problem with the files of the frames a manifest names, in project
// order, as a message that starts with the frame's place, `placeOf(index)`;
// empty when there is none. A file that can't be read is told before any
// problem of the text after it, as the text is read in order.
using FrameFileCheck =
    std::function<std::string(const std::vector<pipeline::AnimationSource>& animations,
                              const std::function<std::string(std::size_t frame)>& placeOf)>;

// Reads a manifest's text; `shownName` starts its messages and `folder` is where
// its frame files are. The files are checked through `checkFiles` when given
// (the build gives its check; a reader of names alone gives none).
ParsedManifest ParseManifest(std::string_view text, const std::string& shownName,
                             const std::filesystem::path& folder,
                             const FrameFileCheck& checkFiles = {});

}  // namespace quenfrel::project
