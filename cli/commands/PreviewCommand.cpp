/*
 * Builds the preview page by reading the patch twice. The first reading checks the whole patch
 * while PageMeasure adds up its frame data and notes its animations, and the output folder is made
 * only after that succeeds. The second reading drives PageAndGifs, which passes entries and frames
 * on to the page writer and, with --gif, gathers one animation at a time for its GIF. The measured
 * total decides beforehand whether the frames go into the page itself or, through DataFolder, into
 * files of their own. The summary is printed once the page is committed.
 */
#include "cli/commands/PreviewCommand.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "base/ProblemText.h"
#include "base/ReplacedFile.h"
#include "base/Utf8Path.h"
#include "cli/Command.h"
#include "cli/commands/GifOutput.h"
#include "cli/commands/ManifestFile.h"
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
    options::Text("--names", "FILE.json", "manifest",
                  "shows the animations' names from this manifest on their cards"),
    kGifOption,
    kFpsOption,
    options::EndOfOptions("takes the argument after it as the patch file"),
};
constexpr std::array<std::string_view, 1> kForms{
    "FILE.uop -o DIR [--names FILE.json] [--gif [--fps N]]"};
constexpr std::array<std::string_view, 3> kExamples{"walk.uop -o walk-preview",
                                                    "walk.uop -o walk-preview --names walk.json",
                                                    "walk.uop -o walk-preview --gif --fps 12"};
// The description repeats figures the code holds elsewhere, such as the 256 MB split limit that
// render::kMostDataInOnePage decides, so a change there has to be made in this text too.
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
A patch of more than 256 MB of frames gets a page that loads them from data
files beside it, DIR/data/0001.js and on: keep the folder whole.

On the page: play and pause, step a frame back and forward, the speed in
frames a second (10 at first), zoom 1x to 8x with sharp pixels, and the
background (checkerboard, white, black or a colour). Keys: space plays and
pauses the selected animation, the left and right arrows step it. The address
may choose the first state: index.html#entry=2&frame=3&zoom=4&paused

Each animation's card tells its entry and block; with --names also its name
from the manifest the patch was built from, as unpack takes it.)",
    .notes = R"(An invalid patch is refused with its first problem, and nothing is written.
Exit status: 0 when everything was written, 1 for an invalid patch, 2 for bad
usage, a patch that can't be read or a file that can't be written.)",
    .examples = kExamples,
    .helpColumn = 19,
    .operands = options::Operands::One,
    .operandNoun = "patch file",
};

// The slash counts as unreserved here because FileUrl passes whole paths, whose separators must
// stay readable as separators.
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
        // A colon stays as it is only at index 1, where a drive letter's colon stands; at any
        // other place it is escaped as %3A.
        if (Unreserved(c) || (c == ':' && i == 1)) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            // The high four bits give the first digit and the low four the second: a space, 0x20,
            // gives 2 and 0. The byte has to be unsigned here, or one above 127 could index before
            // the table.
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

namespace {

// The first reading: the patch checked whole, and its page measured.
class PageMeasure : public PatchReadTwice::Checker {
public:
    void EntryHead(std::size_t, const PatchEntry& entry, std::int32_t frames) override {
        // The flag tells whether the entry has frames. NamesForPatch gets this list to match a
        // manifest against the patch, so the order of entries must be kept.
        animations.push_back({entry.blockNumber, frames > 0});
    }
    void Frame(std::size_t, std::size_t, PatchFrame& frame) override {
        dataBytes += render::PreviewDataBytes(frame);
    }

