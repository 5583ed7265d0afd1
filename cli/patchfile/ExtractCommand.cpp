/*
 * Turns a valid patch into PNG files, one per frame and one sheet per entry that has frames. The
 * arguments are parsed first, then the file is loaded and read as a whole, and the output folder
 * is touched only after the patch has proved valid. Each frame is written as soon as it is drawn,
 * and its picture is kept until the entry's sheet is made from all of them. A picture that can't
 * be written ends the run, while a sheet that would be too large only turns the exit status into a
 * failure.
 */
#include "cli/patchfile/ExtractCommand.h"

#include <filesystem>
#include <string_view>
#include <vector>

#include "build/Utf8Path.h"
#include "cli/Command.h"
#include "cli/patchfile/ContactSheet.h"
#include "cli/patchfile/FramePicture.h"
#include "cli/patchfile/PatchFile.h"
#include "cli/patchfile/PngFile.h"
#include "patch/PatchReader.h"

namespace quenfrel::cli {

namespace {

namespace fs = std::filesystem;

const std::string kPrefix = CommandPrefix("extract");

// What follows the synopsis line of the usage, from the end of that line.
constexpr char kUsageBody[] = R"(

Draws every frame of the patch FILE.uop into a PNG picture in the folder DIR
(made when missing), and one contact sheet per animation with its frames side
by side.

Each frame's picture is its own width x height with a transparent background,
the center at column centerX and row height + centerY (as in the .bmp it was
made from), so that every pixel stands where the window's crosshair would put
it. Runs that reach outside that box grow the picture to take them in. Colours
are the palette's RGB555 widened to 8 bits. On the contact sheet the frames'
centers lie on one row, each marked with a small magenta cross (blended
half and half over the frame's own pixels).

Files are named entryNN_blockB_frameFFF.png and entryNN_blockB_sheet.png, NN
and FFF counting entries and frames from 1; files of those names in DIR are
replaced, others are left alone.

  -o DIR      the folder to write the pictures into
  --          takes the argument after it as the patch file
  -h, --help  shows this text

An invalid patch is refused with its first problem, and nothing is written.
Exit status: 0 when every picture was written, 1 for an invalid patch, 2 for
bad usage, a patch that can't be read or a picture that can't be written.
)";

std::string Usage() {
    return "Usage: " + std::string(kProgramName) + " extract FILE.uop -o DIR" + kUsageBody;
}

// Extends the shared arguments, so that StartPatchCommand can take it as it is and deal with help
// and errors.
struct ExtractArguments : PatchArguments {
    std::string folder;
};

// Stops at the first usage error, but goes on after a help option. "-h --bogus" therefore sets
// both help and error, and StartPatchCommand, which looks at help first, shows the usage; "--bogus
// -h" ends as an error before the help option is reached.
ExtractArguments ParseArguments(std::span<const std::string> args) {
    ExtractArguments parsed;
    bool filesOnly = false;
    bool havePath = false;
    bool haveFolder = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!filesOnly && (arg == "-h" || arg == "--help")) {
            parsed.help = true;
        } else if (!filesOnly && arg == "-o") {
            // The bound is tested before the next argument is looked at. The value is taken as it
            // stands, even when it starts with a dash: "-o -x" names the folder "-x".
            if (i + 1 == args.size() || args[i + 1].empty()) {
                parsed.error = "-o needs a folder";
                return parsed;
            }
            if (haveFolder) {
                parsed.error = "-o is given twice";
                return parsed;
            }
            // Stepping over the value keeps the loop from reading the folder as the patch file.
            parsed.folder = args[++i];
            haveFolder = true;
        } else if (!filesOnly && arg == "--") {
            // From here on each argument counts as a path, "-o" included, so the folder has to be
            // given before "--".
            filesOnly = true;
        } else if (!filesOnly && arg.size() > 1 && arg[0] == '-') {
            // A lone "-" has size 1, so it passes this branch by and is taken as a file name.
            parsed.error = "unknown option \"" + arg + "\"";
            return parsed;
        } else if (havePath) {
            parsed.error = "takes one patch file; \"" + arg + "\" is a second";
            return parsed;
        } else {
            parsed.path = arg;
            havePath = true;
        }
    }
    // With help asked for, a missing file or folder is no error.
    if (parsed.help) return parsed;
    if (!havePath) {
        parsed.error = "no patch file given";
    } else if (!haveFolder) {
        parsed.error = "no folder given: -o DIR";
    }
    return parsed;
}

