/*
 * Writes a GIF picture through a file sink and turns the exceptions on the way into a returned
 * text; Commit comes last, once all the bytes are in.
 */
#include "cli/commands/GifFile.h"

#include "base/Problem.h"
#include "cli/system/OutputFileSink.h"
#include "picture/GifWriter.h"

namespace quenfrel::cli {

std::string WriteGifFile(const std::string& path, const picture::GifPicture& picture) {
    try {
        OutputFileSink sink(path, TargetRule::OwnFile);
        picture::WriteGif(sink, picture);
        sink.Commit();
    } catch (const base::ProblemError& error) {
        return path + ": " + error.problem().reason;
    } catch (const base::WriteError& error) {
        return error.what();
    }
    return {};
}

}  // namespace quenfrel::cli
