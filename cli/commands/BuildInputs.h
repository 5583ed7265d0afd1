// Turns the arguments of `quenfrel build` into the plain list of animations and
// frame files the build writes: reads the manifest into the animations, and
// puts each frame argument that names a folder's frames in its place.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli/commands/BuildArguments.h"
#include "cli/commands/FrameFiles.h"
#include "project/Manifest.h"

namespace quenfrel::cli {

// The looks at a manifest's frame files, which go on while the build starts:
// a file that can't be read is the manifest's first problem, told alone in
// place of anything the build would tell.
class ManifestFileCheck {
public:
    // That problem, once every look has ended (waited for the first time
    // only); empty when every file can be read, or without a manifest.
    const std::string& Problem();

private:
    friend std::string ResolveBuildInputs(BuildArguments&, ManifestFileCheck&);
    std::unique_ptr<FrameFileLooks> looks_;
    project::FramePlaces places_;
    std::optional<std::string> problem_;
};

// Empty when fine; otherwise one sentence naming the manifest's place, the
// folder or the argument at fault. A manifest's files are still being looked
// at through `check` when it returns.
std::string ResolveBuildInputs(BuildArguments& arguments, ManifestFileCheck& check);

}  // namespace quenfrel::cli
