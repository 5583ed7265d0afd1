/*
 * Turns a whole patch held in memory into a folder of pictures and a manifest. RunUnpack reads the
 * patch, settles the names and checks the output folder, then WriteUnpack fills a staging folder,
 * which is put in place by a single Commit at the end. Files are therefore written under staging
 * paths while messages speak of their final ones, and WriteNamed translates failures likewise.
 * Progress lines are held back until the commit succeeds, whereas warnings go to err at once.
 */
#include "cli/commands/UnpackCommand.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "base/ProblemText.h"
#include "base/ReplacedFolder.h"
#include "base/Utf8Path.h"
#include "cli/Command.h"
#include "cli/commands/ManifestFile.h"
#include "cli/commands/PaddedNumber.h"
#include "cli/commands/PatchFile.h"
#include "model/Colour.h"
#include "patch/PatchReader.h"
#include "picture/BmpEncoder.h"
#include "project/ManifestWriter.h"
#include "render/FrameCanvas.h"

namespace quenfrel::cli {

namespace {

namespace fs = std::filesystem;

const std::string kPrefix = CommandPrefix("unpack");

constexpr std::array kOptions{
    options::Text("-o", "DIR", "folder", "the folder to write into; made when missing").Required(),
    options::Text("--names", "FILE.json", "manifest",
                  "takes the animations' names from this manifest, in order"),
    options::Flag("--force",
                  "replaces an earlier unpack in a folder that is not empty,\n"
                  "as a whole (its manifest.json and entryNN folders),\n"
                  "once the new one is complete; other files stay"),
    options::EndOfOptions("takes the argument after it as the patch file"),
};
constexpr std::array<std::string_view, 1> kForms{"FILE.uop -o DIR [--names FILE.json] [--force]"};
constexpr std::array<std::string_view, 2> kExamples{"walk.uop -o walk",
                                                    "walk.uop -o walk --names walk.json --force"};
// The 64 megapixels named in the description are kMostPicturePixels, 2^26 = 8192 x 8192, so the
// two have to be changed together.
constexpr options::CommandSyntax kSyntax{
    .command = "unpack",
    .options = kOptions,
    .forms = kForms,
    .description = R"(Opens the patch FILE.uop for editing: writes every frame into DIR as a 24-bit
.bmp picture (white where the frame is transparent), one folder per animation,
and DIR/manifest.json, which lists the animations with their block numbers and
their frames with their centers. Edit the pictures, then build the patch again:

  quenfrel unpack walk.uop -o walk
  quenfrel build -o walk.uop --manifest walk/manifest.json

A patch this tool wrote comes back byte for byte, and a patch whose palette
holds its colours in another order pixel for pixel, for frames whose own box
is at most 64 megapixels (8192x8192); a larger one comes back as the pixels of
its runs, with a warning.

Animations are named entryNN (NN counting from 01), or by the manifest the
patch was built from when --names gives it. The manifest's centers count the
row from the bottom edge of the picture, as build takes them.)",
    .notes = R"(Exit status: 0 when every file was written, 1 for an invalid patch (nothing is
written), 2 for bad usage, a patch that can't be read, a folder that is not
empty or a file that can't be written.)",
    .examples = kExamples,
    .helpColumn = 22,
    .operands = options::Operands::One,
    .operandNoun = "patch file",
};

// After a request for help or a parse error only `parsed` is filled; the other fields are
// meaningful once StartPatchCommand has let the command go on.
struct UnpackArguments {
    options::ParsedOptions parsed;
    std::string path;
    std::string folder;
    std::string names;
    bool force = false;
};

UnpackArguments ParseArguments(std::span<const std::string> args) {
    UnpackArguments arguments;
    options::ParsedOptions& parsed = arguments.parsed;
    parsed = options::ParseOptions(kSyntax, args);
    // Stops before the operand is asked for, since there may be none when parsing failed or help
    // was wanted.
    if (parsed.help || !parsed.ok()) return arguments;
    arguments.path = PatchPath(parsed);
    arguments.folder = std::string(parsed.Value("-o").value_or(""));
    arguments.names = std::string(parsed.Value("--names").value_or(""));
    arguments.force = parsed.Given("--force");
    return arguments;
}

