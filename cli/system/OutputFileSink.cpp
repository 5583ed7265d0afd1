#include "cli/system/OutputFileSink.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <vector>

#include "base/Utf8Path.h"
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
    suffix += ".tmp";
    // A name near the systems' limit of 255 would pass it with the suffix: the
    // temporary file then takes only the start of the name, cut between characters.
    constexpr std::size_t kLongestName = 255;
    std::string name = base::Utf8FromPath(target.filename());
    if (name.size() + suffix.size() > kLongestName) {
        name.resize(kLongestName - suffix.size());
        while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80)
            name.pop_back();  // continuation bytes
        if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0) name.pop_back();
    }
    return target.parent_path() / base::PathFromUtf8(name + suffix);
}

}  // namespace

int StreamNamed(std::string_view target) {
    if (target == "-") return 1;
    return platform::StreamBehindName(target);
}

void RemoveTemporaryFileOnInterrupt() {
    platform::InstallInterruptHandler();
}

OutputFileSink::OutputFileSink(std::string target, TargetRule rule)
    : target_(std::move(target)), rule_(rule) {
    if (target_.empty())
        throw WriteError(WriteError::Cause::Generic, target_, "no output file given");
    platform::SystemError error;
    if (const int stream = rule_ == TargetRule::Patch ? StreamNamed(target_) : -1; stream >= 0) {
        file_ = platform::SystemFile::OpenStream(stream, error);
        if (!file_.IsOpen()) Fail(error.code, "cannot write to this stream");
        toStandardOutput_ = stream == 1;
        OpenSpool();
        return;
    }
    const fs::path given = base::PathFromUtf8(target_);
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
            OpenSpool();
            return;
        case platform::TargetKind::Missing:
        case platform::TargetKind::RegularFile:
            break;
    }

    // Through a symbolic link, the file it points at is the one replaced.
    finalPath_ = rule_ == TargetRule::Patch ? platform::FileBehindLinks(given) : given;
    if (rule_ == TargetRule::Patch && platform::IsReadOnly(finalPath_)) {
        throw WriteError(WriteError::Cause::AccessDenied, target_,
                         target_ + ": is read-only, so it is not replaced; make it writable first");
    }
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
        Fail(error.code,
             "cannot create a file in the folder \"" + base::Utf8FromPath(folder) + "\"");
    }
    platform::RemoveOnInterrupt(temporary_);
    if (rule_ == TargetRule::Patch) platform::KeepPermissions(finalPath_, temporary_);
}

void OutputFileSink::OpenSpool() {
    platform::SystemError error;
    spool_ = platform::OpenScratchFile(error);
    if (!spool_)
        Fail(error.code, "cannot make a temporary file to hold the patch until it is complete");
}

OutputFileSink::~OutputFileSink() {
    if (spool_) std::fclose(spool_);
    file_ = platform::SystemFile();
    if (!temporary_.empty()) platform::ForgetOnInterrupt(temporary_);
    if (!committed_ && !temporary_.empty()) {
        std::error_code ignored;
        fs::remove(temporary_, ignored);
    }
}

void OutputFileSink::Write(const void* buffer, std::size_t count) {
    if (!file_.IsOpen()) throw std::logic_error("write after the patch file was closed");
    if (spool_) {
        errno = 0;
        if (std::fwrite(buffer, 1, count, spool_) != count)
            Fail(errno, "cannot hold the patch in a temporary file");
        written_ += count;
        return;
    }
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

// The patch, complete, from the scratch file to the target.
void OutputFileSink::Pour() {
    errno = 0;
    if (std::fflush(spool_) != 0 || std::fseek(spool_, 0, SEEK_SET) != 0)
        Fail(errno, "cannot hold the patch in a temporary file");
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), spool_);
        if (read == 0) break;
        platform::SystemError error;
        if (!file_.WriteAll(buffer.data(), read, error)) Fail(error.code, "cannot write");
    }
    if (std::ferror(spool_)) Fail(errno, "cannot hold the patch in a temporary file");
    std::fclose(spool_);
    spool_ = nullptr;
}

void OutputFileSink::Commit() {
    if (!file_.IsOpen()) throw std::logic_error("patch file committed twice");
    if (spool_) Pour();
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
