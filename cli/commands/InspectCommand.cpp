/*
 * Checks a patch file and prints what it holds, as text or as one JSON object. RunInspect has the
 * file opened and hands Inspect one of two visitors, which ReadPatch calls while it goes through
 * the bytes. The visitors write during the reading, so entries can already be on `out` when a
 * problem turns up. The verdict follows in End, which Inspect calls itself once ReadPatch has
 * returned; an exception skips it and is told on `err` instead. The exit status depends on the
 * outcome, not on warnings.
 */
#include "cli/commands/InspectCommand.h"

#include <array>
#include <charconv>
#include <concepts>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "base/OrderedPool.h"
#include "cli/Command.h"
#include "cli/commands/PatchFile.h"
#include "patch/PatchReader.h"

namespace quenfrel::cli {

namespace {

const std::string kPrefix = CommandPrefix("inspect");

constexpr std::array kOptions{
    options::Flag("--json", "prints the same as one JSON object"),
    options::EndOfOptions("takes the argument after it as the file"),
};
constexpr std::array<std::string_view, 1> kForms{"FILE.uop [--json]"};
constexpr std::array<std::string_view, 2> kExamples{"sample.uop",
                                                    "sample.uop --json > sample-report.json"};
constexpr options::CommandSyntax kSyntax{
    .command = "inspect",
    .options = kOptions,
    .forms = kForms,
    .description = R"(Reads the patch FILE.uop and checks every field the format fixes. Prints per
entry its block number, frame count and palette colours, and per frame its
center, size, run count, opaque pixels and bytes; then "valid", or the first
problem with its byte offset and what was expected there. A run index that
points at a free palette slot is a warning: the patch stays valid.)",
    .notes = R"(A file of a megabyte or more has its entries checked on up to four threads;
what is printed is the same. Exit status: 0 for a valid patch, 1 for an
invalid one, 2 for bad usage or a file that can't be read.)",
    .examples = kExamples,
    .helpColumn = 14,
    .operands = options::Operands::One,
    .operandNoun = "patch file",
};

// Puts the number before the word that fits it: 1 gives "1 byte", 0 and 2 give "0 bytes" and "2
// bytes".
std::string Counted(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// Appends texts and numbers to `line`.
template <typename... Parts>
void Append(std::string& line, const Parts&... parts) {
    const auto one = [&](const auto& part) {
        // The parts arrive as const references, and std::integral is false for a reference, so the
        // type is decayed first. A lone char counts as an integer here and would be printed as its
        // code; pass a string such as "x" instead.
        if constexpr (std::integral<std::decay_t<decltype(part)>>) {
            // The longest 64-bit number takes 20 characters with its sign, so 24 are enough and
            // the error code of to_chars needs no look.
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, part).ptr;
            line.append(digits, end);
        } else {
            line.append(std::string_view(part));
        }
    };
    (one(parts), ...);
}

// Prints each entry and frame as the reader finds it.
class TextReport : public PatchVisitor {
public:
    TextReport(std::ostream& out, const std::string& path, std::optional<std::uint64_t> size)
        : out_(out), path_(path), size_(size) {}

