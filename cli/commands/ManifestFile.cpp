/*
 * Reads a manifest from disk and matches its animation names to those of a patch. NamesForPatch
 * reads through ReadManifestFile, drops animations without frames on both sides, and compares the
 * remaining block numbers in order. Failures come back in `error`, while a readable manifest of
 * other animations gives an empty `error` with `fit` false.
 */
#include "cli/commands/ManifestFile.h"

#include <new>
#include <optional>

#include "base/Utf8Path.h"
#include "cli/system/InputFiles.h"

namespace quenfrel::cli {

project::ParsedManifest ReadManifestFile(const std::string& path,
                                         project::FrameFileCheck* checkFiles) {
    project::ParsedManifest result;
    std::string problem;
    std::optional<std::string> text;
    try {
        text = ReadInputFile(path, "a manifest", problem);
    } catch (const std::bad_alloc&) {
        // `text` is still empty after the exception, so this takes the same way out as a file that
        // can't be read.
        problem = "not enough memory to hold the manifest's text";
    }
    if (!text) {
        result.error = path + ": " + problem;
        return result;
    }
    return project::ParseManifest(*text, path, base::PathFromUtf8(path).parent_path(), checkFiles);
}

}  // namespace quenfrel::cli

namespace quenfrel::cli {

ManifestNames NamesForPatch(const std::string& manifestPath,
                            const std::vector<PatchAnimation>& animations) {
    ManifestNames result;
    const project::ParsedManifest manifest = ReadManifestFile(manifestPath);
    if (!manifest.ok()) {
        result.error = manifest.error;
        return result;
    }
    std::vector<const pipeline::AnimationSource*> given;
    for (const pipeline::AnimationSource& animation : manifest.animations)
        if (!animation.frames.empty()) given.push_back(&animation);
    // Indices into `animations`, kept so that a name found by its rank among those with frames
    // goes back to its place in the whole patch.
    std::vector<std::size_t> withFrames;
    for (std::size_t e = 0; e < animations.size(); ++e)
        if (animations[e].hasFrames) withFrames.push_back(e);
    result.given = given.size();
    result.wanted = withFrames.size();
    // The counts are compared first: the loop indexes `withFrames` by positions in `given`, which
    // is in range only when both are equally long.
    result.fit = given.size() == withFrames.size();
    for (std::size_t k = 0; result.fit && k < given.size(); ++k)
        result.fit = given[k]->blockNumber == animations[withFrames[k]].block;
    // `names` stays empty here, but both counts are set, so the caller can say how they differ.
    if (!result.fit) return result;
    result.names.resize(animations.size());
    // With frames in animations 0 and 2 only, the manifest's two names go to names[0] and
    // names[2], and names[1] stays empty.
    for (std::size_t k = 0; k < given.size(); ++k) result.names[withFrames[k]] = given[k]->name;
    return result;
}

}  // namespace quenfrel::cli
