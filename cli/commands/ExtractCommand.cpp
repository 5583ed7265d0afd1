/*
 * Draws a patch into picture files in two readings of the same input: the first checks it, the
 * second feeds a Gatherer. That collects an entry's head and frames, works out boxes and sheet
 * layouts at the entry's end, and passes the whole as a shared EntryWork to PictureWriter. The
 * writer splits it into numbered jobs on an OrderedPool; jobs draw and write files, while their
 * result lines go back to the reader's thread and come out in patch order. A PictureFailure thrown
 * by a job ends the submitting, and the exit status combines the second reading's success with the
 * writer's.
 */
#include "cli/commands/ExtractCommand.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "base/NumberParsing.h"
#include "base/OrderedPool.h"
#include "base/Utf8Path.h"
#include "cli/Command.h"
#include "cli/commands/GifOutput.h"
#include "cli/commands/PaddedNumber.h"
#include "cli/commands/PatchFile.h"
#include "cli/commands/PngFile.h"
#include "cli/options/CommonOptions.h"
#include "patch/PatchReader.h"
#include "render/AnimationGif.h"
#include "render/CommonCanvas.h"
#include "render/ContactSheet.h"
#include "render/FrameCanvas.h"

namespace quenfrel::cli {

namespace {

namespace fs = std::filesystem;

const std::string kPrefix = CommandPrefix("extract");

// ParseArguments passes the chosen name on to CanvasChoiceNamed with no check of its own, so a
// name added here has to be known there too.
constexpr std::array<std::string_view, 3> kCanvasNames{"bbox", "declared", "common"};
constexpr std::array kOptions{
    options::Text("-o", "DIR", "folder", "the folder to write the pictures into").Required(),
    options::Choice("--canvas", "BOX", kCanvasNames, "canvas",
                    "bbox, declared or common, as above"),
    kGifOption,
    kFpsOption,
    options::Threads("pictures written at once (default: the cores, at most 8);\n"
                     "the files are the same for any number"),
    options::EndOfOptions("takes the argument after it as the patch file"),
};
constexpr std::array<std::string_view, 1> kForms{
    "FILE.uop -o DIR [--canvas bbox|declared|common] [--gif [--fps N]] [--threads N]"};
constexpr std::array<std::string_view, 2> kExamples{
    "sample.uop -o sample-frames", "sample.uop -o sample-frames --canvas common --gif --fps 12"};
constexpr options::CommandSyntax kSyntax{
    .command = "extract",
    .options = kOptions,
    .forms = kForms,
    .description = R"(Draws every frame of the patch FILE.uop into a PNG picture in the folder DIR
(made when missing), and one contact sheet per animation with its frames side
by side.

Every pixel stands where the window's crosshair would put it against the
frame's center. Which box a frame's picture covers is chosen by --canvas:

  bbox       the bounding box of the frame's runs, together with its center
             (the default): the picture holds what the patch draws, however
             large the frame says it is
  declared   the frame's own width x height, the center at column centerX and
             row height + centerY (as in the .bmp it was made from); runs that
             reach outside that box grow the picture to take them in
  common     one box for all frames of an animation, the smallest that holds
             each frame's bbox with the centers on the same pixel, so that the
             pictures can be played one after the other as they are

Each line of output tells a picture's size and where its center lies in it.
Colours are the palette's RGB555 widened to 8 bits; the background is
transparent. On the contact sheet the frames' centers lie on one row, each
marked with a small magenta cross (blended half and half over the frame's own
pixels); frames that would make one sheet wider than 16384 pixels or larger
than 64 megapixels are shared out over several sheets.

Files are named entryNN_blockB_frameFFF.png and entryNN_blockB_sheet.png (or
entryNN_blockB_sheet1.png, sheet2 ... when there are several), NN and FFF
counting entries and frames from 1. Each is written under a temporary name and
then takes its own name, replacing whatever stood there (a file or a link,
which is replaced, not followed); other files in DIR are left alone.)",
    .notes = R"(FILE may be a pipe. An invalid patch is refused with its first problem, and
nothing is written.
Exit status: 0 when every picture was written, 1 for an invalid patch, 2 for
bad usage, a patch that can't be read or a picture that can't be written.)",
    .examples = kExamples,
    .helpColumn = 19,
    .operands = options::Operands::One,
    .operandNoun = "patch file",
};

