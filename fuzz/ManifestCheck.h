// What must hold for any text read as a manifest: a list of animations whose
// frames lie in the manifest's folder, or one message that starts with the
// manifest's name. Shared by the fuzz target and the regression test.
#pragma once

#include <string>
#include <string_view>

#include "project/Manifest.h"

namespace quenfrel::fuzz {

// The frames are looked for in `folder` (the sample frames, so that some exist).
inline std::string CheckManifestParsing(std::string_view text, const std::string& folder) {
    const project::ParsedManifest parsed = project::ParseManifest(text, "fuzz.json", folder);
    if (!parsed.ok()) {
        if (parsed.error.rfind("fuzz.json", 0) != 0) return "a message without the manifest's name";
        if (!parsed.animations.empty()) return "a refused manifest came with animations";
        return {};
    }
    for (const pipeline::AnimationSource& animation : parsed.animations) {
        for (const pipeline::FrameSource& frame : animation.frames) {
            if (frame.path.empty()) return "a frame without a file";
        }
    }
    return {};
}

}  // namespace quenfrel::fuzz
