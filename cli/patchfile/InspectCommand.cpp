/*
 * Reports what ReadPatch found in a patch, as text or as JSON. The two printers work from the same
 * PatchContents and neither changes it, so a field added to one usually belongs in the other as
 * well. The report is printed for an invalid patch too, with the entries that were read and the
 * problem, and goes to the output stream; the error stream is left to usage and loading errors.
 * Only the validity decides the exit status once the file is loaded.
 */
#include "cli/patchfile/InspectCommand.h"

#include <nlohmann/json.hpp>
#include <string_view>

#include "cli/Command.h"
#include "cli/patchfile/PatchFile.h"
#include "patch/PatchReader.h"

namespace quenfrel::cli {

namespace {

const std::string kPrefix = CommandPrefix("inspect");

// What follows the synopsis line of the usage, from the end of that line.
constexpr char kUsageBody[] = R"(

Reads the patch FILE.uop and checks every field the format fixes. Prints per
entry its block number, frame count and palette colours, and per frame its
center, size, run count, opaque pixels and bytes; then "valid", or the first
problem with its byte offset and what was expected there. A run index that
points at a free palette slot is a warning: the patch stays valid.

  --json      prints the same as one JSON object
  --          takes the argument after it as the file
  -h, --help  shows this text

Exit status: 0 for a valid patch, 1 for an invalid one, 2 for bad usage or a
file that can't be read.
)";

std::string Usage() {
    return "Usage: " + std::string(kProgramName) + " inspect FILE.uop [--json]" + kUsageBody;
}

// Adds the one option of this command to the arguments that StartPatchCommand handles.
struct InspectArguments : PatchArguments {
    bool json = false;
};

// Returns at the first usage error. Options may stand before or after the file, and repeating
// "--json" does no harm.
InspectArguments ParseArguments(std::span<const std::string> args) {
    InspectArguments parsed;
    bool filesOnly = false;
    bool havePath = false;
    for (const std::string& arg : args) {
        if (!filesOnly && (arg == "-h" || arg == "--help")) {
            parsed.help = true;
        } else if (!filesOnly && arg == "--json") {
            parsed.json = true;
        } else if (!filesOnly && arg == "--") {
            // Makes a file whose name looks like an option reachable: "-- --json" inspects the
            // file "--json".
            filesOnly = true;
        } else if (!filesOnly && arg.size() > 1 && arg[0] == '-') {
            // The size test lets a lone "-" through as a file name.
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
    // Help alone needs no file, so the missing path is an error only without it.
    if (!havePath && !parsed.help) parsed.error = "no patch file given";
    return parsed;
}

// Only a count of exactly 1 takes the singular: "0 runs", "1 run", "2 runs".
std::string Counted(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// The entry count in the first line comes from contents.entryCount, not from the length of the
// list printed below it. Entries and frames are numbered from 1, the offsets are printed as they
// are stored.
void PrintText(std::ostream& out, const std::string& path, std::size_t size,
               const PatchContents& contents) {
    out << path << ": " << Counted(size, "byte", "bytes") << ", "
        << Counted(static_cast<std::size_t>(contents.entryCount), "entry", "entries") << '\n';
    for (std::size_t e = 0; e < contents.entries.size(); ++e) {
        const PatchEntry& entry = contents.entries[e];
        out << "entry " << e + 1 << " at offset " << entry.offset << ": block " << entry.blockNumber
            << ", " << Counted(entry.frames.size(), "frame", "frames") << ", "
            << Counted(UsedPaletteSlots(entry.palette), "palette colour", "palette colours")
            << '\n';
        for (std::size_t f = 0; f < entry.frames.size(); ++f) {
            const PatchFrame& frame = entry.frames[f];
            out << "  frame " << f + 1 << " at offset " << frame.offset << ": ";
            // A byteSize of 0 marks a frame that was not read to its end. Only its offset is told,
            // and its center, size and runs are left out rather than shown half filled.
            if (frame.byteSize == 0) {
                out << "incomplete\n";
                continue;
            }
            out << "center (" << frame.centerX << ", " << frame.centerY << "), size " << frame.width
                << "x" << frame.height << ", " << Counted(frame.runs.size(), "run", "runs") << ", "
                << Counted(OpaquePixelCount(frame), "opaque pixel", "opaque pixels") << ", "
                << Counted(frame.byteSize, "byte", "bytes") << '\n';
        }
    }
    // Warnings come before the verdict and don't affect it: a patch with warnings can still end in
    // "valid".
    for (const PatchProblem& warning : contents.warnings)
        out << "warning at offset " << warning.offset << ": " << warning.message << '\n';
    if (contents.valid()) {
        out << "valid\n";
    } else {
        // problem may be dereferenced here because the patch is not valid.
        out << "invalid at offset " << contents.problem->offset << ": " << contents.problem->message
            << '\n';
    }
}

// A braced list of pairs that each start with a string becomes a JSON object, here with the offset
// first, since ordered_json keeps the order of insertion.
nlohmann::ordered_json Problem(const PatchProblem& problem) {
    return {{"offset", problem.offset}, {"message", problem.message}};
}

// Builds the whole report in memory from the inside out, frames into entries into the report, and
// prints it in one go, so that the output is a single object.
void PrintJson(std::ostream& out, const std::string& path, std::size_t size,
               const PatchContents& contents) {
    // Made an array explicitly, since a default value would be printed as null instead of [] when
    // nothing is added. The same goes for frames and warnings.
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (const PatchEntry& entry : contents.entries) {
        nlohmann::ordered_json frames = nlohmann::ordered_json::array();
        for (const PatchFrame& frame : entry.frames) {
            if (frame.byteSize == 0) {
                // An incomplete frame has these two keys and no others, so a reader of the report
                // must look for "incomplete" before using the sizes.
                frames.push_back({{"offset", frame.offset}, {"incomplete", true}});
                continue;
            }
            frames.push_back({{"offset", frame.offset},
                              {"centerX", frame.centerX},
                              {"centerY", frame.centerY},
                              {"width", frame.width},
                              {"height", frame.height},
                              {"runs", frame.runs.size()},
                              {"opaquePixels", OpaquePixelCount(frame)},
                              {"bytes", frame.byteSize}});
        }
        // frameCount is the length of the frames list and so counts incomplete frames as well.
        // Moving frames out is fine because each turn of the loop makes a new one.
        entries.push_back({{"offset", entry.offset},
                           {"blockNumber", entry.blockNumber},
                           {"frameCount", entry.frames.size()},
                           {"paletteColours", UsedPaletteSlots(entry.palette)},
                           {"frames", std::move(frames)}});
    }
    nlohmann::ordered_json warnings = nlohmann::ordered_json::array();
    for (const PatchProblem& warning : contents.warnings) warnings.push_back(Problem(warning));

    // "problem" is there in either case, null for a valid patch, so readers can rely on the key.
    // The condition also keeps the empty optional from being dereferenced.
    nlohmann::ordered_json report = {
        {"file", path},
        {"bytes", size},
        {"entryCount", contents.entryCount},
        {"entries", std::move(entries)},
        {"warnings", std::move(warnings)},
        {"valid", contents.valid()},
        {"problem", contents.valid() ? nlohmann::ordered_json() : Problem(*contents.problem)}};
    // Messages and paths that are not UTF-8 are kept readable, not refused.
    out << report.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

}  // namespace

// An invalid patch is a result here, not a failure to run: the full report is printed first and
// the status follows from it.
int RunInspect(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    const InspectArguments arguments = ParseArguments(args);
    LoadedFile file;
    // A status comes back when the command is already over, after the usage text, a usage error or
    // a file that can't be loaded; file holds no patch to read then.
    if (const auto status = StartPatchCommand(arguments, "inspect", Usage(), file, out, err))
        return *status;
    const PatchContents contents = ReadPatch(file.bytes);
    if (arguments.json) {
        PrintJson(out, arguments.path, file.bytes.size(), contents);
    } else {
        PrintText(out, arguments.path, file.bytes.size(), contents);
    }
    return contents.valid() ? kExitOk : kExitInvalidPatch;
}

}  // namespace quenfrel::cli
