// A manifest written: the one text that ParseManifest reads back, through
// nlohmann::json, laid out one animation and one frame a line so that a person
// can read and edit it:
//
//   {
//     "animations": [
//       {"name": "Walk", "block": 12, "frames": [
//         {"file": "walk/frame1.bmp", "center": {"x": 6, "y": 0}}
//       ]}
//     ]
//   }
#pragma once

#include <string>
#include <vector>

#include "pipeline/Sources.h"

namespace quenfrel::project {

// Each frame's `path` is written as it stands: relative to the manifest's
// folder, with "/" between names. A center or an anchor is written where one
// is given, the animation's own too.
std::string ManifestText(const std::vector<pipeline::AnimationSource>& animations);

}  // namespace quenfrel::project
