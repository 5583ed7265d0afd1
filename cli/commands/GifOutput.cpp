/*
 * Reads the options that the GIF-writing commands share and writes one entry's animation as a GIF,
 * with a line of text about the result. Arguments are parsed first; the caller then takes the
 * folder and speed from them and calls WriteEntryGif once for each entry. Problems come back as
 * text, in `parsed.error` or in the outcome, and nothing is printed here.
 */
#include "cli/commands/GifOutput.h"

#include <optional>
#include <vector>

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
    // For --help or a usage error only `parsed` is filled in; the folder stays empty, `gif` false
    // and the speed at its default, so callers look at `parsed` first.
    if (parsed.help || !parsed.ok()) return arguments;
    arguments.folder = std::string(parsed.Value("-o").value_or(""));
    arguments.gif = parsed.Given(kGifOption.name);
    arguments.fps = parsed.Number(kFpsOption.name, render::kDefaultFps);
    if (parsed.Given(kFpsOption.name) && !arguments.gif) {
        parsed.error = "--fps sets the speed of the GIFs: give it with --gif";
    }
    return arguments;
}

namespace {

// "frame 3", "frames 1, 4 and 6", "frames 1, 2, 3, 4, 5 and 7 more".
std::string FramesNamed(const std::vector<std::size_t>& frames) {
    constexpr std::size_t kNamed = 5;
    std::string text = frames.size() == 1 ? "frame " : "frames ";
    // Up to six frames are named in full. From seven on, five are named and the rest counted, so
    // the count is at least 2: seven frames end in "5 and 2 more", never in "and 1 more".
    const std::size_t named = frames.size() > kNamed + 1 ? kNamed : frames.size();
    for (std::size_t i = 0; i < named; ++i) {
        // " and " goes before the last number only when the list is complete; a shortened list
        // keeps its commas, since its " and " comes with the count below.
        if (i > 0) text += i + 1 == named && named == frames.size() ? " and " : ", ";
        text += std::to_string(frames[i] + 1);
    }
    if (named < frames.size()) text += " and " + std::to_string(frames.size() - named) + " more";
    return text;
}

// What the GIF alone changed, when its frames use every slot.
std::string MergeNote(const picture::GifPicture& gif) {
    if (!gif.merge) return {};
    const picture::GifMerge& merge = *gif.merge;
    const std::size_t pixels = merge.pixels;
    return "; note: " + FramesNamed(merge.frames) + (merge.frames.size() == 1 ? " uses" : " use") +
           " all 256 colours, so in the GIF " + std::to_string(pixels) +
           (pixels == 1 ? " pixel" : " pixels") + " of colour " + std::to_string(merge.from) +
           " take the nearest colour, " + std::to_string(merge.to) +
           ", to leave one for transparency (the patch is unchanged)";
}

}  // namespace

GifOutcome WriteEntryGif(const PatchEntry& entry, std::size_t e, std::size_t entries,
                         const render::CanvasBox& canvas, const std::filesystem::path& folder,
                         int fps) {
    const std::string path =
        base::Utf8FromPath(folder / AnimationGifName(e, entries, entry.blockNumber));
    const picture::GifPicture gif = render::AnimationGif(entry, canvas, fps);
    // An empty string from WriteGifFile means success; otherwise its text becomes the outcome's
    // text unchanged.
    if (std::string problem = WriteGifFile(path, gif); !problem.empty()) return {false, problem};
    const std::size_t frames = entry.frames.size();
    return {true, "wrote " + path + ": " + std::to_string(frames) +
                      (frames == 1 ? " frame, " : " frames, ") + std::to_string(canvas.Width()) +
                      "x" + std::to_string(canvas.Height()) + ", center at column " +
                      std::to_string(-canvas.left) + ", row " + std::to_string(-canvas.top) +
                      " from the top, each frame " + std::to_string(10 * gif.delayCentiseconds) +
                      " ms" + MergeNote(gif)};
}

}  // namespace quenfrel::cli