    std::uint64_t dataBytes = 0;
    std::vector<PatchAnimation> animations;
};

// The data files of a split page, each written whole under its own name.
class DataFolder : public render::PreviewDataFiles {
public:
    // Takes the folder that holds index.html, not its data folder: Start joins each name to it
    // unchanged, so a name has to bring its own "data/" part.
    explicit DataFolder(const fs::path& folder) : folder_(folder) {}
    base::ByteSink& Start(const std::string& name) override {
        // Replaces whatever sink was held, so each Start needs its End first: a sink dropped
        // before Commit never takes its file's name. The returned reference is good only until
        // End.
        file_.emplace(base::Utf8FromPath(folder_ / base::PathFromUtf8(name)), TargetRule::OwnFile);
        return *file_;
    }
    void End() override {
        // Requires a Start before it, as the optional is used without a test. The commit comes
        // before the reset because destroying the sink first would lose the file.
        file_->Commit();
        file_.reset();
    }

private:
    fs::path folder_;
    std::optional<OutputFileSink> file_;
};

// The second reading: the page written as the patch is read, and with --gif
// each animation's GIF once it is whole, one animation held at a time.
class PageAndGifs : public PatchVisitor {
public:
    PageAndGifs(render::PreviewPageWriter& page, const FolderAndGifArguments& arguments,
                const fs::path& folder, std::size_t entries)
        : page_(page), arguments_(arguments), folder_(folder), entries_(entries) {}

    bool WantsRuns() const override { return true; }
    void EntryHead(std::size_t index, const PatchEntry& entry, std::int32_t frames) override {
        page_.EntryHead(index, entry, frames);
        // Keeps the entry's block number and palette for the GIF; the frames are added as they
        // arrive. Without --gif nothing is kept, so memory doesn't grow with the animation.
        if (arguments_.gif) entry_ = entry;
    }
    void Frame(std::size_t entry, std::size_t index, PatchFrame& frame) override {
        page_.Frame(entry, index, frame);
        // The move has to come after the page has used the frame, because it leaves the frame
        // emptied.
        if (arguments_.gif) entry_.frames.push_back(std::move(frame));
    }
    void EntryEnd(std::size_t index) override {
        page_.EntryEnd(index);
        // An entry without frames gets no GIF and no outcome, though the page has still been told
        // of its end.
        if (!arguments_.gif || entry_.frames.empty()) return;
        // The common canvas depends on all the frames of the animation, which is why the GIF can't
        // be started before the entry ends.
        gifs_.push_back(WriteEntryGif(entry_, index, entries_, render::CommonCanvasOf(entry_),
                                      folder_, arguments_.fps));
        // Frees the frames at once instead of holding them until the next entry begins.
        entry_ = PatchEntry{};
    }
    const std::vector<GifOutcome>& Gifs() const { return gifs_; }

private:
    render::PreviewPageWriter& page_;
    const FolderAndGifArguments& arguments_;
    const fs::path& folder_;
    std::size_t entries_;
    PatchEntry entry_;
    std::vector<GifOutcome> gifs_;
};

// Above this much frame data the page loads it from data files; the figure
// may be lowered for a test through QUENFREL_PREVIEW_SPLIT_ABOVE (bytes).
std::uint64_t MostDataInOnePage() {
    if (const char* given = std::getenv("QUENFREL_PREVIEW_SPLIT_ABOVE")) {
        const std::string_view text = given;
        std::uint64_t bytes = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
        // The number counts only if it fills the whole text: "4096" is taken, while "4096k" stops
        // at the k and falls back to the built-in limit, as do an empty text, a minus sign and a
        // number beyond 64 bits. "0" is valid and splits any page that has data.
        if (error == std::errc() && end == text.data() + text.size() && !text.empty()) return bytes;
    }
    return render::kMostDataInOnePage;
}

}  // namespace

