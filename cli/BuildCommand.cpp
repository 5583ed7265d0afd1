/*
 * Carries out the build command from its arguments to the finished patch file. RunBuild parses the
 * arguments, resolves folders and the manifest, checks every frame file, and then lets
 * WriteAnimations decode, encode and write one animation after another into an OutputFileSink.
 * Each picture travels as a DecodedFrame that its FrameInfo points to through hBitmap, until
 * DecodedFrameEncoding has encoded it and drops the pixels. Problems found while decoding or
 * writing are thrown and become a message and an exit status in RunBuild. The sink is committed
 * only after the last animation.
 */
#include "cli/BuildCommand.h"

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "bmp/BmpDecoder.h"
#include "cli/BuildArguments.h"
#include "cli/BuildInputs.h"
#include "cli/BuildProgress.h"
#include "cli/Command.h"
#include "cli/DecodedFrame.h"
#include "cli/InputFiles.h"
#include "cli/OutputFileSink.h"
#include "cli/Terminal.h"
#include "cli/Utf8Path.h"
#include "model/Color.h"
#include "model/FrameEncoder.h"
#include "model/RunHeader.h"
#include "patch/PatchWriter.h"

namespace quenfrel::cli {

namespace {

constexpr char kPrefix[] = "quenfrel build: ";

// Printed as it stands. The text repeats limits that are enforced elsewhere, such as the progress
// threshold and the center's range, so it has to change along with them.
constexpr char kUsage[] =
    R"(Usage: quenfrel build -o OUT.uop --anim NAME:BLOCK FRAME.bmp [--center X,Y]
                      [FRAME.bmp [--center X,Y]]... [--anim NAME:BLOCK ...]
       quenfrel build -o OUT.uop --manifest FILE.json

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
  -q, --quiet         leaves out the progress line and the warnings; errors
                      are still shown
  -h, --help          shows this text

An animation without frames is left out of the patch. A build of more than
10 frames shows its progress on stderr when that is a terminal. Exit status: 0
when the patch was written, 2 on bad input or when it could not be written
(the target is then left as it was).
)";

// Bad input found after the arguments were read: a frame file that can't be
// decoded. The message names the file.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sends the encoder's messages to stderr, naming the frame's file. They are
// warnings, since the patch is still written: --quiet leaves them out.
class FrameMessages : public Reporter {
public:
    FrameMessages(std::ostream& err, bool quiet, BuildProgress& progress)
        : err_(err), quiet_(quiet), progress_(progress) {}
    // Keeps the pointer, not a copy: the string must live until the next SetFrame. Null stands for
    // no frame and prints an empty name.
    void SetFrame(const std::string* path) { path_ = path; }
    void Report(std::string_view message) override {
        if (quiet_) return;
        // Without this the message would be appended to the progress line still standing on the
        // terminal.
        progress_.Erase();
        err_ << kPrefix << (path_ ? *path_ : std::string()) << ": " << message << '\n';
    }

private:
    std::ostream& err_;
    bool quiet_;
    BuildProgress& progress_;
    const std::string* path_ = nullptr;
};

// The per-frame step handed to EncodeAnimation. Besides encoding, it adds up the pixels that lost
// their colour, over all frames until TakePixelsWithoutSlot collects the sum, and moves the
// progress on by one frame.
class DecodedFrameEncoding : public FrameEncoding {
public:
    DecodedFrameEncoding(std::ostream& err, bool quiet, BuildProgress& progress)
        : messages_(err, quiet, progress), progress_(progress) {}

    void EncodeFrame(FrameInfo& frame, Palette& palette) override {
        // The cast holds only because FrameFor stored the address of a DecodedFrame here; a frame
        // made any other way must not reach this method.
        auto* decoded = static_cast<DecodedFrame*>(frame.hBitmap);
        messages_.SetFrame(&decoded->path);
        // Qualified because this method's own name hides the free function.
        quenfrel::EncodeFrame(frame, palette, access_, messages_);
        messages_.SetFrame(nullptr);
        // Has to come after the encoding, which makes the runs, and before the image is emptied,
        // since it compares the two.
        pixelsWithoutSlot_ += PixelsWithoutSlot(frame, palette, decoded->image);
        // The run list holds what the patch needs; the pixels can go.
        decoded->image = bmp::Image{};
        progress_.FrameDone();
    }

