#include "cli/commands/BuildCommand.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/EscapedText.h"
#include "base/OrderedPool.h"
#include "base/ProblemText.h"
#include "base/Utf8Path.h"
#include "cli/Command.h"
#include "cli/commands/BuildArguments.h"
#include "cli/commands/BuildInputs.h"
#include "cli/commands/BuildProgress.h"
#include "cli/commands/FrameFiles.h"
#include "cli/options/ParseOptions.h"
#include "cli/system/InputFiles.h"
#include "cli/system/OutputFileSink.h"
#include "cli/system/Terminal.h"
#include "patch/PatchReader.h"
#include "pipeline/BuildPatch.h"

namespace quenfrel::cli {

namespace {

const std::string kPrefix = CommandPrefix("build");
// Warnings: the patch is still written, unless --strict.
const std::string kWarning = std::string(kProgramName) + ": warning: ";
constexpr char kStrictEnd[] = "--strict: a warning above fails the build; no patch was written\n";
// A strict build that met a warning, or a build that would make a patch of nothing.
constexpr int kExitStrict = 1;
constexpr int kExitNothing = 1;

void WriteSummary(std::ostream& out, const AnimationArgument& animation, const Palette& palette) {
    out << base::EscapedText(animation.name) << " (" << animation.blockNumber << "): ";
    if (animation.frames.empty()) {
        out << "no frames, left out of the patch\n";
        return;
    }
    const std::size_t frames = animation.frames.size();
    const std::size_t colours = UsedPaletteSlots(palette);
    out << frames << (frames == 1 ? " frame, " : " frames, ") << colours
        << (colours == 1 ? " colour\n" : " colours\n");
}

// A strict build met a warning: nothing is written.
class StrictFailure : public std::exception {};

// A manifest's frame file can't be read: told alone, and nothing is written.
class FileProblemFound : public std::exception {};

// Whether every line is a note, which --strict lets pass.
bool OnlyNotes(const std::string& lines) {
    const std::string note = NotePrefix();
    for (std::size_t at = 0; at < lines.size();) {
        if (lines.compare(at, note.size(), note) != 0) return false;
        const std::size_t end = lines.find('\n', at);
        at = end == std::string::npos ? lines.size() : end + 1;
    }
    return true;
}

// How messages name an animation where it was given; a manifest's bytes are
// shown escaped.
std::string PlaceOf(const AnimationArgument& animation) {
    if (!animation.place.empty()) return base::EscapedText(animation.place);
    return base::EscapedText("--anim " + animation.name + ":" +
                             std::to_string(animation.blockNumber));
}

// Whether `path` ends in `suffix`, whatever the case of its letters.
bool EndsInLetters(std::string_view path, std::string_view suffix) {
    if (path.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[path.size() - suffix.size() + i]);
        if (std::tolower(c) != suffix[i]) return false;
    }
    return true;
}

// The picture a frame's name says it is, whatever the case of its letters:
// ".bmp", ".png", or nothing.
std::string_view PictureKind(std::string_view path) {
    for (const std::string_view kind : {".bmp", ".png"})
        if (EndsInLetters(path, kind)) return kind;
    return {};
}

// Frames of one animation that are one picture saved twice: the same name in
// the same folder as .bmp and as .png. Both stay frames.
std::string SameNameTwice(const AnimationArgument& animation) {
    // A name saved both ways ends in ".bmp" once and in ".png" once: most
    // animations have only one of the two, and need no look at their names.
    std::vector<std::string_view> kinds;
    kinds.reserve(animation.frames.size());
    bool bmp = false, png = false;
    for (const FrameArgument& frame : animation.frames) {
        kinds.push_back(PictureKind(frame.path));
        bmp = bmp || kinds.back() == ".bmp";
        png = png || kinds.back() == ".png";
    }
    if (!bmp || !png) return {};
    std::string warnings;
    std::map<std::string, std::map<std::string_view, std::string>> byName;  // name: kind, path
    for (std::size_t i = 0; i < animation.frames.size(); ++i) {
        const std::string& file = animation.frames[i].path;
        const std::filesystem::path path = base::PathFromUtf8(file);
        // A name that is its ending alone (".png") has no extension.
        if (kinds[i].empty() || path.extension().empty()) continue;
        std::string& seen = byName[base::Utf8FromPath(path.parent_path() / path.stem())][kinds[i]];
        if (seen.empty()) seen = file;
    }
    for (const auto& [name, paths] : byName) {
        if (paths.size() < 2) continue;
        warnings += kWarning + PlaceOf(animation) + ": " + base::EscapedText(paths.at(".bmp")) +
                    " and " + base::EscapedText(paths.at(".png")) +
                    " are both frames, one name saved as BMP and as PNG; remove the one not "
                    "meant\n";
    }
    return warnings;
}

// What is known to be amiss before any picture is read: animations left out
// for want of frames, frames saved twice under one name, and animations that
// replace the same block.
std::string WarningsBeforeBuilding(const BuildArguments& arguments) {
    std::ostringstream warnings;
    std::map<std::int32_t, const AnimationArgument*> byBlock;
    for (const AnimationArgument& animation : arguments.animations) {
        if (animation.frames.empty()) {
            warnings << kWarning << PlaceOf(animation) << ": no frames, left out of the patch\n";
            continue;
        }
        warnings << SameNameTwice(animation);
        const auto [first, added] = byBlock.emplace(animation.blockNumber, &animation);
        if (!added) {
            warnings << kWarning << PlaceOf(animation) << ": replaces block "
                     << animation.blockNumber << " as " << PlaceOf(*first->second)
                     << " does; the game takes one of them\n";
        }
    }
    return warnings.str();
}

// What the build tells, as the command shows it: the progress line, the
// encoder's messages on stderr as warnings (the patch is still written, unless
// the build is strict), and a summary line per animation.
class BuildReport : public pipeline::BuildObserver {
public:
    BuildReport(const BuildArguments& arguments, std::ostream& summary, std::ostream& err,
                BuildProgress& progress, bool showProgress, ManifestFileCheck& fileCheck)
        : arguments_(arguments),
          summary_(summary),
          err_(err),
          progress_(progress),
          showProgress_(showProgress),
          fileCheck_(fileCheck) {}

