#include "cli/BuildCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "cli/BuildArguments.h"
#include "cli/Command.h"
#include "cli/OutputFileSink.h"
#include "cli/ParallelBuild.h"
#include "model/FrameEncoder.h"
#include "patch/PatchWriter.h"

namespace quenfrel::cli {

namespace {

constexpr char kPrefix[] = "quenfrel build: ";

constexpr char kUsage[] =
    R"(Usage: quenfrel build -o OUT.uop --anim NAME:BLOCK FRAME.bmp [--center X,Y]
                      [FRAME.bmp [--center X,Y]]... [--anim NAME:BLOCK ...]

Writes the animations and their frames into the patch file OUT.uop, in the
order given. Each animation's frames share one palette of up to 256 colours;
white and black pixels (and those close to them) are transparent.

  -o OUT.uop          the patch file to write; it is replaced only once the
                      new patch is complete
  --anim NAME:BLOCK   starts an animation that replaces the game's animation
                      block BLOCK (a whole number, -2147483648 to 2147483647);
                      NAME only labels it and may itself contain colons, the
                      block number follows the last one
  FRAME.bmp           adds a frame to the animation started last
  --center X,Y        sets the center of the frame just before it: column X
                      from the left edge, and row Y measured from the bottom
                      edge (negative is up); each -32768 to 32767. Without it
                      a frame is centered on the middle of its picture
  --                  takes every argument after it as a frame file
  -h, --help          shows this text

An animation without frames is left out of the patch. Exit status: 0 when the
patch was written, 2 on bad input or when it could not be written (the target
is then left as it was).
)";

// Bad input found after the arguments were read: a frame file that can't be
// decoded. The message names the file.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Tells why a frame file can't be read, or nothing when it can.
std::string ProblemReadingFile(const std::string& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) return "no such file";
    if (std::filesystem::is_directory(status)) return "is a folder, not a .bmp file";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::string("cannot be read: ") + std::strerror(errno);
    std::fclose(file);
    return {};
}

int ColoursIn(const Palette& palette) {
    int used = 0;
    for (std::uint16_t slot : palette) used += slot != 0 ? 1 : 0;
    return used;
}

void WriteSummary(std::ostream& out, const AnimationArgument& animation, const Palette& palette) {
    out << animation.name << " (" << animation.blockNumber << "): ";
    if (animation.frames.empty()) {
        out << "no frames, left out of the patch\n";
        return;
    }
    const std::size_t frames = animation.frames.size();
    const int colours = ColoursIn(palette);
    out << frames << (frames == 1 ? " frame, " : " frames, ") << colours
        << (colours == 1 ? " colour\n" : " colours\n");
}

// Animations are decoded and encoded on a few threads and written in project
// order, only a few of them held at once (see ParallelBuild.h).
void WriteAnimations(const BuildArguments& arguments, OutputFileSink& sink, std::ostream& summary,
                     std::ostream& err) {
    std::int32_t entries = 0;
    for (const AnimationArgument& animation : arguments.animations)
        entries += animation.frames.empty() ? 0 : 1;
    const std::vector<std::uint8_t> header = SerializeFileHeader(entries);
    sink.Write(header.data(), header.size());

    const auto write = [&](std::size_t index, BuiltAnimation& built) {
        err << built.messages;
        if (built.failure) std::rethrow_exception(built.failure);
        if (!built.error.empty()) throw InputError(built.error);
        for (const auto& part : built.entry) sink.Write(part.data(), part.size());
        WriteSummary(summary, arguments.animations[index], built.palette);
    };
    BuildAnimations(arguments.animations, DefaultBuildThreads(), kPrefix, write);
}

}  // namespace

int RunBuild(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    const ParsedBuildArguments parsed = ParseBuildArguments(args);
    if (parsed.arguments.help) {
        out << kUsage;
        return kExitOk;
    }
    if (!parsed.ok()) {
        err << kPrefix << parsed.error << '\n';
        return kExitFailure;
    }
    const BuildArguments& arguments = parsed.arguments;

    // A mistyped file name fails at once, before any picture is decoded.
    for (const AnimationArgument& animation : arguments.animations) {
        for (const FrameArgument& frame : animation.frames) {
            const std::string problem = ProblemReadingFile(frame.path);
            if (!problem.empty()) {
                err << kPrefix << frame.path << ": " << problem << '\n';
                return kExitFailure;
            }
            // Replacing a frame's own file with the patch would lose the picture.
            std::error_code ec;
            if (std::filesystem::equivalent(arguments.output, frame.path, ec)) {
                err << kPrefix << "-o " << arguments.output << ": is also a frame file ("
                    << frame.path << ")\n";
                return kExitFailure;
            }
        }
    }

    std::ostringstream summary;
    std::uint64_t bytes = 0;
    try {
        OutputFileSink sink(arguments.output);
        WriteAnimations(arguments, sink, summary, err);
        sink.Commit();
        bytes = sink.BytesWritten();
    } catch (const InputError& error) {
        err << kPrefix << error.what() << '\n';
        return kExitFailure;
    } catch (const WriteError& error) {
        err << kPrefix << error.what() << '\n';
        return kExitFailure;
    } catch (const std::exception& error) {
        err << kPrefix << arguments.output << ": cannot write the patch: " << error.what() << '\n';
        return kExitFailure;
    }

    out << summary.str() << "wrote " << arguments.output << ": " << bytes << " bytes\n";
    return kExitOk;
}

}  // namespace quenfrel::cli
