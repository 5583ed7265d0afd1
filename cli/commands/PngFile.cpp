/*
 * Streams the picture into a sink that takes the target's name only at Commit, and turns a thrown
 * WriteError into the returned text.
 */
#include "cli/commands/PngFile.h"

#include "cli/system/OutputFileSink.h"
#include "picture/PngWriter.h"

namespace quenfrel::cli {

std::string WritePngFile(const std::string& path, const picture::RowPicture& picture) {
    try {
        OutputFileSink file(path, TargetRule::OwnFile);
        picture::WritePng(file, picture);
        file.Commit();
        return {};
    } catch (const base::WriteError& error) {
        return error.what();
    }
}

}  // namespace quenfrel::cli
