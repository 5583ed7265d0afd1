#include "cli/system/OutputFileSink.h"

#include <random>
#include <stdexcept>

#include "build/Utf8Path.h"
#include "cli/system/Platform.h"

namespace quenfrel::cli {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kWriteBackStep = 4 << 20;

// A name beside the target that no other writer uses, "OUT.uop.quenfrel-1a2b3c4d.tmp".
fs::path TemporaryNameFor(const fs::path& target, std::mt19937_64& random) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string suffix = ".quenfrel-";
    std::uint64_t bits = random();
    for (int i = 0; i < 8; ++i, bits >>= 4) suffix += kHex[bits & 0xF];
    fs::path name = target;
    name += suffix + ".tmp";
    return name;
}

}  // namespace

void RemoveTemporaryFileOnInterrupt() {
    platform::InstallInterruptHandler();
}

OutputFileSink::OutputFileSink(std::string target, TargetRule rule)
    : target_(std::move(target)), rule_(rule) {
    if (target_.empty())
        throw WriteError(WriteError::Cause::Generic, target_, "no output file given");
    const fs::path given = PathFromUtf8(target_);
    platform::SystemError error;
    if (rule_ == TargetRule::OwnFile) {
        std::error_code ec;
        if (fs::is_directory(fs::symlink_status(given, ec))) {
            throw WriteError(WriteError::Cause::AccessDenied, target_,
                             target_ + ": is a folder, not a file");
        }
    }
    switch (rule_ == TargetRule::OwnFile ? platform::TargetKind::Missing
                                         : platform::KindOf(given)) {
        case platform::TargetKind::Folder:
            throw WriteError(WriteError::Cause::AccessDenied, target_,
                             target_ + ": is a folder, not a patch file");
        case platform::TargetKind::Device:
            file_ = platform::SystemFile::OpenExisting(given, error);
            if (!file_.IsOpen()) Fail(error.code, "cannot open");
            return;
        case platform::TargetKind::Missing:
        case platform::TargetKind::RegularFile:
            break;
    }

    // Through a symbolic link, the file it points at is the one replaced.
    finalPath_ = rule_ == TargetRule::Patch ? platform::FileBehindLinks(given) : given;
    std::random_device seed;
    std::mt19937_64 random((std::uint64_t{seed()} << 32) ^ seed());
    for (int attempt = 0; attempt < 100 && !file_.IsOpen(); ++attempt) {
        error = {};
        temporary_ = TemporaryNameFor(finalPath_, random);
        file_ = platform::SystemFile::CreateNew(temporary_, error);
        if (!file_.IsOpen() && !platform::AlreadyExists(error)) break;
    }
    if (!file_.IsOpen()) {
        temporary_.clear();
        fs::path folder = finalPath_.parent_path();
        if (folder.empty()) folder = ".";
        Fail(error.code, "cannot create a file in the folder \"" + Utf8FromPath(folder) + "\"");
    }
    platform::RemoveOnInterrupt(temporary_);
    if (rule_ == TargetRule::Patch) platform::KeepPermissions(finalPath_, temporary_);
}

OutputFileSink::~OutputFileSink() {
    file_ = platform::SystemFile();
    if (!temporary_.empty()) platform::ForgetOnInterrupt(temporary_);
    if (!committed_ && !temporary_.empty()) {
        std::error_code ignored;
        fs::remove(temporary_, ignored);
    }
}

void OutputFileSink::Write(const void* buffer, std::size_t count) {
    if (!file_.IsOpen()) throw std::logic_error("write after the patch file was closed");
    platform::SystemError error;
    if (!file_.WriteAll(buffer, count, error)) Fail(error.code, "cannot write");
    written_ += count;
    // The flush before the rename then finds most of the file on the disk already.
    if (!temporary_.empty() && written_ - writingBack_ >= kWriteBackStep) {
        file_.StartWriteBack(writingBack_, written_ - writingBack_);
        writingBack_ = written_;
    }
}

void OutputFileSink::WriteBack(std::uint64_t offset, const void* buffer, std::size_t count) {
    if (!file_.IsOpen()) throw std::logic_error("write after the patch file was closed");
    if (!CanWriteBack() || offset > written_ || count > written_ - offset)
        throw std::logic_error("written back outside the patch written so far");
    platform::SystemError error;
    if (!file_.WriteAllAt(offset, buffer, count, error)) Fail(error.code, "cannot write");
}

void OutputFileSink::Commit() {
    if (!file_.IsOpen()) throw std::logic_error("patch file committed twice");
    platform::SystemError error;
    if (!temporary_.empty() && rule_ == TargetRule::Patch && !file_.FlushToDisk(error))
        Fail(error.code, "cannot write");
    if (!file_.Close(error)) Fail(error.code, "cannot write");
    if (temporary_.empty()) {
        committed_ = true;
        return;
    }
    if (!platform::PutInPlace(temporary_, finalPath_, error)) {
        throw WriteError(
            platform::CauseOf(error), target_,
            target_ + ": cannot put the new patch in its place: " + platform::Describe(error));
    }
    platform::ForgetOnInterrupt(temporary_);
    committed_ = true;
}

void OutputFileSink::Fail(int error, const std::string& doing) const {
    const platform::SystemError system{error};
    throw WriteError(platform::CauseOf(system), target_,
                     target_ + ": " + doing + ": " + platform::Describe(system));
}

}  // namespace quenfrel::cli