int RunPreview(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    const FolderAndGifArguments arguments = ParseFolderAndGifArguments(kSyntax, args);
    std::unique_ptr<PatchInput> input;
    if (const auto status = StartPatchCommand(kSyntax, arguments.parsed, input, out, err))
        return *status;
    const std::string path = PatchPath(arguments.parsed);
    // Checked whole first, so that an invalid patch writes nothing, and measured;
    // then written as it is read again.
    PatchReadTwice readings(*input);
    PageMeasure measure;
    PatchOutcome outcome;
    if (const auto status =
            readings.Check(path, kPrefix, "nothing was written", measure, outcome, err))
        return *status;
    // Names are settled before the output folder is made, so an unreadable manifest leaves nothing
    // behind. A manifest that merely doesn't fit is a warning, and the page is written without
    // names.
    ManifestNames names;
    if (const auto namesPath = arguments.parsed.Value("--names")) {
        const std::string manifest(*namesPath);
        names = NamesForPatch(manifest, measure.animations);
        if (!names.error.empty()) {
            err << kPrefix << "--names " << names.error << "; nothing was written\n";
            return kExitFailure;
        }
        if (!names.fit) {
            err << kProgramName << ": warning: --names " << manifest << ": its " << names.given
                << " animations with frames are not the patch's " << names.wanted
                << " with the same blocks in order; the cards show no names\n";
        }
    }

    if (const auto status = MakeOutputFolder(arguments.folder, kPrefix, err)) return *status;
    const fs::path folder = base::PathFromUtf8(arguments.folder);
    // A null result means the patch could not be read a second time; err was passed along for the
    // reason, so only the status is returned here.
    ByteSource* const again = readings.Again(path, kPrefix, err);
    if (!again) return kExitFailure;

    const std::string patchName = base::Utf8FromPath(base::PathFromUtf8(path).filename());
    const std::string pagePath = base::Utf8FromPath(folder / "index.html");
    // Exactly the limit still fits in one page; only more than that splits it. This must be known
    // before the page writer is made, since it takes the data files, or null, at construction.
    const bool split = measure.dataBytes > MostDataInOnePage();
    std::vector<GifOutcome> gifs;
    std::size_t animations = 0, frames = 0, dataFiles = 0;
    try {
        // Declared before the page writer, which refers to it, so it also outlives it. Any return
        // or exception before Commit leaves index.html without this run's page.
        OutputFileSink sink(pagePath, TargetRule::OwnFile);
        std::optional<DataFolder> data;
        if (split) {
            base::MakeOwnFolder(folder / "data", false);
            data.emplace(folder);
        }
        render::PreviewPageWriter page(sink, patchName, data ? &*data : nullptr);
        page.NameAnimations(names.names);
        // The visitor needs the total of entries from its first GIF on, so it comes from the first
        // reading's outcome.
        PageAndGifs visitor(page, arguments, folder, static_cast<std::size_t>(outcome.entryCount));
        if (!PatchReadTwice::ReadAgain(*again, path, kPrefix, visitor, err)) return kExitFailure;
        page.Finish();
        sink.Commit();
        // The visitor and the page end with the try block, so their results are copied out for the
        // summary below.
        gifs = visitor.Gifs();
        animations = page.Animations();
        frames = page.Frames();
        dataFiles = page.DataFiles();
    } catch (const base::WriteError& error) {
        err << kPrefix << error.what() << '\n';
        return kExitFailure;
    } catch (const base::FileFailure& failure) {
        err << kPrefix << base::ProblemText(failure.problem()) << '\n';
        return kExitFailure;
    } catch (const base::ProblemError& failure) {
        // The error comes from reading the patch through a source that doesn't know its file name,
        // so the path is added here.
        err << kPrefix << base::ProblemText(base::WithPath(failure.problem(), path)) << '\n';
        return kExitFailure;
    }
    out << "wrote " << pagePath << ": " << animations
        << (animations == 1 ? " animation, " : " animations, ") << frames
        << (frames == 1 ? " frame" : " frames");
    if (split) {
        out << ", loaded from " << dataFiles << (dataFiles == 1 ? " data file" : " data files")
            << " in " << base::Utf8FromPath(folder / "data")
            << " (more frames than one page holds): keep the folder whole";
    }
    out << '\n';
    int status = kExitOk;
    // A GIF that failed doesn't undo the page or the other GIFs: each outcome is told in turn, and
    // one failure is enough to change the exit status.
    for (const GifOutcome& gif : gifs) {
        if (gif.written) {
            out << gif.text << '\n';
        } else {
            err << kPrefix << gif.text << '\n';
            status = kExitFailure;
        }
    }

    std::error_code ec;
    const fs::path absolute = fs::absolute(folder / "index.html", ec);
    // Normalizing removes "." and ".." parts, as from "-o ../out", before the address is made. If
    // the absolute path can't be found, the plain path is printed and the status stays as it was.
    out << "open " << (ec ? pagePath : FileUrl(absolute.lexically_normal())) << '\n';
    return status;
}

const options::CommandSyntax& PreviewSyntax() {
    return kSyntax;
}

}  // namespace quenfrel::cli
