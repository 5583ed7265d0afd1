#include "cli/commands/GifOutput.h"

#include <optional>

#include "base/Utf8Path.h"
#include "cli/Command.h"
#include "cli/commands/ExtractCommand.h"
#include "cli/commands/GifFile.h"
#include "render/AnimationGif.h"

namespace quenfrel::cli {

FolderAndGifArguments ParseFolderAndGifArguments(const options::CommandSyntax& syntax,
                                                 std::span<const std::string> args) {
    FolderAndGifArguments arguments;
    options::ParsedOptions& parsed = arguments.parsed;
    parsed = options::ParseOptions(syntax, args);
    if (parsed.help || !parsed.ok()) return arguments;
    arguments.folder = std::string(parsed.Value("-o").value_or(""));
    arguments.gif = parsed.Given(kGifOption.name);
    arguments.fps = parsed.Number(kFpsOption.name, render::kDefaultFps);
    if (parsed.Given(kFpsOption.name) && !arguments.gif) {
        parsed.error = "--fps sets the speed of the GIFs: give it with --gif";
    }
    return arguments;
}

GifOutcome WriteEntryGif(const PatchEntry& entry, std::size_t e, std::size_t entries,
                         const render::CanvasBox& canvas, const std::filesystem::path& folder,
                         int fps) {
    const std::string path =
        base::Utf8FromPath(folder / AnimationGifName(e, entries, entry.blockNumber));
    const std::optional<render::GifPicture> gif = render::AnimationGif(entry, canvas, fps);
    if (!gif) {
        return {false,
                path +
                    ": not written, the animation uses all 256 palette slots and a "
                    "GIF needs one of them for transparency",
                true};
    }
    if (std::string problem = WriteGifFile(path, *gif); !problem.empty()) return {false, problem};
    const std::size_t frames = entry.frames.size();
    return {true, "wrote " + path + ": " + std::to_string(frames) +
                      (frames == 1 ? " frame, " : " frames, ") + std::to_string(canvas.Width()) +
                      "x" + std::to_string(canvas.Height()) + ", center at column " +
                      std::to_string(-canvas.left) + ", row " + std::to_string(-canvas.top) +
                      " from the top, each frame " + std::to_string(10 * gif->delayCentiseconds) +
                      " ms"};
}

}  // namespace quenfrel::cli
