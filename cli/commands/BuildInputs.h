// Turns the arguments of `quenfrel build` into the plain list of animations and
// frame files the build writes: reads the manifest into the animations, and
// puts each frame argument that names a folder's frames in its place.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "cli/commands/BuildArguments.h"
#include "cli/commands/FrameFiles.h"
#include "project/Manifest.h"

namespace quenfrel::cli {

// The looks at a manifest's frame files: a file that can't be read is the
// manifest's first problem, told alone in place of anything the build would
// tell. A file the build has opened is known to be there; the others are
// looked at once something is to be told, so that a build that tells nothing
// until its end opens each file once, and looks at none.
class ManifestFileCheck {
public:
    // That problem, once the files not opened are looked at (the first time
    // only); empty when every file can be read, or without a manifest.
    const std::string& Problem();
    // The build has opened the first `frames` in project order.
    void Opened(std::size_t frames) {
        if (looks_) looks_->Opened(frames);
    }

private:
    friend std::string ResolveBuildInputs(BuildArguments&, ManifestFileCheck&);
    std::unique_ptr<FrameFileLooks> looks_;
    project::FramePlaces places_;
    std::optional<std::string> problem_;
};

// Empty when fine; otherwise one sentence naming the manifest's place, the
// folder or the argument at fault. A manifest's files are left to `check`.
std::string ResolveBuildInputs(BuildArguments& arguments, ManifestFileCheck& check);

}  // namespace quenfrel::cli
