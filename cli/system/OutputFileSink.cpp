/*
 * Takes a patch or another output file in pieces and lets it reach its target only on Commit. The
 * constructor chooses one of two ways. For a stream or device, writes gather in a scratch file,
 * the spool, and Commit pours it into `through_`. For a file, they go to a temporary file in
 * `replaced_`, which Commit puts in the target's place. Failures of either way end in the Fail
 * overloads, which throw a WriteError naming the target. After a successful Commit, further writes
 * throw a logic_error.
 */
#include "cli/system/OutputFileSink.h"

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "base/Utf8Path.h"
#include "cli/system/Files.h"

namespace quenfrel::cli {

namespace fs = std::filesystem;

// The first test that matches decides, so a code that fits none of them is Generic.
base::WriteError::Cause CauseOf(base::SystemError error) {
    if (base::IsDiskFull(error)) return base::WriteError::Cause::DiskFull;
    if (base::IsAccessDenied(error)) return base::WriteError::Cause::AccessDenied;
    if (base::IsHardIo(error)) return base::WriteError::Cause::HardIo;
    if (base::IsSharingViolation(error)) return base::WriteError::Cause::SharingViolation;
    return base::WriteError::Cause::Generic;
}

int StreamNamed(std::string_view target) {
    if (target == "-") return 1;
    return platform::StreamBehindName(target);
}

void RemoveTemporaryFileOnInterrupt() {
    base::interrupts::RemoveTemporariesWhenEnded();
}

OutputFileSink::OutputFileSink(std::string target, TargetRule rule)
    : target_(std::move(target)), rule_(rule) {
    if (target_.empty())
        throw base::WriteError(base::WriteError::Cause::Generic, target_, "no output file given");
    base::SystemError error;
    // Only a patch may go to a stream; under another rule "-" is an ordinary file name. -1 stands
    // for "no stream", so descriptor 0 and up are taken.
    if (const int stream = rule_ == TargetRule::Patch ? StreamNamed(target_) : -1; stream >= 0) {
        through_ = base::SystemFile::OpenStream(stream, error);
        if (!through_.IsOpen()) Fail(error, "cannot write to this stream");
        // True for "-", "/dev/stdout" and "/dev/fd/1" alike, since all give descriptor 1.
        toStandardOutput_ = stream == 1;
        OpenSpool();
        return;
    }
    const fs::path given = base::PathFromUtf8(target_);
    fs::path replaced = given;
    if (rule_ == TargetRule::Patch) {
        switch (platform::KindOf(given)) {
            case platform::TargetKind::Folder:
                throw base::WriteError(base::WriteError::Cause::AccessDenied, target_,
                                       target_ + ": is a folder, not a patch file");
            case platform::TargetKind::Device:
                through_ = base::SystemFile::OpenExisting(given, error);
                if (!through_.IsOpen()) Fail(error, "cannot open");
                OpenSpool();
                return;
            case platform::TargetKind::Missing:
            case platform::TargetKind::RegularFile:
                break;
        }
        // Through a symbolic link, the file it points at is the one replaced.
        replaced = platform::FileBehindLinks(given);
        // Asked of the file behind the link. Replacing a file by a rename can succeed even when
        // the file itself is read-only, so it has to be refused here.
        if (platform::IsReadOnly(replaced)) {
            throw base::WriteError(
                base::WriteError::Cause::AccessDenied, target_,
                target_ + ": is read-only, so it is not replaced; make it writable first");
        }
    }
    try {
        replaced_.emplace(replaced);
    } catch (const base::FileFailure& failure) {
        Fail(failure);
    }
    // Needs the temporary file to exist already, and comes before the first Write. Other outputs
    // don't take over the permissions of the file they replace.
    if (rule_ == TargetRule::Patch) base::KeepPermissions(replaced, replaced_->TemporaryPath());
}

const fs::path& OutputFileSink::TemporaryPath() const {
    static const fs::path kNone;
    // For a stream or device there is no temporary file beside the target; the static empty path
    // keeps the returned reference valid.
    return replaced_ ? replaced_->TemporaryPath() : kNone;
}

void OutputFileSink::OpenSpool() {
    platform::SystemError error;
    spool_ = platform::OpenScratchFile(error);
    if (!spool_) Fail(error, "cannot make a temporary file to hold the patch until it is complete");
}

OutputFileSink::~OutputFileSink() {
    // Still open only if the patch was not poured out; closing it drops the scratch file, and with
    // it the unfinished patch.
    if (spool_) std::fclose(spool_);
}

void OutputFileSink::Write(const void* buffer, std::size_t count) {
    if (committed_) throw std::logic_error("write after the patch file was closed");
    if (spool_) {
        // Cleared so that a failing fwrite that sets no errno doesn't report an old, unrelated
        // error.
        errno = 0;
        if (std::fwrite(buffer, 1, count, spool_) != count)
            Fail({errno}, "cannot hold the patch in a temporary file");
        written_ += count;
        return;
    }
    try {
        replaced_->Write(buffer, count);
    } catch (const base::FileFailure& failure) {
        Fail(failure);
    }
    written_ += count;
}

void OutputFileSink::WriteBack(std::uint64_t offset, const void* buffer, std::size_t count) {
    if (committed_) throw std::logic_error("write after the patch file was closed");
    // Compared by subtraction, because offset + count could overflow. With 100 bytes written and
    // an offset of 90, a count of 10 passes and 20 is refused. `offset > written_` must come
    // first, or the subtraction would wrap round.
    if (!CanWriteBack() || offset > written_ || count > written_ - offset)
        throw std::logic_error("written back outside the patch written so far");
    try {
        replaced_->WriteAt(offset, buffer, count);
    } catch (const base::FileFailure& failure) {
        Fail(failure);
    }
}

// The patch, complete, from the scratch file to the target.
void OutputFileSink::Pour() {
    errno = 0;
    // Flushing comes first so that a full disk shows before the first byte goes to the target.
    if (std::fflush(spool_) != 0 || std::fseek(spool_, 0, SEEK_SET) != 0)
        Fail({errno}, "cannot hold the patch in a temporary file");
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), spool_);
        if (read == 0) break;
        base::SystemError error;
        if (!through_.WriteAll(buffer.data(), read, error)) Fail(error, "cannot write");
    }
    // fread gives 0 on failure as well as at the end; without this test a cut patch would pass for
    // a complete one.
    if (std::ferror(spool_)) Fail({errno}, "cannot hold the patch in a temporary file");
    std::fclose(spool_);
    // Set to null so that the destructor doesn't close the scratch file again.
    spool_ = nullptr;
}

