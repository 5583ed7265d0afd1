/*
 * Runs the build command from its arguments to its exit status. RunBuild parses the arguments,
 * resolves folders or a manifest into frame files, checks those files, and then has
 * build::BuildPatch write into an OutputFileSink, which is committed only after the build returns.
 * During the build, BuildReport turns the observer's calls into progress, warnings and summary
 * lines. The summary is held back and printed after success, while each failure ends in one
 * prefixed message on err and kExitFailure.
 */
#include "cli/build/BuildCommand.h"

#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "build/BuildPatch.h"
#include "build/Utf8Path.h"
#include "cli/Command.h"
#include "cli/build/BuildArguments.h"
#include "cli/build/BuildInputs.h"
#include "cli/build/BuildProgress.h"
#include "cli/system/InputFiles.h"
#include "cli/system/OutputFileSink.h"
#include "cli/system/Terminal.h"
#include "patch/PatchReader.h"

namespace quenfrel::cli {

namespace {

const std::string kPrefix = CommandPrefix("build");

// What follows the synopsis lines of the usage, from the end of the last one.
constexpr char kUsageBody[] = R"(

Writes the animations and their frames into the patch file OUT.uop, in the
order given. Each animation's frames share one palette of up to 256 colours;
white and black pixels (and those close to them) are transparent.

  -o OUT.uop          the patch file to write; it is replaced only once the
                      new patch is complete. "-" writes the patch to standard
                      output (once complete) and the report to stderr
  --anim NAME:BLOCK   starts an animation that replaces the game's animation
                      block BLOCK (a whole number, -2147483648 to 2147483647);
                      NAME only labels it and may itself contain colons, the
                      block number follows the last one
  FRAME.bmp           adds a frame to the animation started last
  FOLDER              adds every .bmp file of the folder, in natural name
                      order (frame2 before frame10), each with its default
                      center
  --center X,Y        sets the center of the frame just before it: column X
                      from the left edge, and row Y measured from the bottom
                      edge (negative is up); each -32768 to 32767. Without it
                      a frame is centered on the middle of its picture
  --                  takes every argument after it as a frame file or folder
  --manifest FILE.json
                      reads the animations, their frames and centers from a
                      JSON file instead of --anim (see the README)
  --threads N         decodes and encodes on N threads (1 to 64); by
                      default one a core, at most 8. The patch is the same
                      for any number
  -q, --quiet         leaves out the progress line and the warnings; errors
                      are still shown
  -h, --help          shows this text

An animation without frames is left out of the patch. A build of more than
10 frames shows its progress on stderr when that is a terminal. Exit status: 0
when the patch was written, 2 on bad input or when it could not be written
(the target is then left as it was).

Examples:
)";

// Continuation lines are indented by the length of the text before them, so the options and the
// second synopsis stay aligned if the program name changes. kUsageBody begins with the newline
// that ends the synopsis.
std::string Usage() {
    const std::string command = std::string(kProgramName) + " build";
    const std::string start = "Usage: " + command + " ";
    return start + "-o OUT.uop --anim NAME:BLOCK FRAME.bmp [--center X,Y]\n" +
           std::string(start.size(), ' ') +
           "[FRAME.bmp [--center X,Y]]... [--anim NAME:BLOCK ...]\n" +
           std::string(std::string_view("Usage: ").size(), ' ') + command +
           " -o OUT.uop --manifest FILE.json" + kUsageBody + "  " + command +
           " -o sample.uop --anim Walk:12 walk1.bmp --center 6,0 walk2.bmp --center 6,0\n  " +
           command + " -o walk.uop --anim Walk:12 frames/walk/\n  " + command +
           " -o sample.uop --manifest sample.json\n";
}

// Gives a line such as "Walk (12): 2 frames, 17 colours". An animation without frames returns
// early, before its palette is looked at.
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

// What the build tells, as the command shows it: the progress line, the
// encoder's messages on stderr as warnings (the patch is still written), and a
// summary line per animation.
class BuildReport : public build::BuildObserver {
public:
    BuildReport(const BuildArguments& arguments, std::ostream& summary, std::ostream& err,
                BuildProgress& progress)
        : arguments_(arguments), summary_(summary), err_(err), progress_(progress) {}

