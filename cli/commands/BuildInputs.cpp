#include "cli/commands/BuildInputs.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <utility>

#include "base/Utf8Path.h"
#include "cli/Command.h"
#include "cli/commands/FrameFiles.h"
#include "cli/commands/ManifestFile.h"
#include "project/FolderFrames.h"
#include "project/Manifest.h"

namespace quenfrel::cli {

namespace {

// Each frame argument that names a folder becomes the frames of its files.
// The frames are made again only from the first folder on: most commands name
// files alone, and their frames stay where they are.
std::string ExpandFolders(AnimationArgument& animation) {
    const auto isFolder = [](const FrameArgument& frame) {
        std::error_code ec;
        return std::filesystem::is_directory(base::PathFromUtf8(frame.path), ec);
    };
    const auto firstFolder =
        std::find_if(animation.frames.begin(), animation.frames.end(), isFolder);
    if (firstFolder == animation.frames.end()) return {};
    std::vector<FrameArgument> frames(std::make_move_iterator(animation.frames.begin()),
                                      std::make_move_iterator(firstFolder));
    for (auto frame = firstFolder; frame != animation.frames.end(); ++frame) {
        if (frame != firstFolder && !isFolder(*frame)) {
            frames.push_back(std::move(*frame));
            continue;
        }
        // A center or an anchor given after a folder is every frame's.
        project::FolderFrames listed = project::ListFolderFrames(frame->path);
        if (!listed.ok()) return listed.error;
        for (std::string& path : listed.paths)
            frames.push_back({std::move(path), frame->center, frame->anchor, {}});
    }
    // Held for the whole build: no room to spare per animation.
    frames.shrink_to_fit();
    animation.frames = std::move(frames);
    return {};
}

// The animation's center or anchor goes to each frame that has none of its own.
void ApplyAnimationCenter(AnimationArgument& animation) {
    for (FrameArgument& frame : animation.frames) {
        if (frame.center || frame.anchor) continue;
        frame.center = animation.center;
        frame.anchor = animation.anchor;
    }
}

}  // namespace

const std::string& ManifestFileCheck::Problem() {
    if (!problem_) problem_ = looks_ ? project::TellFileProblem(*looks_, places_) : std::string();
    return *problem_;
}

std::string ResolveBuildInputs(BuildArguments& arguments, ManifestFileCheck& check) {
    if (!arguments.manifest.empty()) {
        // Writing the patch over the manifest would lose it.
        std::error_code ec;
        if (std::filesystem::equivalent(base::PathFromUtf8(arguments.output),
                                        base::PathFromUtf8(arguments.manifest), ec))
            return "-o " + arguments.output + ": is also the manifest (" + arguments.manifest + ")";
        check.looks_ = std::make_unique<FrameFileLooks>();
        project::ParsedManifest manifest = ReadManifestFile(arguments.manifest, check.looks_.get());
        if (!manifest.ok()) return manifest.error;
        arguments.animations = std::move(manifest.animations);
        check.places_ = std::move(manifest.places);
    } else {
        for (AnimationArgument& animation : arguments.animations) {
            if (std::string error = ExpandFolders(animation); !error.empty()) return error;
        }
    }
    // The notes' prefix, which every frame's drawing points at, lasts as long as the program.
    static const std::string kNotePrefix = NotePrefix();
    const FrameDrawing drawing{
        {arguments.frameOptions.bmpAlpha},
        {arguments.frameOptions.alphaThreshold, arguments.frameOptions.keepBlack,
         arguments.frameOptions.keepWhite, arguments.frameOptions.alphaDither},
        arguments.verbose ? std::string_view(kNotePrefix) : std::string_view(),
        arguments.frameOptions.alphaChosen};
    for (AnimationArgument& animation : arguments.animations) {
        ApplyAnimationCenter(animation);
        for (FrameArgument& frame : animation.frames) frame.drawing = drawing;
    }
    // The frames stay as they are now until the build ends.
    if (check.looks_) check.looks_->LookAt(arguments.animations);
    return {};
}

}  // namespace quenfrel::cli