    // Pixels that found the palette full and took slot 0's colour, since the last call.
    std::size_t TakePixelsWithoutSlot() { return std::exchange(pixelsWithoutSlot_, 0); }

private:
    // Compares each encoded pixel's palette colour with its colour in the picture.
    static std::size_t PixelsWithoutSlot(const FrameInfo& frame, const Palette& palette,
                                         const bmp::Image& image) {
        // Slots fill towards the end and 0 marks an unused one, so the last slot tells whether the
        // palette is full.
        if (palette.back() == 0) return 0;  // a free slot was left: every colour found one
        std::size_t count = 0;
        for (const RunNode* run = frame.runs.get(); run && run->header != kRunListEnd;
             run = run->next.get()) {
            // Undoes the offsets of the run header, which are x - centerX and y - centerY -
            // height. With height 50, centerY -10 and a y offset of -30, the row is -30 - 10 + 50
            // = 10.
            const int y = RunYOffset(run->header) + frame.centerY + frame.height;
            const int x = RunXOffset(run->header) + frame.centerX;
            // The run's first pixel in the picture; the others follow it in the same row.
            const std::size_t first = static_cast<std::size_t>(y) * image.width + x;
            for (std::size_t i = 0; i < run->pixels.size(); ++i) {
                // The palette holds 15-bit colours, so the picture's colour is reduced the same
                // way first. Two colours that differ only in the bits dropped count as equal.
                const std::uint16_t wanted = ColorToRgb555(image.pixels[first + i]);
                count += palette[run->pixels[i]] != wanted ? 1 : 0;
            }
        }
        return count;
    }

    DecodedFrameAccess access_;
    FrameMessages messages_;
    BuildProgress& progress_;
    std::size_t pixelsWithoutSlot_ = 0;
};

// Throws InputError, with the path in the message, when the file can't be loaded or is too large.
// The path is kept beside the pixels for later messages.
DecodedFrame Decode(const FrameArgument& argument) {
    bmp::DecodeResult result = bmp::LoadBmpFile(PathFromUtf8(argument.path));
    if (!result.ok()) throw InputError(argument.path + ": " + result.error);
    // FrameFor narrows both sizes to 16 bits, and a larger value would not survive that.
    if (result.image.width > INT16_MAX || result.image.height > INT16_MAX)
        throw InputError(argument.path + ": the picture is larger than 32767 pixels");
    return DecodedFrame{argument.path, std::move(result.image)};
}

// The frame refers to `decoded` without owning it, so `decoded` must stay at its address until the
// frame has been encoded.
FrameInfo FrameFor(DecodedFrame& decoded, const FrameArgument& argument) {
    FrameInfo frame;
    frame.hBitmap = &decoded;
    frame.width = static_cast<std::int16_t>(decoded.image.width);
    frame.height = static_cast<std::int16_t>(decoded.image.height);
    // Called once the size is set, because the default center depends on it; a center given by the
    // user then replaces it.
    SetDefaultCenter(frame);
    if (argument.center) {
        frame.centerX = argument.center->x;
        frame.centerY = argument.center->y;
    }
    return frame;
}

// A slot of 0 is unused, the same rule that PixelsWithoutSlot relies on.
int ColoursIn(const Palette& palette) {
    int used = 0;
    for (std::uint16_t slot : palette) used += slot != 0 ? 1 : 0;
    return used;
}

// A null `info` means an animation without frames. Otherwise its palette must already be filled by
// the encoding; a line then reads "Walk (12): 8 frames, 200 colours".
void WriteSummary(std::ostream& out, const AnimationArgument& animation, const AnimInfo* info) {
    out << animation.name << " (" << animation.blockNumber << "): ";
    if (!info) {
        out << "no frames, left out of the patch\n";
        return;
    }
    const std::size_t frames = animation.frames.size();
    const int colours = ColoursIn(info->palette);
    out << frames << (frames == 1 ? " frame, " : " frames, ") << colours
        << (colours == 1 ? " colour\n" : " colours\n");
}

// Decodes, encodes and writes one animation at a time, so that only one
// animation's pictures are held at once.
void WriteAnimations(const BuildArguments& arguments, OutputFileSink& sink, std::ostream& summary,
                     std::ostream& err, BuildProgress& progress) {
    // The header states the number of entries and goes out before them, so this count must skip
    // the same animations as the loop below.
    std::int32_t entries = 0;
    for (const AnimationArgument& animation : arguments.animations)
        entries += animation.frames.empty() ? 0 : 1;
    const std::vector<std::uint8_t> header = SerializeFileHeader(entries);
    sink.Write(header.data(), header.size());

    // One object serves all animations, which is why the count of lost pixels has to be taken
    // after each of them.
    DecodedFrameEncoding encoding(err, arguments.quiet, progress);
    for (const AnimationArgument& animation : arguments.animations) {
        if (animation.frames.empty()) {
            WriteSummary(summary, animation, nullptr);
            continue;
        }
        std::vector<DecodedFrame> decoded;
        decoded.reserve(animation.frames.size());
        // All pictures are in place before FrameFor takes their addresses; adding to `decoded`
        // later could move them and leave hBitmap dangling.
        for (const FrameArgument& frame : animation.frames) decoded.push_back(Decode(frame));

        AnimInfo info;
        info.blockNumber = animation.blockNumber;
        std::vector<FrameInfo> frames;
        frames.reserve(decoded.size());
        for (std::size_t i = 0; i < decoded.size(); ++i)
            frames.push_back(FrameFor(decoded[i], animation.frames[i]));
        // Holds pointers into `info` and `frames`, so neither may be moved or resized until the
        // entry is serialized.
        AnimationView view{&info, {}};
        for (FrameInfo& frame : frames) view.frames.push_back(&frame);

        // Fills the palette in `info` and the run list of each frame, which the serializing and
        // the summary below read.
        EncodeAnimation(view, encoding);
        // The count is taken before `quiet` is looked at, so it returns to 0 for the next
        // animation even when no warning is printed.
        if (const std::size_t lost = encoding.TakePixelsWithoutSlot(); lost && !arguments.quiet) {
            progress.Erase();
            err << kPrefix << "--anim " << animation.name << ':' << animation.blockNumber
                << ": more colours than the palette's 256; " << lost
                << (lost == 1 ? " pixel was" : " pixels were")
                << " written with the palette's first colour\n";
        }
        const std::vector<std::uint8_t> entry = SerializeAnimationEntry(view);
        sink.Write(entry.data(), entry.size());
        WriteSummary(summary, animation, &info);
    }
}

}  // namespace

