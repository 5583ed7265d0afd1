#include "cli/commands/ManifestFile.h"

#include <new>
#include <optional>

#include "base/Utf8Path.h"
#include "cli/system/InputFiles.h"

namespace quenfrel::cli {

project::ParsedManifest ReadManifestFile(const std::string& path,
                                         const project::FrameFileCheck& checkFiles) {
    project::ParsedManifest result;
    std::string problem;
    std::optional<std::string> text;
    try {
        text = ReadInputFile(path, "a manifest", problem);
    } catch (const std::bad_alloc&) {
        problem = "not enough memory to hold the manifest's text";
    }
    if (!text) {
        result.error = path + ": " + problem;
        return result;
    }
    return project::ParseManifest(*text, path, base::PathFromUtf8(path).parent_path(), checkFiles);
}

}  // namespace quenfrel::cli