struct ExtractArguments : FolderAndGifArguments {
    render::CanvasChoice canvas = render::CanvasChoice::Bbox;
    unsigned threads = 0;  // 0: the default
};

ExtractArguments ParseArguments(std::span<const std::string> args) {
    // The braces fill the base part; canvas and threads keep their defaults, which is also what
    // the early return below leaves in them.
    ExtractArguments arguments{ParseFolderAndGifArguments(kSyntax, args)};
    const options::ParsedOptions& parsed = arguments.parsed;
    if (parsed.help || !parsed.ok()) return arguments;
    render::CanvasChoiceNamed(parsed.Value("--canvas").value_or("bbox"), arguments.canvas);
    arguments.threads = static_cast<unsigned>(parsed.Number("--threads", 0));
    return arguments;
}

// Takes the entry's index from 0 and shows it from 1: index 0 with block 7 gives "entry01_block7".
std::string EntryPart(std::size_t entry, std::size_t entries, std::int32_t block) {
    return "entry" + Padded(entry + 1, 2, entries) + "_block" + std::to_string(block);
}

std::string Size(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Boxes are measured from the frame's center as origin, so the center's pixel is the negated
// corner: left -12 and top -30 put it at column 12, row 30.
std::string Center(const render::CanvasBox& box) {
    return "center at column " + std::to_string(-box.left) + ", row " + std::to_string(-box.top) +
           " from the top";
}

// Tells where a frame's picture puts its center, and how its box came about.
std::string Layout(const render::CanvasBox& canvas, const PatchFrame& frame,
                   render::CanvasChoice choice) {
    const render::CanvasBox declared = render::DeclaredBox(frame);
    std::string text = Size(canvas.Width(), canvas.Height()) + ", " + Center(canvas);
    if (choice == render::CanvasChoice::Common) {
        text += ", the animation's common canvas";
    } else if (choice == render::CanvasChoice::Bbox) {
        // The box is explained only when it differs from the declared one; for a frame whose runs
        // just fill its own box the size and center are enough.
        if (canvas.left != declared.left || canvas.top != declared.top ||
            canvas.right != declared.right || canvas.bottom != declared.bottom) {
            text += "; the runs' bounding box with the center (the frame's own box is " +
                    Size(frame.width, frame.height) + ", " + Center(declared) + ")";
        }
    } else if (!declared.Empty()
                   ? !declared.Holds(render::RunsBox(frame)) && !render::RunsBox(frame).Empty()
                   : !render::RunsBox(frame).Empty()) {
        // Reached for the declared canvas in two cases: the frame's own box is not empty but
        // doesn't hold the runs, or it is empty and there are runs at all. A frame without runs
        // gets no such remark.
        text += "; runs reach outside the frame's " + Size(frame.width, frame.height) +
                ", so the picture grew to take them in";
    }
    return text;
}

// Checks the whole patch before anything is written, with memory for one frame
// at a time. Warnings are kept to be told once the patch is known to be valid.
// One entry with everything its pictures are drawn from.
struct EntryWork {
    std::size_t index = 0;
    PatchEntry entry;
    std::unique_ptr<render::DrawnPalette> colours;
    std::vector<render::FrameRows> rows;  // one per frame
    // Runs parallel to rows and entry.frames: the same index means the same frame in all three.
    std::vector<render::CanvasBox> canvases;
    std::vector<render::SheetLayout> sheets;
    bool gif = false;  // the animation's GIF is written too

    // Jobs: its frames, its sheets, then its GIF; an entry without frames has one,
    // its line.
    std::size_t Jobs() const {
        // With 10 frames, 2 sheets and a GIF there are 13 jobs: 0 to 9 are frames, 10 and 11
        // sheets, 12 the GIF. Draw decodes the number by the same order, so the two must change
        // together.
        return entry.frames.empty() ? 1 : rows.size() + sheets.size() + (gif ? 1 : 0);
    }
};

struct JobResult {
    bool failed = false;
    std::string text;         // the line for stdout, or the message for stderr
    bool othersGoOn = false;  // a failure of this animation's own, not of the output
};

// A picture that failed so that no further one is started.
class PictureFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the pictures of entries on a few threads, and tells them in patch
// order; the files are the same for any number of threads. After a failure no
// further picture is started, unless it was the animation's own (a GIF that
// its palette leaves no room for).
class PictureWriter {
public:
    // One thread writes on the reader's; more write beside it while it reads,
    // a few pictures each ahead of the one told, so that memory follows the
    // entries being drawn.
    PictureWriter(unsigned threads, const fs::path& folder, std::size_t entries,
                  render::CanvasChoice canvas, int fps, std::ostream& out, std::ostream& err)
        : folder_(folder),
          entries_(entries),
          canvas_(canvas),
          fps_(fps),
          out_(out),
          err_(err),
          pool_(threads, 4 * std::size_t{threads} + 2,
                [this](JobResult& result) { Tell(result); }) {
        // The pool may run fewer threads than asked for; that is told as a note and the work goes
        // on with those it has.
        if (threads > 1 && pool_.Threads() < threads)
            err_ << ThreadsNote("extract", pool_.Threads(), threads);
    }
    // Also covers leaving by an exception, when jobs may still be using this object. After a
    // failure Finish doesn't touch the pool again, so the message isn't told twice.
    ~PictureWriter() { Finish(); }

    // Takes the entry's jobs; waits while enough are in flight to keep every
    // thread busy.
    void Add(std::shared_ptr<EntryWork> work) {
        if (failed_) return;
        try {
            // Every job holds its own share of the entry, so the entry's memory is freed when its
            // last job is gone, however long the reader has moved on. Run's exception can surface
            // here, while later jobs are being submitted, or in Finish; both places catch it.
            for (std::size_t job = 0; job < work->Jobs(); ++job)
                pool_.Submit([this, work, job] { return Run(*work, job); });
        } catch (const PictureFailure& failure) {
            Failed(failure);
        }
    }

    // Waits for every picture; returns the exit status.
    int Finish() {
        if (!failed_) {
            try {
                pool_.Finish();
            } catch (const PictureFailure& failure) {
                Failed(failure);
            }
        }
        return failed_ || toldFailure_ ? kExitFailure : kExitOk;
    }

    bool Failed() const { return failed_; }

private:
    // Setting the flag makes Add drop further entries and Finish return a failure without waiting
    // on the pool.
    void Failed(const PictureFailure& failure) {
        failed_ = true;
        err_ << kPrefix << failure.what() << '\n';
    }

    // Runs on a pool thread, so it writes to neither stream: what happened leaves as a result or
    // as a PictureFailure. Running out of memory becomes such a failure too, naming the frame when
    // the job was one.
    JobResult Run(const EntryWork& work, std::size_t job) const {
        JobResult result;
        try {
            result = Draw(work, job);
        } catch (const std::bad_alloc&) {
            result = {true,
                      "not enough memory to draw " +
                          EntryPart(work.index, entries_, work.entry.blockNumber) +
                          (job < work.rows.size() ? " frame " + std::to_string(job + 1) : "")};
        }
        if (result.failed && !result.othersGoOn) throw PictureFailure(result.text);
        return result;
    }

    // On the reader's thread, in order.
    void Tell(const JobResult& result) {
        if (result.failed) {
            toldFailure_ = true;
            err_ << kPrefix << result.text << '\n';
        } else if (!result.text.empty()) {
            out_ << result.text << '\n';
        }
    }

    // Several threads may be here with the same entry at once, which is why the work is const:
    // anything a job needs must be ready before Add.
    JobResult Draw(const EntryWork& work, std::size_t job) const {
        const PatchEntry& entry = work.entry;
        const std::size_t frames = entry.frames.size();
        // An entry without frames has the single job 0, which writes no file and gives a line
        // saying so.
        if (frames == 0) {
            return {false, "entry " + std::to_string(work.index + 1) + " (block " +
                               std::to_string(entry.blockNumber) + "): no frames"};
        }
        std::string path;
        std::string problem;
        std::string line;
        // One past the last sheet is the GIF. Jobs counts that number only when a GIF was asked
        // for, so no further test is needed.
        if (job == frames + work.sheets.size()) {
            // The GIF gets the common box whatever --canvas says, since its frames are played on
            // one canvas.
            const GifOutcome gif = WriteEntryGif(work.entry, work.index, entries_,
                                                 render::CommonCanvasOf(work.entry), folder_, fps_);
            return {!gif.written, gif.text, false};
        }
        if (job < frames) {
            path = base::Utf8FromPath(
                folder_ / FramePngName(work.index, entries_, entry.blockNumber, job, frames));
            problem = WritePngFile(
                path, render::FramePicture(work.rows[job], *work.colours, work.canvases[job]));
            line = Layout(work.canvases[job], entry.frames[job], canvas_);
        } else {
            // Jobs after the frames are sheets: with 10 frames, job 11 is sheet index 1, whose
            // file is numbered 2.
            const std::size_t sheet = job - frames;
            const render::SheetLayout& layout = work.sheets[sheet];
            path =
                base::Utf8FromPath(folder_ / SheetPngName(work.index, entries_, entry.blockNumber,
                                                          sheet, work.sheets.size()));
            // Takes the rows and canvases of the whole animation; the layout's first and count
            // tell which of them belong on this sheet.
            problem = WritePngFile(
                path, render::SheetPicture(layout, work.rows, work.canvases, *work.colours));
            line = std::to_string(layout.count) + (layout.count == 1 ? " frame, " : " frames, ") +
                   Size(layout.width, layout.height);
            // The layout counts from 0, the text from 1: first 40 and count 25 of 65 frames read
            // "frames 41 to 65 of 65".
            if (work.sheets.size() > 1) {
                line += " (frames " + std::to_string(layout.first + 1) + " to " +
                        std::to_string(layout.first + layout.count) + " of " +
                        std::to_string(frames) + ")";
            }
        }
        // An empty problem means the file was written; otherwise the line prepared above is
        // dropped and the problem told in its place.
        if (!problem.empty()) return {true, problem};
        return {false, "wrote " + path + ": " + line};
    }

    const fs::path folder_;
    const std::size_t entries_;
    const render::CanvasChoice canvas_;
    const int fps_;
    // Both streams are used by the constructor, Tell and Failed, not by Run or Draw, so lines of
    // different pictures can't mix.
    std::ostream& out_;
    std::ostream& err_;
    // A plain bool will do, because the pool's threads neither read nor set it.
    bool failed_ = false;
    bool toldFailure_ = false;  // a failure that left the other pictures to be written
    // Declared last, so that it starts after the members its jobs read and is destroyed before
    // them. Its bound of 4 * threads + 2 is 34 for 8 threads.
    OrderedPool<JobResult> pool_;
};

// Gathers each entry with its runs and hands it to the writer once it is whole.
class Gatherer : public PatchVisitor {
public:
    Gatherer(PictureWriter& writer, render::CanvasChoice canvas, bool gif)
        : writer_(writer), canvas_(canvas), gif_(gif) {}

    // The pictures are drawn from the runs, so this reading has to ask for them.
    bool WantsRuns() const override { return true; }
    void EntryHead(std::size_t index, const PatchEntry& entry, std::int32_t) override {
        // A new object for each entry, since the one before may still be being drawn on other
        // threads.
        work_ = std::make_shared<EntryWork>();
        work_->index = index;
        work_->entry = entry;
    }
    void Frame(std::size_t, std::size_t, PatchFrame& frame) override {
        // Moving takes the frame's runs without copying them; the reader's frame is left
        // empty-handed and must not be read afterwards.
        work_->entry.frames.push_back(std::move(frame));
    }
    // Completes the entry in an order that matters: canvases need all frames, sheets need the
    // final canvases, and Add counts the sheets to know the jobs.
    void EntryEnd(std::size_t) override {
        EntryWork& work = *work_;
        work.colours = std::make_unique<render::DrawnPalette>(work.entry.palette);
        work.rows.reserve(work.entry.frames.size());
        for (const PatchFrame& frame : work.entry.frames) {
            work.rows.emplace_back(frame);
            work.canvases.push_back(render::CanvasOf(frame, canvas_));
        }
        // The boxes found for single frames are replaced by the one that holds them all: columns
        // -10 to 5 and -4 to 20 become -10 to 20 for both frames. Without frames there is nothing
        // to join.
        if (canvas_ == render::CanvasChoice::Common && !work.canvases.empty())
            work.canvases.assign(work.canvases.size(), render::CommonCanvasOf(work.canvases));
        work.gif = gif_;
        work.sheets = render::LayOutSheets(work.canvases);
        // After a failure the reading still runs on, but its entries are discarded here. Handing
        // the pointer over leaves the jobs as the entry's owners, so that its memory doesn't wait
        // for the next head.
        if (!writer_.Failed()) writer_.Add(std::move(work_));
        work_.reset();
    }

private:
    PictureWriter& writer_;
    render::CanvasChoice canvas_;
    bool gif_;
    std::shared_ptr<EntryWork> work_;
};

}  // namespace

