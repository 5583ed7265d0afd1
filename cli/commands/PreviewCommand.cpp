#include "cli/commands/PreviewCommand.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "base/Utf8Path.h"
#include "cli/Command.h"
#include "cli/commands/GifOutput.h"
#include "cli/commands/PatchFile.h"
#include "cli/system/OutputFileSink.h"
#include "patch/PatchReader.h"
#include "render/AnimationGif.h"
#include "render/CommonCanvas.h"
#include "render/PreviewPage.h"

namespace quenfrel::cli {

namespace {

namespace fs = std::filesystem;

const std::string kPrefix = CommandPrefix("preview");

constexpr std::array kOptions{
    options::Text("-o", "DIR", "folder", "the folder to write into").Required(),
    kGifOption,
    kFpsOption,
    options::EndOfOptions("takes the argument after it as the patch file"),
};
constexpr std::array<std::string_view, 1> kForms{"FILE.uop -o DIR [--gif [--fps N]]"};
constexpr std::array<std::string_view, 2> kExamples{"walk.uop -o walk-preview",
                                                    "walk.uop -o walk-preview --gif --fps 12"};
constexpr options::CommandSyntax kSyntax{
    .command = "preview",
    .options = kOptions,
    .forms = kForms,
    .description = R"(Writes DIR/index.html (DIR is made when missing), one page that plays every
animation of the patch FILE.uop: each on a canvas that holds all its frames
with their centers on one point, where the crosshair crosses, exactly as the
game places them. Colours are the palette's RGB555 widened to 8 bits; white,
black and free palette slots show the background. The page needs nothing
beside it and no network: open it from the file:// address printed at the end.

On the page: play and pause, step a frame back and forward, the speed in
frames a second (10 at first), zoom 1x to 8x with sharp pixels, and the
background (checkerboard, white, black or a colour). Keys: space plays and
pauses the selected animation, the left and right arrows step it. The address
may choose the first state: index.html#entry=2&frame=3&zoom=4&paused)",
    .notes = R"(An invalid patch is refused with its first problem, and nothing is written.
Exit status: 0 when everything was written, 1 for an invalid patch, 2 for bad
usage, a patch that can't be read or a file that can't be written.)",
    .examples = kExamples,
    .helpColumn = 19,
    .operands = options::Operands::One,
    .operandNoun = "patch file",
};

bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

}  // namespace

std::string FileUrl(const fs::path& absolute) {
    const std::u8string generic = absolute.generic_u8string();
    const std::string path(reinterpret_cast<const char*>(generic.data()), generic.size());
    // A Windows path (C:/...) gets the third slash that a POSIX one starts with.
    std::string url = path.starts_with('/') ? "file://" : "file:///";
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (Unreserved(c) || (c == ':' && i == 1)) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

int RunPreview(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    const FolderAndGifArguments arguments = ParseFolderAndGifArguments(kSyntax, args);
    std::unique_ptr<PatchInput> input;
    if (const auto status = StartPatchCommand(kSyntax, arguments.parsed, input, out, err))
        return *status;
    const std::string path = PatchPath(arguments.parsed);
    // The page holds every frame, so the whole patch is read before it is written.
    PatchContents contents;
    if (const auto status =
            ReadWholePatch(*input, path, kPrefix, "nothing was written", contents, err))
        return *status;
    TellTransparentWarnings(contents.warnings, path, kPrefix, err);

    if (const auto status = MakeOutputFolder(arguments.folder, kPrefix, err)) return *status;
    const fs::path folder = base::PathFromUtf8(arguments.folder);

    const std::string patchName = base::Utf8FromPath(base::PathFromUtf8(path).filename());
    const render::PreviewPage page = render::MakePreviewPage(contents, patchName);
    const std::string pagePath = base::Utf8FromPath(folder / "index.html");
    try {
        OutputFileSink sink(pagePath);
        sink.Write(page.html.data(), page.html.size());
        sink.Commit();
    } catch (const WriteError& error) {
        err << kPrefix << error.what() << '\n';
        return kExitFailure;
    }
    out << "wrote " << pagePath << ": " << page.animations
        << (page.animations == 1 ? " animation, " : " animations, ") << page.frames
        << (page.frames == 1 ? " frame" : " frames") << '\n';
    int status = kExitOk;

    if (arguments.gif) {
        const std::size_t entries = contents.entries.size();
        for (std::size_t e = 0; e < entries; ++e) {
            const PatchEntry& entry = contents.entries[e];
            if (entry.frames.empty()) continue;
            const GifOutcome gif = WriteEntryGif(entry, e, entries, render::CommonCanvasOf(entry),
                                                 folder, arguments.fps);
            if (gif.written) {
                out << gif.text << '\n';
            } else {
                err << kPrefix << gif.text << '\n';
                status = kExitFailure;
            }
        }
    }

    std::error_code ec;
    const fs::path absolute = fs::absolute(folder / "index.html", ec);
    out << "open " << (ec ? pagePath : FileUrl(absolute.lexically_normal())) << '\n';
    return status;
}

const options::CommandSyntax& PreviewSyntax() {
    return kSyntax;
}

}  // namespace quenfrel::cli
