// Writes a patch so that the target is either left as it was or replaced by the
// complete new file: the bytes go to a temporary file beside the target, which
// Commit() renames over it. A sink destroyed without Commit() removes its
// temporary file. A target that can't be replaced (a device, the program's own
// standard output as "-", /dev/stdout or /dev/fd/N) is written through, never
// by its path, and only once the patch is complete: until Commit() the bytes
// wait in a scratch file of the system's temporary folder, so a build that
// fails writes nothing there. `target` is UTF-8.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/ByteSink.h"
#include "base/ReplacedFile.h"

namespace quenfrel::cli {

// How the target's name is taken.
enum class TargetRule {
    // A patch the user names: through a symbolic link the file it points at is
    // replaced, a device is written straight through, and the new file reaches
    // the disk before it takes the target's place.
    Patch,
    // A file of the program's own making, in a folder it was given: whatever
    // stands at the name (a file, a link) is replaced by name and never written
    // through, so that a planted link can't lead the bytes elsewhere.
    OwnFile,
};

class OutputFileSink : public base::ByteSink {
public:
    // Creates the temporary file. Throws base::WriteError naming `target` when it can't
    // be created, or when the target is a folder.
    explicit OutputFileSink(std::string target, TargetRule rule = TargetRule::Patch);
    ~OutputFileSink() override;
    OutputFileSink(const OutputFileSink&) = delete;
    OutputFileSink& operator=(const OutputFileSink&) = delete;

    void Write(const void* buffer, std::size_t count) override;
    // The temporary file can be written back; a target written straight through
    // (from its scratch file) can't.
    bool CanWriteBack() const override { return replaced_.has_value(); }
    std::uint64_t Position() const override { return written_; }
    void WriteBack(std::uint64_t offset, const void* buffer, std::size_t count) override;
    // Flushes the file to the disk and puts it in the target's place.
    void Commit();

    std::uint64_t BytesWritten() const { return written_; }
    // The patch goes to standard output: the report must go elsewhere.
    bool ToStandardOutput() const { return toStandardOutput_; }
    // Empty when the target is written straight through.
    const std::filesystem::path& TemporaryPath() const;

private:
    [[noreturn]] void Fail(base::SystemError error, const std::string& doing) const;
    [[noreturn]] void Fail(const base::FileFailure& failure) const;
    void OpenSpool();
    void Pour();

    std::string target_;                          // as the user named it, for messages
    std::optional<base::ReplacedFile> replaced_;  // a file replaced whole
    base::SystemFile through_;                    // or a target written straight through
    std::FILE* spool_ = nullptr;  // the patch while it waits for a target written through
    TargetRule rule_;
    std::uint64_t written_ = 0;
    bool committed_ = false;
    bool toStandardOutput_ = false;
};

// The cause of a write failure, as the patch writer's callers tell it.
base::WriteError::Cause CauseOf(base::SystemError error);

// The program's own stream that `target` names, or -1: 1 for "-" (and on POSIX
// systems /dev/stdout, /dev/fd/1), 2 for /dev/stderr, N for /dev/fd/N.
int StreamNamed(std::string_view target);

// Has a process ended by a signal (Ctrl+C, a request to terminate, a closed
// pipe) remove the temporary files being written before it ends. Called once,
// by main().
void RemoveTemporaryFileOnInterrupt();

}  // namespace quenfrel::cli
