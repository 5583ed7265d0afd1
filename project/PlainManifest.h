// A manifest in its plain form, as this program writes one: ASCII text without
// escapes, whole numbers written plainly, only the keys a manifest takes and
// each once, every frame listed by its file. Read in one pass without the JSON
// parser, about ten times faster; any other text, a problem included, is left
// to the full reader (Manifest.h), which reads the same manifest to the same
// animations and tells what is wrong.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/Sources.h"
#include "project/TextPosition.h"

namespace quenfrel::project {

struct PlainManifest {
    std::vector<pipeline::AnimationSource> animations;
    std::vector<TextPosition> fileAt;  // per frame in project order, where its file is named
};

// Reads the manifest's animations into `manifest`, as ParseManifest reads them
// from the same text; false when the text is not in the plain form. Out of
// memory, std::bad_alloc passes on, `manifest` holding what was read.
bool ReadPlainManifest(std::string_view text, const std::string& shownName,
                       const std::filesystem::path& folder, PlainManifest& manifest);

}  // namespace quenfrel::project
