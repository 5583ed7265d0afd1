// A manifest read from its file, for the commands that take one: build (with
// the check of its frames' files) and unpack's --names (its names alone).
#pragma once

#include <string>

#include "project/Manifest.h"

namespace quenfrel::cli {

project::ParsedManifest ReadManifestFile(const std::string& path,
                                         const project::FrameFileCheck& checkFiles = {});

}  // namespace quenfrel::cli
