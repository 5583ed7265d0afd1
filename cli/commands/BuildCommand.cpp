#include "cli/commands/BuildCommand.h"

#include <map>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/Utf8Path.h"
#include "cli/Command.h"
#include "cli/commands/BuildArguments.h"
#include "cli/commands/BuildInputs.h"
#include "cli/commands/BuildProgress.h"
#include "cli/commands/ProblemText.h"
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
// A strict build that met a warning.
constexpr int kExitStrict = 1;

// What follows the synopsis lines of the usage, from the end of the last one.
constexpr char kUsageBody[] = R"(

Writes the animations and their frames into the patch file OUT.uop, in the
order given. Each animation's frames share one palette of up to 256 colours.
Frames are .bmp or .png pictures. Where a frame has alpha (a PNG with
transparency, or a 32-bit BMP with --alpha), pixels of alpha below 128 are
transparent and every other pixel is drawn; otherwise white and black pixels
(and those close to them) are transparent.

  -o OUT.uop          the patch file to write; it is replaced only once the
                      new patch is complete. "-" writes the patch to standard
                      output (once complete) and the report to stderr
  --anim NAME:BLOCK   starts an animation that replaces the game's animation
                      block BLOCK (a whole number, -2147483648 to 2147483647);
                      NAME only labels it and may itself contain colons, the
                      block number follows the last one
  FRAME               adds a frame (.bmp or .png) to the animation started last
  FOLDER              adds every .bmp and .png file of the folder, in natural
                      name order (frame2 before frame10)
  --center X,Y        sets the center of the frame or folder just before it:
                      column X from the left edge, and row Y measured from the
                      bottom edge (negative is up); each -32768 to 32767.
                      Without it a frame is centered on the middle of its
                      picture
  --anchor POINT      sets the center relative to each frame's size, for the
                      frame or folder just before it, or right after --anim
                      for every frame of the animation: bottom-center is
                      (width/2, 0), center the default; top-left, top-center,
                      top-right, center-left, center-right, bottom-left,
                      bottom-right, or X%,Y% (of the width from the left edge
                      and of the height up from the bottom edge)
  --                  takes every argument after it as a frame file or folder
  --manifest FILE.json
                      reads the animations, their frames and centers from a
                      JSON file instead of --anim (see the README)
  --alpha             reads the alpha mask of 32-bit BMP frames
  --alpha-threshold N alpha below N (0 to 256, default 128) is transparent
  --keep-black        draws near-black pixels of frames without alpha as
                      RGB555 0x0001 instead of leaving them transparent
  --keep-white        the same for near-white pixels, drawn as 0x7FFE
  --quantize          fits each animation's colours into its palette of 256,
                      shared by all its frames, for art with more colours
  --dither            the same, with Floyd-Steinberg dithering
  --strict            fails on any warning, with exit status 1 and no patch
  --threads N         decodes and encodes on N threads (1 to 64); by
                      default one a core, at most 8. The patch is the same
                      for any number
  -q, --quiet         leaves out the progress line and the summary; warnings
                      and errors are still shown
  -h, --help          shows this text

Warnings tell what a build left out or changed (see the README). More than
10 frames show their progress on stderr when that is a terminal. Exit
status: 0 when the patch was written, 1 when --strict met a warning, 2 on
bad input or when it could not be written (the target is then left as it
was).

Examples:
)";

std::string Usage() {
    const std::string command = std::string(kProgramName) + " build";
    const std::string start = "Usage: " + command + " ";
    return start + "-o OUT.uop [OPTIONS] --anim NAME:BLOCK [--anchor POINT]\n" +
           std::string(start.size(), ' ') +
           "FRAME [--center X,Y | --anchor POINT]... [--anim NAME:BLOCK ...]\n" +
           std::string(std::string_view("Usage: ").size(), ' ') + command +
           " -o OUT.uop --manifest FILE.json" + kUsageBody + "  " + command +
           " -o walk.uop --anim Walk:12 --anchor bottom-center frames/walk/\n  " + command +
           " -o hero.uop --quantize --anim Run:7 run/ --anim Idle:8 idle.png\n  " + command +
           " -o sample.uop --manifest sample.json --strict\n";
}