    // `done` is a running total, not a step: with 3 frames shown, a call with 5 advances the
    // progress twice, and a repeated or smaller total does nothing.
    void FramesDone(std::size_t done) override {
        for (; shown_ < done; ++shown_) progress_.FrameDone();
    }
    void Warnings(const std::string& lines) override {
        if (arguments_.quiet) return;
        // The progress line goes to the same stream, so it is erased first to keep the warnings
        // from being appended to it.
        progress_.Erase();
        err_ << lines;
    }
    void Written(std::size_t index, const Palette& palette) override {
        // The index refers to the animations as passed to BuildPatch, so arguments_ must be the
        // same list, unchanged during the build.
        WriteSummary(summary_, arguments_.animations[index], palette);
    }

private:
    // Only references are kept, so the arguments, both streams and the progress must outlive the
    // report.
    const BuildArguments& arguments_;
    std::ostream& summary_;
    std::ostream& err_;
    BuildProgress& progress_;
    std::size_t shown_ = 0;
};

}  // namespace

int RunBuild(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    const ParsedBuildArguments parsed = ParseBuildArguments(args);
    // Help is looked at before the parse error, so a request for it is answered with the usage and
    // success even if the parser also set an error.
    if (parsed.arguments.help) {
        out << Usage();
        return kExitOk;
    }
    if (!parsed.ok()) {
        err << kPrefix << parsed.error << '\n';
        return kExitFailure;
    }
    // A copy, because resolving replaces folder arguments with their files, or the whole animation
    // list with the manifest's.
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

    // Counted after resolving, so a single folder argument counts as all the frames found in it.
    std::size_t frames = 0;
    for (const AnimationArgument& animation : arguments.animations)
        frames += animation.frames.size();
    // The comparison is strict: a build of exactly kFramesWithoutProgress frames shows no progress
    // line.
    const bool showProgress =
        !arguments.quiet && frames > kFramesWithoutProgress && IsTerminal(err);

    // These three outlive the try block, because the sink is gone by the time the report is
    // printed. Holding the summary back also means that a failed build prints no lines for
    // animations that were already written.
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
        // Zero threads stands for no choice by the user and is replaced by the default here.
        const unsigned threads =
            arguments.threads ? arguments.threads : build::DefaultBuildThreads();
        build::BuildPatch(sink, arguments.animations, {threads, kPrefix, files}, report);
        // An exception from BuildPatch skips this call, so an incomplete patch is never committed.
        sink.Commit();
        bytes = sink.BytesWritten();
        toStandardOutput = sink.ToStandardOutput();
    } catch (const build::FrameError& error) {
        err << kPrefix << error.what() << '\n';
        return kExitFailure;
    } catch (const WriteError& error) {
        err << kPrefix << error.what() << '\n';
        return kExitFailure;
    } catch (const std::bad_alloc&) {
        err << kPrefix << arguments.output
            << ": not enough memory to build the patch (its animations are held one by one until "
               "written)\n";
        return kExitFailure;
    } catch (const std::exception& error) {
        // Takes the standard exceptions that the handlers above did not match. It has to stay
        // last, as std::bad_alloc derives from std::exception and would otherwise get this
        // message.
        err << kPrefix << arguments.output << ": cannot write the patch: " << error.what() << '\n';
        return kExitFailure;
    }

    // Beside a patch on standard output, the report goes to stderr.
    std::ostream& report = toStandardOutput ? err : out;
    report << summary.str() << "wrote "
           << (toStandardOutput ? std::string("the patch to standard output") : arguments.output)
           << ": " << bytes << " bytes\n";
    return kExitOk;
}

}  // namespace quenfrel::cli