bool IsEmptyFolder(const fs::path& folder) {
    std::error_code ec;
    // A folder that can't be listed also yields the end iterator, so the error code is tested as
    // well: such a folder counts as not empty and is refused without --force.
    return fs::directory_iterator(folder, ec) == fs::directory_iterator() && !ec;
}

// The names of an earlier unpack in `folder`, which --force replaces:
// manifest.json and the entryNN folders (or whatever stands at such a name).
std::vector<fs::path> EarlierUnpack(const fs::path& folder) {
    std::vector<fs::path> names;
    std::error_code ec;
    // A folder that can't be opened gives the end iterator, and so an empty list rather than an
    // exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = base::Utf8FromPath(entry.path().filename());
        // At least one digit must follow the five letters, and nothing but digits: "entry01" and
        // "entry123" match, while "entry", "entry1b" and "entry01.bak" are left alone. The digits
        // are not compared with the new patch, so folders of a longer earlier unpack are replaced
        // too.
        const bool numbered = name.size() > 5 && name.starts_with("entry") &&
                              name.find_first_not_of("0123456789", 5) == std::string::npos;
        // Only the last part of the path is kept, since ReplacedFolder is given names within the
        // folder.
        if (numbered || name == "manifest.json") names.push_back(entry.path().filename());
    }
    return names;
}

// Writes a file into the staging folder; a failure names the file by the name
// it was to have.
void WriteNamed(const fs::path& staged, const fs::path& shown,
                std::span<const std::uint8_t> bytes) {
    try {
        base::WriteWholeFile(staged, bytes);
    } catch (const base::FileFailure& failure) {
        // Step and error code are carried over unchanged, because RunUnpack looks at both to tell
        // a name already taken from other failures.
        throw base::FileFailure(failure.step(), shown, failure.error());
    }
}

// Starts with a colon because both messages that use it put it directly after their own last word.
const char kNotEmpty[] =
    ": the folder is not empty; --force replaces an earlier unpack there (its manifest.json and "
    "entryNN folders) as a whole\n";

// Pictures larger than this are drawn from their runs' bounding box alone.
constexpr std::uint64_t kMostPicturePixels = std::uint64_t{1} << 26;