void WriteSummary(std::ostream& out, const AnimationArgument& animation, const Palette& palette) {
    out << animation.name << " (" << animation.blockNumber << "): ";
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

// How messages name an animation where it was given.
std::string PlaceOf(const AnimationArgument& animation) {
    if (!animation.place.empty()) return animation.place;
    return "--anim " + animation.name + ":" + std::to_string(animation.blockNumber);
}

// What is known to be amiss before any picture is read: animations left out
// for want of frames, and animations that replace the same block.
std::string WarningsBeforeBuilding(const BuildArguments& arguments) {
    std::ostringstream warnings;
    std::map<std::int32_t, const AnimationArgument*> byBlock;
    for (const AnimationArgument& animation : arguments.animations) {
        if (animation.frames.empty()) {
            warnings << kWarning << PlaceOf(animation) << ": no frames, left out of the patch\n";
            continue;
        }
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
                BuildProgress& progress)
        : arguments_(arguments), summary_(summary), err_(err), progress_(progress) {}

    void FramesDone(std::size_t done) override {
        for (; shown_ < done; ++shown_) progress_.FrameDone();
    }
    void Warnings(const std::string& lines) override {
        progress_.Erase();
        err_ << lines;
        if (arguments_.strict) throw StrictFailure();
    }
    void Written(std::size_t index, const Palette& palette) override {
        WriteSummary(summary_, arguments_.animations[index], palette);
    }
    void FewerThreads(std::size_t started, std::size_t asked) override {
        progress_.Erase();
        err_ << ThreadsNote("the build", started, asked);
    }

private:
    const BuildArguments& arguments_;
    std::ostream& summary_;
    std::ostream& err_;
    BuildProgress& progress_;
    std::size_t shown_ = 0;
};

}  // namespace

int RunBuild(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    const ParsedBuildArguments parsed = ParseBuildArguments(args);
    if (parsed.arguments.help) {
        out << Usage();
        return kExitOk;
    }
    if (!parsed.ok()) {
        err << kPrefix << parsed.error << '\n';
        return kExitFailure;
    }
    BuildArguments arguments = parsed.arguments;
    if (const std::string error = ResolveBuildInputs(arguments); !error.empty()) {
        err << kPrefix << error << '\n';
        return kExitFailure;
    }

    // A mistyped file name fails at once, before any picture is decoded; a
    // manifest's files were checked as it was read. Replacing a frame's own
    // file with the patch would lose the picture.
    if (const std::string problem = FirstFrameFileProblem(
            arguments.animations, arguments.manifest.empty(), arguments.output);
        !problem.empty()) {
        err << kPrefix << problem << '\n';
        return kExitFailure;
    }

    if (const std::string warnings = WarningsBeforeBuilding(arguments); !warnings.empty()) {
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
    try {
        // Gone, and its line erased, before any message below.
        BuildProgress progress(err, showProgress, frames);
        OutputFileSink sink(arguments.output);
        // Animations are decoded and encoded on a few threads and written in
        // project order, only a few of them held at once.
        BuildReport report(arguments, summary, err, progress);
        InputFrameFiles files;
        const unsigned threads =
            arguments.threads ? arguments.threads : pipeline::DefaultBuildThreads();
        std::optional<QuantizeOptions> quantize;
        if (arguments.frameOptions.quantize)
            quantize = QuantizeOptions{kPaletteSize, arguments.frameOptions.dither};
        pipeline::BuildPatch(sink, arguments.animations, {threads, kWarning, files, quantize},
                             report);
        sink.Commit();
        bytes = sink.BytesWritten();
        toStandardOutput = sink.ToStandardOutput();
    } catch (const StrictFailure&) {
        err << kPrefix << kStrictEnd;
        return kExitStrict;
    } catch (const base::ProblemError& error) {
        err << kPrefix << ProblemText(error.problem()) << '\n';
        return kExitFailure;
    } catch (const WriteError& error) {
        err << kPrefix << error.what() << '\n';
        return kExitFailure;
    } catch (const std::bad_alloc&) {
        err << kPrefix << arguments.output
            << ": not enough memory to build the patch (its animations are held one by one until "
               "written)\n";
        return kExitFailure;
    } catch (const std::system_error& error) {
        err << kPrefix << arguments.output << ": the build's threads failed: " << error.what()
            << '\n';
        return kExitFailure;
    } catch (const std::exception& error) {
        err << kPrefix << arguments.output << ": cannot write the patch: " << error.what() << '\n';
        return kExitFailure;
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
