// A ".uop" file opened for the commands that look into patches, read as a stream:
// a regular file, a pipe or a device alike.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/Problem.h"
#include "base/ProblemText.h"
#include "cli/options/ParseOptions.h"
#include "cli/system/Files.h"
#include "model/ByteCursor.h"
#include "patch/PatchReader.h"

namespace quenfrel::cli {

class PatchInput : public ByteSource {
public:
    // Opens `path` (UTF-8), or returns nothing and tells why it can't be read.
    static std::unique_ptr<PatchInput> Open(const std::string& path, std::string& error);
    ~PatchInput() override;
    PatchInput(const PatchInput&) = delete;
    PatchInput& operator=(const PatchInput&) = delete;

    // Throw base::ProblemError (kRead) when reading fails.
    std::size_t Read(std::uint8_t* into, std::size_t count) override;
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) override;
    // A regular file, where the system can.
    bool ReadsAt() const override { return size_.has_value() && platform::ReadsAtOffsets(); }
    // The size of a regular file when it was opened; nothing for a pipe or a device.
    std::optional<std::uint64_t> Size() const override { return size_; }
    // Starts again from the first byte; only a regular file can.
    bool Rewind();

private:
    explicit PatchInput(std::FILE* file) : file_(file) {}

    std::FILE* file_;
    std::optional<std::uint64_t> size_;
};

// The start those commands share: the usage for --help, a usage error with its
// hint, or why the file can't be read. Returns the exit status when the command
// ends there; otherwise `input` holds the opened patch.
std::optional<int> StartPatchCommand(const options::CommandSyntax& syntax,
                                     const options::ParsedOptions& arguments,
                                     std::unique_ptr<PatchInput>& input, std::ostream& out,
                                     std::ostream& err);

// The patch file of arguments that StartPatchCommand took.
inline std::string PatchPath(const options::ParsedOptions& arguments) {
    return std::string(arguments.operands.front());
}

// The exit status of a command given a file that was read but is not a valid patch.
inline constexpr int kExitInvalidPatch = 1;

// Runs `read`, a reading of the patch at `path`; when the file can't be read or
// is too large, tells why after `prefix` and returns false.
template <typename Read>
bool ReadTellingWhyNot(const std::string& path, const std::string& prefix, std::ostream& err,
                       Read&& read) {
    try {
        read();
        return true;
    } catch (const base::ProblemError& failure) {
        err << prefix << base::ProblemText(base::WithPath(failure.problem(), path)) << '\n';
    } catch (const PatchTooLarge& tooLarge) {
        err << prefix << path << ": " << tooLarge.what() << '\n';
    }
    return false;
}

// Tells the first problem of a patch that is not valid, and `nothingDone`.
void TellInvalid(const base::Problem& problem, const std::string& path, const std::string& prefix,
                 std::string_view nothingDone, std::ostream& err);

// Makes the folder given with -o, when missing; returns the exit status when it
// is not a folder or can't be made.
std::optional<int> MakeOutputFolder(const std::string& folder, const std::string& prefix,
                                    std::ostream& err);

// Reads the whole patch into `contents` for a command whose reports start with
// `prefix`. Returns the exit status when the command ends there: the file can't
// be read or is too large, or it is not a valid patch, reported with
// `nothingDone` after its first problem. Warnings are left to the command.
std::optional<int> ReadWholePatch(PatchInput& input, const std::string& path,
                                  const std::string& prefix, std::string_view nothingDone,
                                  PatchContents& contents, std::ostream& err);

// A patch read twice: first checked whole, then read again by a command that
// writes what it holds, so that an invalid patch writes nothing. A pipe's
// bytes are kept in an unnamed temporary file for the second reading.
class PatchReadTwice {
public:
    // The visitor of the first reading, which keeps the warnings.
    class Checker : public PatchVisitor {
    public:
        void Warning(const base::Problem& warning) override { warnings_.push_back(warning); }

    private:
        friend class PatchReadTwice;
        std::vector<base::Problem> warnings_;
    };

    explicit PatchReadTwice(PatchInput& input) : input_(input) {}

    // The first reading, through `checker`. Returns the exit status when the
    // command ends here: the file can't be read or is too large, or it is not
    // a valid patch (told with `nothingDone` after its first problem).
    // Otherwise tells the warnings: indices of free palette slots are drawn
    // transparent.
    std::optional<int> Check(const std::string& path, const std::string& prefix,
                             std::string_view nothingDone, Checker& checker, PatchOutcome& outcome,
                             std::ostream& err);
    // The bytes again from the first; nothing, once told why, when they can't be.
    ByteSource* Again(const std::string& path, const std::string& prefix, std::ostream& err);
    // The second reading, of the bytes Again() gave, through `visitor`; false,
    // once told why, when they can't be read or are no longer a valid patch.
    static bool ReadAgain(ByteSource& again, const std::string& path, const std::string& prefix,
                          PatchVisitor& visitor, std::ostream& err);

private:
    class Copy;
    PatchInput& input_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> copy_{nullptr, &std::fclose};
    std::unique_ptr<ByteSource> again_;
};

}  // namespace quenfrel::cli