std::string FramePngName(std::size_t entry, std::size_t entries, std::int32_t block,
                         std::size_t frame, std::size_t frames) {
    return EntryPart(entry, entries, block) + "_frame" + Padded(frame + 1, 3, frames) + ".png";
}

std::string SheetPngName(std::size_t entry, std::size_t entries, std::int32_t block,
                         std::size_t sheet, std::size_t sheets) {
    // The second of three sheets ends in "_sheet2.png"; a lone one in "_sheet.png".
    const std::string number = sheets > 1 ? Padded(sheet + 1, 1, sheets) : "";
    return EntryPart(entry, entries, block) + "_sheet" + number + ".png";
}

std::string AnimationGifName(std::size_t entry, std::size_t entries, std::int32_t block) {
    return EntryPart(entry, entries, block) + ".gif";
}

int RunExtract(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    const ExtractArguments arguments = ParseArguments(args);
    std::unique_ptr<PatchInput> input;
    // A status here ends the command before any reading, with the input not yet needed.
    if (const auto status = StartPatchCommand(kSyntax, arguments.parsed, input, out, err))
        return *status;
    const std::string path = PatchPath(arguments.parsed);

    // Reading twice is what lets an invalid patch be refused before the first file is written,
    // without holding all its frames in memory.
    PatchReadTwice readings(*input);
    PatchReadTwice::Checker checker;
    PatchOutcome outcome;
    if (const auto status =
            readings.Check(path, kPrefix, "nothing was extracted", checker, outcome, err))
        return *status;

    // Comes after the check, so that a refused patch doesn't leave a new folder behind.
    if (const auto status = MakeOutputFolder(arguments.folder, kPrefix, err)) return *status;
    const fs::path folder = base::PathFromUtf8(arguments.folder);

    ByteSource* const again = readings.Again(path, kPrefix, err);
    if (!again) return kExitFailure;
    const unsigned threads = arguments.threads != 0 ? arguments.threads : DefaultThreadCount();
    // The entry count comes from the checking pass, because the file names need the total for
    // their padding before the second pass has seen every entry.
    PictureWriter writer(threads, folder, static_cast<std::size_t>(outcome.entryCount),
                         arguments.canvas, arguments.fps, out, err);
    Gatherer gatherer(writer, arguments.canvas, arguments.gif);
    const bool read = PatchReadTwice::ReadAgain(*again, path, kPrefix, gatherer, err);
    // Called even when the reading failed, so that the pictures already handed over are finished
    // and told; the failed reading still decides the status.
    const int status = writer.Finish();
    return read ? status : kExitFailure;
}

const options::CommandSyntax& ExtractSyntax() {
    return kSyntax;
}

}  // namespace quenfrel::cli
