// The one way the program writes a file and makes a folder, for the command
// line and the window alike. A file is written under a temporary name made
// exclusively in the target's folder, and renamed over the target only when
// complete: whatever stood at the name (a file, a link, a pipe) is replaced,
// never opened, and a failure leaves it as it was. Nothing is opened for
// writing but the file made here. A folder is made without following a link at
// its name. The temporary name is known to the signal handlers before the file
// is made, so an interrupted program leaves none behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "base/Problem.h"
#include "base/SystemFiles.h"

namespace quenfrel::base {

// A file or folder that could not be written: which, what was being done, and
// the system's error; a Problem like any other (its step kWrite for a failed
// write, kOpen for the rest, the reason saying which).
class FileFailure : public ProblemError {
public:
    enum class Step { kCreate, kWrite, kPutInPlace, kIsFolder, kIsLink, kInterrupted };
    FileFailure(Step step, std::filesystem::path path, SystemError error);

    Step step() const { return step_; }
    const std::filesystem::path& path() const { return path_; }
    SystemError error() const { return error_; }

private:
    Step step_;
    std::filesystem::path path_;
    SystemError error_;
};

class ReplacedFile {
public:
    // Makes the temporary file beside `target`, the name to replace (a user's
    // link is resolved by the caller, where it is to be followed). Throws
    // FileFailure: kIsFolder for a folder at the name, kCreate, kInterrupted once
    // a signal has come.
    explicit ReplacedFile(const std::filesystem::path& target);
    // Without Commit(), the temporary file is removed.
    ~ReplacedFile();
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    // Throw FileFailure (kWrite).
    void Write(const void* buffer, std::size_t count);
    void WriteAt(std::uint64_t offset, const void* buffer, std::size_t count);
    std::uint64_t Size() const { return written_; }
    // Closes the file and renames it over the target; with `durable`, its bytes
    // reach the disk first. Throws FileFailure (kWrite, kPutInPlace).
    void Commit(bool durable);

    const std::filesystem::path& Target() const { return target_; }
    const std::filesystem::path& TemporaryPath() const { return temporary_; }

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    SystemFile file_;
    std::uint64_t written_ = 0;
    std::uint64_t writingBack_ = 0;  // bytes before this are on their way to the disk
    bool committed_ = false;
};

// Writes `bytes` as the file `target` in one call, by the rule above; with
// `durable`, they reach the disk before the file takes its name.
void WriteWholeFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                    bool durable = false);

// Makes the folder `path` of the program's own, unless a folder is there. A
// link at the name is never followed: with `replaceLink` it is removed and the
// folder made, without it FileFailure (kIsLink) is thrown; anything else that is
// not a folder throws kCreate with AlreadyExists.
void MakeOwnFolder(const std::filesystem::path& path, bool replaceLink);

// A name beside `target` that no other writer uses: "NAME.quenfrel-1a2b3c4d.tmp",
// `NAME` cut to keep the whole within the systems' 255 bytes.
std::filesystem::path TemporaryNameBeside(const std::filesystem::path& target);

}  // namespace quenfrel::base