    void FramesDone(std::size_t done) override {
        fileCheck_.Opened(done);
        if (showProgress_) BeforeTelling();
        for (; shown_ < done; ++shown_) progress_.FrameDone();
    }
    void FramesCounted(std::size_t done) override {
        fileCheck_.Opened(done);
        if (showProgress_) BeforeTelling();
        for (; counted_ < done; ++counted_) progress_.FrameCounted();
    }
    void Warnings(const std::string& lines) override {
        BeforeTelling();
        progress_.Erase();
        err_ << lines;
        warned_ = true;
        if (arguments_.strict && !OnlyNotes(lines)) throw StrictFailure();
    }
    void Written(std::size_t index, const Palette& palette) override {
        WriteSummary(summary_, arguments_.animations[index], palette);
        // A frame with any pixel gives its animation a colour.
        if (UsedPaletteSlots(palette) > 0) anyPixel_ = true;
    }
    // No pixel drawn and nothing told why (pixels out of reach, near-black ones
    // left transparent): a patch of nothing.
    bool MadeNothing() const { return !anyPixel_ && !warned_; }
    void FewerThreads(std::size_t started, std::size_t asked) override {
        BeforeTelling();
        progress_.Erase();
        err_ << ThreadsNote("the build", started, asked);
    }

private:
    // Nothing is told before the manifest's files are known to be there.
    void BeforeTelling() {
        if (!fileCheck_.Problem().empty()) throw FileProblemFound();
    }

    const BuildArguments& arguments_;
    std::ostream& summary_;
    std::ostream& err_;
    BuildProgress& progress_;
    const bool showProgress_;
    ManifestFileCheck& fileCheck_;
    std::size_t shown_ = 0;
    std::size_t counted_ = 0;
    bool anyPixel_ = false;
    bool warned_ = false;
};

// Why the build would make a patch of nothing, or nothing when it would not.
std::string NothingToBuild(const BuildArguments& arguments) {
    for (const AnimationArgument& animation : arguments.animations)
        if (!animation.frames.empty()) return {};
    const std::string source = arguments.manifest.empty() ? "" : arguments.manifest + ": ";
    if (arguments.animations.empty())
        return source +
               "no animations, so no patch to write; give --anim NAME:BLOCK and its "
               "frames" +
               (arguments.manifest.empty() ? "" : " in \"animations\"");
    return source + "no animation has a frame, so no patch to write";
}

// A build that wrote no pixel: nothing to show in the game.
class NothingBuilt : public std::exception {};

}  // namespace