void OutputFileSink::Commit() {
    if (committed_) throw std::logic_error("patch file committed twice");
    if (!replaced_) {
        if (spool_) Pour();
        base::SystemError error;
        // The target counts as written only once closing it has succeeded too, since some write
        // errors show up only then.
        if (!through_.Close(error)) Fail(error, "cannot write");
        committed_ = true;
        return;
    }
    try {
        // A patch reaches the disk before it takes the target's place.
        replaced_->Commit(rule_ == TargetRule::Patch);
    } catch (const base::FileFailure& failure) {
        Fail(failure);
    }
    committed_ = true;
}

void OutputFileSink::Fail(base::SystemError error, const std::string& doing) const {
    throw base::WriteError(CauseOf(error), target_,
                           target_ + ": " + doing + ": " + base::Describe(error));
}

void OutputFileSink::Fail(const base::FileFailure& failure) const {
    using Step = base::FileFailure::Step;
    // Each way through this function throws. Steps whose cause needs words of its own are handled
    // here, and kWrite and kIsLink share the general sentence at the end.
    switch (failure.step()) {
        case Step::kIsFolder:
            throw base::WriteError(base::WriteError::Cause::AccessDenied, target_,
                                   target_ + ": is a folder, not a file");
        case Step::kCreate:
            // Names the folder rather than the target, since that is where the new file could not
            // be made.
            Fail(failure.error(), "cannot create a file in the folder \"" +
                                      base::Utf8FromPath(failure.path()) + "\"");
        case Step::kPutInPlace:
            throw base::WriteError(
                CauseOf(failure.error()), target_,
                target_ +
                    (rule_ == TargetRule::Patch ? ": cannot put the new patch in its place: "
                                                : ": cannot put the new file in its place: ") +
                    base::Describe(failure.error()));
        case Step::kInterrupted:
            throw base::WriteError(base::WriteError::Cause::Generic, target_,
                                   target_ + ": not written: the program was interrupted");
        case Step::kWrite:
        case Step::kIsLink:
            break;
    }
    Fail(failure.error(), "cannot write");
}

}  // namespace quenfrel::cli