    void FileHeader(std::int32_t entryCount) override {
        out_ << path_ << ": "
             << (size_ ? Counted(static_cast<std::size_t>(*size_), "byte", "bytes")
                       : std::string("a stream"))
             << ", " << Counted(static_cast<std::size_t>(entryCount), "entry", "entries")
             << "; centers as (column from the left edge, row from the bottom edge)\n";
    }
    void EntryHead(std::size_t index, const PatchEntry& entry, std::int32_t frameCount) override {
        // Entries and frames are counted from 0 in the code and from 1 in the text, so index 0
        // prints as "entry 1".
        out_ << "entry " << index + 1 << " at offset " << entry.offset << ": block "
             << entry.blockNumber << ", "
             << Counted(static_cast<std::size_t>(frameCount), "frame", "frames") << ", "
             << Counted(UsedPaletteSlots(entry.palette), "palette colour", "palette colours")
             << '\n';
    }
    // Each line is made whole and written at once: the frames are many, and
    // every write to the stream costs more than the line's text.
    void Frame(std::size_t, std::size_t index, PatchFrame& frame) override {
        // clear() keeps the string's capacity in practice, so one buffer serves the frames one
        // after another without a new allocation for each.
        line_.clear();
        Append(line_, "  frame ", index + 1, " at offset ", frame.offset, ": ");
        // A byteSize of 0 marks a frame that was not read to its end. Only its offset is printed,
        // and OpaquePixelCount is not called on it.
        if (frame.byteSize == 0) {
            Append(line_, "incomplete\n");
        } else {
            const std::size_t pixels = OpaquePixelCount(frame);
            Append(line_, "center (", frame.centerX, ", ", frame.centerY, "), size ", frame.width,
                   "x", frame.height, ", ", frame.runCount, frame.runCount == 1 ? " run" : " runs",
                   ", ", pixels, pixels == 1 ? " opaque pixel" : " opaque pixels", ", ",
                   frame.byteSize, frame.byteSize == 1 ? " byte\n" : " bytes\n");
        }
        out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
    }
    void Warning(const base::Problem& warning) override {
        out_ << base::WarningText(warning) << '\n';
    }
    // Not part of PatchVisitor: the reader doesn't call it. Inspect does, after the reading, and
    // reaches it through the report's concrete type.
    void End(const PatchOutcome& outcome) {
        if (outcome.valid()) {
            out_ << "valid\n";
        } else {
            out_ << base::ProblemText(*outcome.problem) << '\n';
        }
    }

private:
    std::ostream& out_;
    // Held by reference, so the string must outlive the report; RunInspect keeps it in a local for
    // the whole call.
    const std::string& path_;
    std::optional<std::uint64_t> size_;
    std::string line_;
};

// A JSON text of a string; one that is not UTF-8 is kept readable, not refused.
std::string Quoted(const std::string& text) {
    // The result includes the quotation marks and escapes. With the library's default handler,
    // dump() would throw on a path with bytes that are not UTF-8; `replace` puts U+FFFD in their
    // place.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The same as one JSON object, written as the reader goes. Warnings come after
// the entries, so they are kept until the end.
class JsonReport : public PatchVisitor {
public:
    JsonReport(std::ostream& out, const std::string& path, std::optional<std::uint64_t> size)
        : out_(out), path_(path), size_(size) {}

    void FileHeader(std::int32_t entryCount) override {
        out_ << "{\n  \"file\": " << Quoted(path_) << ",\n  \"bytes\": ";
        if (size_) {
            out_ << *size_;
        } else {
            out_ << "null";
        }
        // The "entries" array is left open here: EntryHead adds to it and End closes it.
        out_ << ",\n  \"entryCount\": " << entryCount << ",\n  \"entries\": [";
    }
    void EntryHead(std::size_t index, const PatchEntry& entry, std::int32_t frameCount) override {
        // Nothing tells a visitor that an entry's frames are over, so the entry before is closed
        // when the next one starts, and the last one in End.
        CloseEntry();
        // The separator is written before an element, not after it, so no comma is left behind
        // when the reading stops early. This relies on the index of the first entry being 0.
        out_ << (index == 0 ? "\n" : ",\n") << "    {\n      \"offset\": " << entry.offset
             << ",\n      \"blockNumber\": " << entry.blockNumber
             << ",\n      \"frameCount\": " << frameCount
             << ",\n      \"paletteColours\": " << UsedPaletteSlots(entry.palette)
             << ",\n      \"frames\": [";
        inEntry_ = true;
    }
    // Made whole and written at once, as the text report's lines are.
    void Frame(std::size_t, std::size_t index, PatchFrame& frame) override {
        line_.clear();
        // The same rule for frames: the index has to start at 0 again in each entry, or its first
        // frame would follow a comma.
        Append(line_, index == 0 ? "\n" : ",\n", "        {\"offset\": ", frame.offset);
        if (frame.byteSize == 0) {
            Append(line_, ", \"incomplete\": true}");
        } else {
            Append(line_, ", \"centerX\": ", frame.centerX, ", \"centerY\": ", frame.centerY,
                   ", \"width\": ", frame.width, ", \"height\": ", frame.height,
                   ", \"runs\": ", frame.runCount, ", \"opaquePixels\": ", OpaquePixelCount(frame),
                   ", \"bytes\": ", frame.byteSize, "}");
        }
        out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
        framesWritten_ = true;
    }
    void Warning(const base::Problem& warning) override { warnings_.push_back(warning); }
    void End(const PatchOutcome& outcome) {
        CloseEntry();
        // An array with elements closes on a line of its own, an empty one as "[]"; the flags and
        // the warnings' count choose between the two.
        out_ << (entriesWritten_ ? "\n  ]" : "]") << ",\n  \"warnings\": [";
        for (std::size_t i = 0; i < warnings_.size(); ++i)
            out_ << (i == 0 ? "\n    " : ",\n    ") << Problem(warnings_[i]);
        out_ << (warnings_.empty() ? "]" : "\n  ]")
             << ",\n  \"valid\": " << (outcome.valid() ? "true" : "false") << ",\n  \"problem\": "
             << (outcome.valid() ? std::string("null") : Problem(*outcome.problem)) << "\n}\n";
    }

private:
    static std::string Problem(const base::Problem& problem) {
        // A problem without an offset is given as offset 0, so a reader of the JSON can't tell it
        // from one at the first byte.
        return "{\"offset\": " + std::to_string(problem.offset.value_or(0)) +
               ", \"message\": " + Quoted(problem.reason) + "}";
    }
    void CloseEntry() {
        // Does nothing when no entry is open, which lets EntryHead call it before the first entry
        // and End call it for a patch without entries.
        if (!inEntry_) return;
        out_ << (framesWritten_ ? "\n      ]\n    }" : "]\n    }");
        inEntry_ = false;
        // Reset for the next entry, so that one without frames closes as "[]"; `entriesWritten_`
        // stays set, as it speaks of the whole file.
        framesWritten_ = false;
        entriesWritten_ = true;
    }

    std::ostream& out_;
    const std::string& path_;
    std::optional<std::uint64_t> size_;
    std::vector<base::Problem> warnings_;
    std::string line_;
    bool inEntry_ = false;
    bool framesWritten_ = false;
    bool entriesWritten_ = false;
};

// A template rather than a function taking PatchVisitor&, because it also needs the report's End.
template <typename Report>
int Inspect(PatchInput& input, Report report, std::ostream& err, const std::string& path) {
    // Declared outside the try block so that the handler can still ask how far the reading had
    // come.
    ByteCursor cursor(input);
    PatchOutcome outcome;
    try {
        outcome = ReadPatch(cursor, report, DefaultThreadCount());
    } catch (const base::ProblemError& failure) {
        err << kPrefix << base::ProblemText(base::WithPath(failure.problem(), path))
            << " at offset " << cursor.Offset() << '\n';
        return kExitFailure;
    } catch (const PatchTooLarge& tooLarge) {
        err << kPrefix << path << ": " << tooLarge.what() << '\n';
        return kExitFailure;
    }
    // Reached for valid and invalid patches alike: an invalid patch is an outcome to report, not
    // an exception.
    report.End(outcome);
    return outcome.valid() ? kExitOk : kExitInvalidPatch;
}

}  // namespace

int RunInspect(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    const options::ParsedOptions arguments = options::ParseOptions(kSyntax, args);
    std::unique_ptr<PatchInput> input;
    // Tests whether a status is present, not its value: --help gives status 0, which must end the
    // command too.
    if (const auto status = StartPatchCommand(kSyntax, arguments, input, out, err)) return *status;
    // PatchPath takes the first operand without a check, so it comes after StartPatchCommand,
    // which has ended the command for --help and usage errors.
    const std::string path = PatchPath(arguments);
    if (arguments.Given("--json"))
        return Inspect(*input, JsonReport(out, path, input->Size()), err, path);
    return Inspect(*input, TextReport(out, path, input->Size()), err, path);
}

const options::CommandSyntax& InspectSyntax() {
    return kSyntax;
}

}  // namespace quenfrel::cli
