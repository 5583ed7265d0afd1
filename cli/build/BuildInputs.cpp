/*
 * Turns the parsed arguments into a final list of frame files, changing them in place and
 * returning an error text that is empty on success. A manifest supplies the whole animation list;
 * without one, each animation's folder arguments are expanded through ListFolderFrames.
 */
#include "cli/build/BuildInputs.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "build/Utf8Path.h"
#include "cli/build/FolderFrames.h"
#include "cli/build/Manifest.h"

namespace quenfrel::cli {

namespace {

std::string ExpandFolders(AnimationArgument& animation) {
    std::vector<FrameArgument> frames;
    for (FrameArgument& frame : animation.frames) {
        std::error_code ec;
        // A path that doesn't exist is no directory either, so it stays in the list as a frame
        // file.
        if (!std::filesystem::is_directory(PathFromUtf8(frame.path), ec)) {
            frames.push_back(std::move(frame));
            continue;
        }
        if (frame.center) {
            return frame.path +
                   ": is a folder, whose frames take their default centers; --center belongs "
                   "after a single frame file";
        }
        FolderFrames listed = ListFolderFrames(frame.path);
        if (!listed.ok()) return listed.error;
        for (std::string& path : listed.paths) frames.push_back({std::move(path), std::nullopt});
    }
    animation.frames = std::move(frames);
    return {};
}

}  // namespace

std::string ResolveBuildInputs(BuildArguments& arguments) {
    if (!arguments.manifest.empty()) {
        // Writing the patch over the manifest would lose it.
        std::error_code ec;
        if (std::filesystem::equivalent(PathFromUtf8(arguments.output),
                                        PathFromUtf8(arguments.manifest), ec))
            return "-o " + arguments.output + ": is also the manifest (" + arguments.manifest + ")";
        ParsedManifest manifest = ReadManifest(arguments.manifest);
        if (!manifest.ok()) return manifest.error;
        arguments.animations = std::move(manifest.animations);
        return {};
    }
    for (AnimationArgument& animation : arguments.animations) {
        if (std::string error = ExpandFolders(animation); !error.empty()) return error;
    }
    return {};
}

}  // namespace quenfrel::cli