// Writes the pictures and the manifest into `staging`, telling them by their
// names in `folder`. Throws base::FileFailure for a file that can't be written.
void WriteUnpack(const PatchContents& contents, const ManifestNames& names, const fs::path& folder,
                 const fs::path& staging, std::ostream& out, std::ostream& err) {
    const std::string warning = std::string(kProgramName) + ": warning: ";
    const std::size_t entries = contents.entries.size();
    std::vector<pipeline::AnimationSource> manifest;
    std::size_t frameCount = 0;
    for (std::size_t e = 0; e < entries; ++e) {
        const PatchEntry& entry = contents.entries[e];
        // Numbers count from 1 over all entries, including those without frames, so the label
        // always shows the entry's place in the patch.
        const std::string label = "entry" + Padded(e + 1, 2, entries);
        // The fit is tested first, because only fitting names may be indexed by entry. An entry
        // whose name is empty falls back to its label. The name goes into the manifest alone; the
        // folder is called by the label in either case.
        const std::string name = names.fit && !names.names[e].empty() ? names.names[e] : label;
        manifest.emplace_back();
        manifest.back().name = name;
        manifest.back().blockNumber = entry.blockNumber;
        // The entry is already in the manifest with its block number, and it counts in the final
        // total, but it gets no folder and no line in the report.
        if (entry.frames.empty()) {
            err << warning << label << " (block " << entry.blockNumber
                << ") has no frames; a build leaves it out of the patch\n";
            continue;
        }
        const fs::path subfolder = folder / base::PathFromUtf8(label);
        // Made in the staging folder, while `subfolder` above is the place it will have after the
        // commit and serves only for messages.
        base::MakeOwnFolder(staging / base::PathFromUtf8(label), false);
        std::size_t whitened = 0;
        for (std::size_t f = 0; f < entry.frames.size(); ++f) {
            const PatchFrame& frame = entry.frames[f];
            // The frame's own box, as in the picture it came from; grown to take in
            // runs outside it (a patch made elsewhere may hold them), or only the
            // runs' when it would be too large to hold.
            render::CanvasBox canvas = render::CanvasOf(frame, render::CanvasChoice::Declared);
            // The size is tested before anything is drawn, so that a huge declared box never has
            // to be allocated. An empty box takes the same way out, as it gives no picture to
            // draw.
            if (canvas.Empty() || canvas.Pixels() > kMostPicturePixels)
                canvas = render::CanvasOf(frame, render::CanvasChoice::Bbox);
            const render::CanvasBox declared = render::DeclaredBox(frame);
            // Compares all four edges, so it holds both for a box grown by outlying runs and for
            // one replaced by the runs' own. A declared box whose right edge is 40 and a run
            // reaching 42 is enough.
            const bool moved = canvas.left != declared.left || canvas.top != declared.top ||
                               canvas.right != declared.right || canvas.bottom != declared.bottom;
            const render::FrameRows rows(frame);
            const render::DrawnPalette colours(entry.palette);
            const picture::RgbaImage drawn =
                render::Render(render::FramePicture(rows, colours, canvas));
            picture::Image image;
            image.width = drawn.width();
            image.height = drawn.height();
            image.pixels.reserve(static_cast<std::size_t>(image.width) *
                                 static_cast<std::size_t>(image.height));
            for (int y = 0; y < image.height; ++y) {
                for (int x = 0; x < image.width; ++x) {
                    const picture::Rgba c = drawn.Get(x, y);
                    // Red goes into the lowest byte and blue into the third: red 255, green 128,
                    // blue 0 is packed as 0x0080FF. A transparent pixel becomes white, which the
                    // build reads back as transparent.
                    image.pixels.push_back(c.a == 0 ? 0xFFFFFFu
                                                    : std::uint32_t{c.r} | std::uint32_t{c.g} << 8 |
                                                          std::uint32_t{c.b} << 16);
                }
            }
            // A slot holding white draws a pixel the build takes for background.
            for (std::uint8_t index : frame.indices)
                whitened += entry.palette[index] == kTransparentWhite ? 1 : 0;
            // Frames are numbered from 1 within their animation, so the same file names recur in
            // every entry folder.
            const std::string fileName = "frame" + Padded(f + 1, 3, entry.frames.size()) + ".bmp";
            const std::string path = base::Utf8FromPath(subfolder / base::PathFromUtf8(fileName));
            WriteNamed(staging / base::PathFromUtf8(label) / base::PathFromUtf8(fileName),
                       subfolder / base::PathFromUtf8(fileName), picture::EncodeBmp24(image));
            // The center's column from the left, and its row from the bottom edge.
            const int centerX = -canvas.left;
            // Canvas edges are measured from the center, so negating them gives the center's place
            // within the picture: a left edge of -20 and a bottom edge of 5 are listed as 20 and
            // -5.
            const int centerY = -canvas.bottom;
            pipeline::FrameSource& listed = manifest.back().frames.emplace_back();
            // Relative to the folder of the manifest and joined with a plain slash, so the entry
            // holds neither the staging path nor the output folder's name.
            listed.path = label + "/" + fileName;
            listed.center = pipeline::FrameCenter{static_cast<std::int16_t>(centerX),
                                                  static_cast<std::int16_t>(centerY)};
            if (moved) {
                err << warning << path << ": the picture is not the frame's own " << frame.width
                    << "x" << frame.height
                    << " box (its runs reach outside it, or it is too large to draw); the "
                       "center moved with the picture\n";
            }
        }
        frameCount += entry.frames.size();
        // Counted over all the frames of the animation, so there is one warning for each animation
        // instead of one for each picture. These pixels can't be told from the background once
        // they are in a 24-bit picture.
        if (whitened > 0) {
            err << warning << label << " (block " << entry.blockNumber << "): " << whitened
                << (whitened == 1 ? " pixel has" : " pixels have")
                << " the palette colour white, which a build takes for transparent\n";
        }
        out << label << " (block " << entry.blockNumber << "): " << entry.frames.size()
            << (entry.frames.size() == 1 ? " frame" : " frames") << " in "
            << base::Utf8FromPath(subfolder) << '\n';
    }
    const std::string manifestPath = base::Utf8FromPath(folder / "manifest.json");
    const std::string text = project::ManifestText(manifest);
    // Written after all the pictures, since the list is complete only then. The span merely views
    // `text`, which must live until the write is done.
    WriteNamed(staging / "manifest.json", folder / "manifest.json",
               std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    out << "wrote " << manifestPath << ": " << entries
        << (entries == 1 ? " animation, " : " animations, ") << frameCount
        << (frameCount == 1 ? " frame" : " frames")
        << "; centers count the row from the bottom edge, as build takes them\n";
}

}  // namespace