// Pads with zeros to the larger of atLeast and the digits of largest, so that the names of one run
// sort in number order: 7 becomes "07" when largest is 9 and "007" when it is 120.
std::string Padded(std::size_t number, std::size_t atLeast, std::size_t largest) {
    std::string digits = std::to_string(number);
    const std::size_t width = std::max(atLeast, std::to_string(largest).size());
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

// The entry index counts from 0 and is printed from 1: index 0 of 12 with block 400 gives
// "entry01_block400". The entry number keeps the names apart when two entries share a block.
std::string EntryPart(std::size_t entry, std::size_t entries, std::int32_t block) {
    return "entry" + Padded(entry + 1, 2, entries) + "_block" + std::to_string(block);
}

std::string Size(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Tells where a frame's picture puts its center, and why it is not the frame's box.
std::string Layout(const FramePicture& picture, const PatchFrame& frame) {
    std::string text = Size(picture.image.width(), picture.image.height()) + ", center at (" +
                       std::to_string(picture.centerColumn) + ", " +
                       std::to_string(picture.centerRow) + ")";
    // boxDropped has to be tested before grown, because DrawFrame can set both: it decides grown
    // from the box before finding that the box is too large.
    if (picture.boxDropped) {
        text += "; the frame's " + Size(frame.width, frame.height) +
                " is too large to draw, so the picture holds its runs alone";
    } else if (picture.grown) {
        text += "; runs reach outside the frame's " + Size(frame.width, frame.height) +
                ", so the picture grew to take them in";
    }
    return text;
}

}  // namespace

// Frame index 11 of 12 in the only entry, block 5, gives "entry01_block5_frame012.png".
std::string FramePngName(std::size_t entry, std::size_t entries, std::int32_t block,
                         std::size_t frame, std::size_t frames) {
    return EntryPart(entry, entries, block) + "_frame" + Padded(frame + 1, 3, frames) + ".png";
}

std::string SheetPngName(std::size_t entry, std::size_t entries, std::int32_t block) {
    return EntryPart(entry, entries, block) + "_sheet.png";
}

// Returns the exit status. Files written before a failure stay in the folder; nothing is rolled
// back.
int RunExtract(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    const ExtractArguments arguments = ParseArguments(args);
    LoadedFile file;
    if (const auto status = StartPatchCommand(arguments, "extract", Usage(), file, out, err))
        return *status;
    const PatchContents contents = ReadPatch(file.bytes);
    // problem is dereferenced only on this path, where the patch is not valid. Returning here
    // comes before the folder is made, which keeps the promise that an invalid patch writes
    // nothing.
    if (!contents.valid()) {
        err << kPrefix << arguments.path << ": invalid at offset " << contents.problem->offset
            << ": " << contents.problem->message << "; nothing was extracted\n";
        return kExitInvalidPatch;
    }
    // Warnings go to the error stream and leave the exit status alone. DrawFrame skips the pixels
    // whose palette slot is free, hence the wording.
    for (const PatchProblem& warning : contents.warnings) {
        err << kPrefix << arguments.path << ": warning at offset " << warning.offset << ": "
            << warning.message << "; drawn transparent\n";
    }

    const fs::path folder = PathFromUtf8(arguments.folder);
    std::error_code ec;
    // A path that exists as something else gets its own message. If the query itself fails, exists
    // returns false and create_directories below reports the cause.
    if (fs::exists(folder, ec) && !fs::is_directory(folder, ec)) {
        err << kPrefix << "-o " << arguments.folder << ": is not a folder\n";
        return kExitFailure;
    }
    // An existing folder is no error here: ec stays clear and the run goes on.
    fs::create_directories(folder, ec);
    if (ec) {
        err << kPrefix << "-o " << arguments.folder << ": cannot be made: " << ec.message() << '\n';
        return kExitFailure;
    }

    int status = kExitOk;
    const std::size_t entries = contents.entries.size();
    for (std::size_t e = 0; e < entries; ++e) {
        const PatchEntry& entry = contents.entries[e];
        // An entry without frames gets a line but no files. It still uses up its number, so the
        // names of later entries match their place in the patch.
        if (entry.frames.empty()) {
            out << "entry " << e + 1 << " (block " << entry.blockNumber << "): no frames\n";
            continue;
        }
        // Holds one entry's pictures at a time, since the sheet needs all their sizes before it
        // can be laid out; they are freed before the next entry.
        std::vector<FramePicture> pictures;
        pictures.reserve(entry.frames.size());
        for (std::size_t f = 0; f < entry.frames.size(); ++f) {
            const PatchFrame& frame = entry.frames[f];
            FramePicture& picture = pictures.emplace_back(DrawFrame(frame, entry.palette));
            const std::string path = Utf8FromPath(
                folder / FramePngName(e, entries, entry.blockNumber, f, entry.frames.size()));
            // An empty string means the file was written; anything else is the reason it was not.
            const std::string problem = WritePngFile(path, picture.image);
            if (!problem.empty()) {
                err << kPrefix << path << ": " << problem << '\n';
                return kExitFailure;
            }
            out << "wrote " << path << ": " << Layout(picture, frame) << '\n';
        }
        const std::string path = Utf8FromPath(folder / SheetPngName(e, entries, entry.blockNumber));
        const std::optional<ContactSheet> sheet = DrawContactSheet(pictures);
        if (!sheet) {
            err << kPrefix << path << ": not written, the frames side by side would be larger "
                << "than " << kMaxPicturePixels << " pixels\n";
            // The frames of this entry are already on disk and later entries are still drawn, but
            // the status remembers that one promised picture is absent.
            status = kExitFailure;
            continue;
        }
        const std::string problem = WritePngFile(path, sheet->image);
        if (!problem.empty()) {
            err << kPrefix << path << ": " << problem << '\n';
            return kExitFailure;
        }
        out << "wrote " << path << ": " << entry.frames.size()
            << (entry.frames.size() == 1 ? " frame, " : " frames, ")
            << Size(sheet->image.width(), sheet->image.height()) << '\n';
    }
    return status;
}

}  // namespace quenfrel::cli