int RunBuild(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    ParsedBuildArguments parsed = ParseBuildArguments(args);
    if (parsed.arguments.help) {
        out << options::HelpText(BuildSyntax());
        return kExitOk;
    }
    if (!parsed.ok()) {
        options::TellUsageError("build", parsed.error, err);
        return kExitFailure;
    }
    BuildArguments arguments = std::move(parsed.arguments);
    // A manifest's file that can't be read is told alone, in place of
    // anything else: the files the build has not opened are looked at before
    // anything is told.
    ManifestFileCheck fileCheck;
    const auto toldFileProblem = [&] {
        const std::string& problem = fileCheck.Problem();
        if (!problem.empty()) err << kPrefix << problem << '\n';
        return !problem.empty();
    };
    if (const std::string error = ResolveBuildInputs(arguments, fileCheck); !error.empty()) {
        err << kPrefix << error << '\n';
        return kExitFailure;
    }

    if (const std::string nothing = NothingToBuild(arguments); !nothing.empty()) {
        if (toldFileProblem()) return kExitFailure;
        err << kPrefix << nothing << '\n';
        return kExitNothing;
    }

    if (const std::string warnings = WarningsBeforeBuilding(arguments); !warnings.empty()) {
        if (toldFileProblem()) return kExitFailure;
        err << warnings;
        if (arguments.strict) {
            err << kPrefix << kStrictEnd;
            return kExitStrict;
        }
    }

    std::size_t frames = 0;
    for (const AnimationArgument& animation : arguments.animations)
        frames += animation.frames.size();
    const bool showProgress =
        !arguments.quiet && frames > kFramesWithoutProgress && IsTerminal(err);

    std::ostringstream summary;
    std::uint64_t bytes = 0;
    bool toStandardOutput = false;
    // What ended the build, told unless a manifest's file can't be read.
    std::ostringstream failure;
    int status = kExitFailure;
    try {
        // Gone, and its line erased, before any message below.
        BuildProgress progress(err, showProgress, frames);
        OutputFileSink sink(arguments.output);
        // Animations are decoded and encoded on a few threads and written in
        // project order, only a few of them held at once.
        BuildReport report(arguments, summary, err, progress, showProgress, fileCheck);
        // A frame file that can't be read, or that is the output, is told as
        // the build opens it, in project order.
        InputFrameFiles files(arguments.output);
        const unsigned threads = arguments.threads ? arguments.threads : DefaultThreadCount();
        std::optional<QuantizeOptions> quantize;
        if (arguments.frameOptions.quantize)
            quantize = QuantizeOptions{kPaletteSize, arguments.frameOptions.dither};
        pipeline::BuildPatch(sink, arguments.animations, {threads, kWarning, files, quantize},
                             report);
        if (!fileCheck.Problem().empty()) throw FileProblemFound();
        if (report.MadeNothing()) throw NothingBuilt();
        sink.Commit();
        bytes = sink.BytesWritten();
        toStandardOutput = sink.ToStandardOutput();
    } catch (const FileProblemFound&) {
    } catch (const StrictFailure&) {
        failure << kPrefix << kStrictEnd;
        status = kExitStrict;
    } catch (const NothingBuilt&) {
        failure << kPrefix << arguments.output
                << ": not written: every frame came out empty, no pixel is drawn; see "
                   "--alpha-threshold, --keep-black and --keep-white\n";
        status = kExitNothing;
    } catch (const base::ProblemError& error) {
        failure << kPrefix << base::ProblemText(error.problem()) << '\n';
    } catch (const base::WriteError& error) {
        failure << kPrefix << error.what() << '\n';
    } catch (const std::bad_alloc&) {
        failure << kPrefix << arguments.output
                << ": not enough memory to build the patch (its animations are held one by one "
                   "until written)\n";
    } catch (const std::system_error& error) {
        failure << kPrefix << arguments.output << ": the build's threads failed: " << error.what()
                << '\n';
    } catch (const std::exception& error) {
        failure << kPrefix << arguments.output << ": cannot write the patch: " << error.what()
                << '\n';
    }
    if (toldFileProblem()) return kExitFailure;
    if (const std::string failed = failure.str(); !failed.empty()) {
        err << failed;
        return status;
    }

    if (!arguments.quiet) {
        // Beside a patch on standard output, the report goes to stderr.
        std::ostream& report = toStandardOutput ? err : out;
        report << summary.str() << "wrote "
               << (toStandardOutput ? std::string("the patch to standard output")
                                    : arguments.output)
               << ": " << bytes << " bytes\n";
    }
    return kExitOk;
}

}  // namespace quenfrel::cli