int RunUnpack(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    const UnpackArguments arguments = ParseArguments(args);
    std::unique_ptr<PatchInput> input;
    if (const auto status = StartPatchCommand(kSyntax, arguments.parsed, input, out, err))
        return *status;
    PatchContents contents;
    // The whole patch is read and checked before the output folder is looked at, so an invalid one
    // leaves the disk unchanged.
    if (const auto status =
            ReadWholePatch(*input, arguments.path, kPrefix, "nothing was unpacked", contents, err))
        return *status;
    for (const base::Problem& found : contents.warnings) {
        err << kPrefix << base::WarningText(base::WithPath(found, arguments.path))
            << "; drawn white, so transparent\n";
    }
    const std::string warning = std::string(kProgramName) + ": warning: ";

    ManifestNames names;
    if (!arguments.names.empty()) {
        std::vector<PatchAnimation> animations;
        // Gives the same pairs the preview collects, a block number and whether there are frames,
        // so one manifest is matched alike by both commands.
        for (const PatchEntry& entry : contents.entries)
            animations.push_back({entry.blockNumber, !entry.frames.empty()});
        names = NamesForPatch(arguments.names, animations);
        if (!names.error.empty()) {
            err << kPrefix << "--names " << names.error << '\n';
            return kExitFailure;
        }
        // Not a failure: WriteUnpack sees the same flag and uses the labels as names.
        if (!names.fit) {
            err << warning << "--names " << arguments.names << ": its " << names.given
                << " animations with frames are not the patch's " << names.wanted
                << " with the same blocks in order; the animations are named entryNN\n";
        }
    }

    const fs::path folder = base::PathFromUtf8(arguments.folder);
    std::error_code ec;
    // Told apart from a folder with content because --force doesn't help here. A path that doesn't
    // exist passes both tests and is made below.
    if (fs::exists(folder, ec) && !fs::is_directory(folder, ec)) {
        err << kPrefix << "-o " << arguments.folder << ": is not a folder\n";
        return kExitFailure;
    }
    if (fs::exists(folder, ec) && !IsEmptyFolder(folder) && !arguments.force) {
        err << kPrefix << "-o " << arguments.folder << kNotEmpty;
        return kExitFailure;
    }
    if (const auto status = MakeOutputFolder(arguments.folder, kPrefix, err)) return *status;

    // Everything is written beside what the folder holds, and takes its place
    // only once complete: a failure leaves an earlier unpack as it was.
    try {
        base::ReplacedFolder staged(folder);
        // Collects the progress lines, because they say where files are and that would be untrue
        // if a later write or the commit failed.
        std::ostringstream report;
        WriteUnpack(contents, names, folder, staged.Staging(), report, err);
        // Without --force the list stays empty even though the folder was found empty before: a
        // name that has appeared since then is not to be replaced, and is reported below.
        const std::vector<fs::path> replaced =
            arguments.force ? EarlierUnpack(folder) : std::vector<fs::path>();
        // The report is printed only after this returns; an exception skips it and goes to the
        // handler.
        staged.Commit(replaced);
        out << report.str();
    } catch (const base::FileFailure& failure) {
        // Both conditions are needed: creating a file may also fail for want of space or rights,
        // and those failures are told with their own reason in the other branch.
        if (failure.step() == base::FileFailure::Step::kCreate &&
            base::AlreadyExists(failure.error())) {
            // Another command wrote into the folder meanwhile (another unpack).
            err << kPrefix << "-o " << arguments.folder << ": "
                << base::Utf8FromPath(failure.path().filename())
                << " was written there meanwhile; nothing was unpacked" << kNotEmpty;
        } else {
            err << kPrefix << base::ProblemText(failure.problem()) << "; nothing was unpacked\n";
        }
        return kExitFailure;
    }
    return kExitOk;
}

const options::CommandSyntax& UnpackSyntax() {
    return kSyntax;
}

}  // namespace quenfrel::cli