// Returns the exit status. Messages about failures go to `err`; `out` receives only the help text
// or, after success, the summary.
int RunBuild(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    const ParsedBuildArguments parsed = ParseBuildArguments(args);
    // Looked at before the parse error, so a request for help is answered even if another argument
    // is wrong.
    if (parsed.arguments.help) {
        out << kUsage;
        return kExitOk;
    }
    if (!parsed.ok()) {
        err << kPrefix << parsed.error << '\n';
        return kExitFailure;
    }
    // A copy that can be changed: ResolveBuildInputs puts the frames of folders and the animations
    // of a manifest into it.
    BuildArguments arguments = parsed.arguments;
    if (const std::string error = ResolveBuildInputs(arguments); !error.empty()) {
        err << kPrefix << error << '\n';
        return kExitFailure;
    }

    // A mistyped file name fails at once, before any picture is decoded.
    for (const AnimationArgument& animation : arguments.animations) {
        for (const FrameArgument& frame : animation.frames) {
            const std::string problem = ProblemReadingFile(frame.path, "a .bmp file");
            if (!problem.empty()) {
                err << kPrefix << frame.path << ": " << problem << '\n';
                return kExitFailure;
            }
            // Replacing a frame's own file with the patch would lose the picture.
            std::error_code ec;
            // Compares the files themselves, so two spellings of one path are caught. An output
            // that does not exist yet yields false, and the error code keeps that from throwing.
            if (std::filesystem::equivalent(PathFromUtf8(arguments.output),
                                            PathFromUtf8(frame.path), ec)) {
                err << kPrefix << "-o " << arguments.output << ": is also a frame file ("
                    << frame.path << ")\n";
                return kExitFailure;
            }
        }
    }

    std::size_t frames = 0;
    for (const AnimationArgument& animation : arguments.animations)
        frames += animation.frames.size();
    // All three must hold: not quiet, more frames than the threshold, and `err` a terminal, so
    // redirected output gets no progress line.
    const bool showProgress =
        !arguments.quiet && frames > kFramesWithoutProgress && IsTerminal(err);

    // Collected here and printed only after the commit, so a failed build does not list animations
    // as if they had been written.
    std::ostringstream summary;
    std::uint64_t bytes = 0;
    try {
        // Gone, and its line erased, before any message below.
        BuildProgress progress(err, showProgress, frames);
        // Leaving the block by an exception destroys the sink without a commit, and the old target
        // stays as it was.
        OutputFileSink sink(arguments.output);
        WriteAnimations(arguments, sink, summary, err, progress);
        sink.Commit();
        bytes = sink.BytesWritten();
    } catch (const InputError& error) {
        // InputError is a std::exception too, so it has to be caught before the general handler.
        // Its text already names the frame's file, while the last handler adds the output's name
        // itself.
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
