/*
 * Writes the patch so that the target is replaced only by a finished file. The constructor creates
 * a temporary file in the target's folder, Write fills it, and Commit flushes, closes and renames
 * it over the target. A sink destroyed without a successful Commit deletes its temporary file, and
 * a signal handler, once installed, does the same on an interrupt. A target that exists but is no
 * regular file, such as a device, is written directly; an empty temporary_ marks that case.
 */
#include "cli/OutputFileSink.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace quenfrel::cli {

namespace fs = std::filesystem;

namespace {

#ifndef O_BINARY
constexpr int O_BINARY = 0;
#endif
#ifndef O_CLOEXEC
constexpr int O_CLOEXEC = 0;
#endif

// O_EXCL makes the open fail when the name is taken, so no existing file is ever overwritten; the
// constructor then tries another name.
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_BINARY | O_CLOEXEC;
constexpr int kDeviceFlags = O_WRONLY | O_BINARY | O_CLOEXEC;
// One write call at most this large: Windows takes an unsigned int count.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

WriteError::Cause CauseOf(int error) {
    switch (error) {
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return WriteError::Cause::DiskFull;
        case EACCES:
        case EPERM:
        case EROFS:
            return WriteError::Cause::AccessDenied;
        case EIO:
            return WriteError::Cause::HardIo;
        case EBUSY:
#ifdef ETXTBSY
        case ETXTBSY:
#endif
            return WriteError::Cause::SharingViolation;
        default:
            return WriteError::Cause::Generic;
    }
}

// May write fewer bytes than asked, so Write loops. A count of at most kMaxChunk fits both the
// unsigned argument and the long result.
long WriteSome(int fd, const std::uint8_t* bytes, std::size_t count) {
#ifdef _WIN32
    return _write(fd, bytes, static_cast<unsigned>(count));
#else
    return static_cast<long>(::write(fd, bytes, count));
#endif
}

int FlushToDisk(int fd) {
#ifdef _WIN32
    return _commit(fd);
#else
    return ::fsync(fd);
#endif
}

// A name beside the target that no other writer uses, "OUT.uop.quenfrel-1a2b3c4d.tmp".
fs::path TemporaryNameFor(const fs::path& target, std::mt19937_64& random) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string suffix = ".quenfrel-";
    std::uint64_t bits = random();
    // Takes the low 32 bits, lowest digit first: 0xd4c3b2a1 gives "1a2b3c4d".
    for (int i = 0; i < 8; ++i, bits >>= 4) suffix += kHex[bits & 0xF];
    fs::path name = target;
    name += suffix + ".tmp";
    return name;
}

// The temporary file of the sink being written, for the interrupt handler.
std::atomic<const char*> gTemporaryInWriting{nullptr};

extern "C" void RemoveTemporaryAndEnd(int signal) {
    if (const char* path = gTemporaryInWriting.load()) {
#ifdef _WIN32
        _unlink(path);
#else
        ::unlink(path);
#endif
    }
    // With the default action restored, raising the signal again ends the process as that signal
    // normally would.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void ForgetTemporary(const std::string& name) {
    const char* ours = name.c_str();
    // Clears the pointer only if it is still this sink's own; a sink opened later may have put its
    // name there. The pointers are compared, not the texts.
    gTemporaryInWriting.compare_exchange_strong(ours, nullptr);
}

}  // namespace

void RemoveTemporaryFileOnInterrupt() {
    std::signal(SIGINT, RemoveTemporaryAndEnd);
    std::signal(SIGTERM, RemoveTemporaryAndEnd);
#ifdef SIGHUP
    std::signal(SIGHUP, RemoveTemporaryAndEnd);
#endif
}

OutputFileSink::OutputFileSink(std::string target) : target_(std::move(target)) {
    if (target_.empty())
        throw WriteError(WriteError::Cause::Generic, target_, "no output file given");
    const fs::path given(target_);
    std::error_code ec;
    const fs::file_status status = fs::status(given, ec);
    if (fs::is_directory(status)) {
        throw WriteError(WriteError::Cause::AccessDenied, target_,
                         target_ + ": is a folder, not a patch file");
    }
    // Renaming a file over a device would replace the device itself, so it is opened in place and
    // no temporary file is made.
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        fd_ = ::open(target_.c_str(), kDeviceFlags);
        if (fd_ < 0) Fail(errno, "cannot open");
        return;
    }

    // Through a symbolic link, the file it points at is the one replaced.
    finalPath_ = given;
    // Renaming onto the link would replace the link and leave the file behind it unchanged.
    if (fs::is_symlink(fs::symlink_status(given, ec))) {
        const fs::path resolved = fs::canonical(given, ec);
        if (!ec) finalPath_ = resolved;
    }
    std::random_device seed;
    std::mt19937_64 random((std::uint64_t{seed()} << 32) ^ seed());
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temporary_ = TemporaryNameFor(finalPath_, random);
        fd_ = ::open(temporary_.string().c_str(), kCreateFlags, 0666);
        // Only a taken name is worth another try; other errors, such as a missing folder, would
        // come back for each name.
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        // Saved first, because the path calls below may change errno.
        const int error = errno;
        temporary_.clear();
        fs::path folder = finalPath_.parent_path();
        if (folder.empty()) folder = ".";
        Fail(error, "cannot create a file in the folder \"" + folder.string() + "\"");
    }
    temporaryName_ = temporary_.string();
    // The handler reads this string's own buffer, so temporaryName_ must stay unchanged until
    // ForgetTemporary has run.
    gTemporaryInWriting.store(temporaryName_.c_str());
    // A replaced file keeps its permissions.
    if (fs::is_regular_file(status)) fs::permissions(temporary_, status.permissions(), ec);
}

OutputFileSink::~OutputFileSink() {
    // Closed before the removal, since Windows does not delete a file that is still open this way.
    Close();
    ForgetTemporary(temporaryName_);
    if (!committed_ && !temporary_.empty()) {
        std::error_code ignored;
        fs::remove(temporary_, ignored);
    }
}

void OutputFileSink::Write(const void* buffer, std::size_t count) {
    if (fd_ < 0) throw std::logic_error("write after the patch file was closed");
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    while (count > 0) {
        const long done = WriteSome(fd_, bytes, count < kMaxChunk ? count : kMaxChunk);
        if (done < 0) {
            if (errno == EINTR) continue;
            Fail(errno, "cannot write");
        }
        // A write that takes nothing would otherwise repeat forever, so it is reported as an I/O
        // error.
        if (done == 0) Fail(EIO, "cannot write");
        bytes += done;
        count -= static_cast<std::size_t>(done);
        written_ += static_cast<std::uint64_t>(done);
    }
}

void OutputFileSink::Commit() {
    if (fd_ < 0) throw std::logic_error("patch file committed twice");
    // The data must reach the disk before the rename, or a power cut could leave the target's name
    // on an incomplete file. Devices are left out, as many don't support the flush.
    if (!temporary_.empty() && FlushToDisk(fd_) != 0) Fail(errno, "cannot write");
    const int fd = fd_;
    // Cleared before closing, so that the destructor does not close the same descriptor again if
    // the close fails.
    fd_ = -1;
#ifdef _WIN32
    if (_close(fd) != 0) Fail(errno, "cannot write");
#else
    if (::close(fd) != 0) Fail(errno, "cannot write");
#endif
    if (temporary_.empty()) {
        committed_ = true;
        return;
    }
    std::error_code ec;
    // Until this succeeds the old target is untouched; if it fails, committed_ stays false and the
    // destructor removes the temporary file.
    fs::rename(temporary_, finalPath_, ec);
    if (!ec) ForgetTemporary(temporaryName_);
    if (ec) {
        throw WriteError(WriteError::Cause::Generic, target_,
                         target_ + ": cannot put the new patch in its place: " + ec.message());
    }
    committed_ = true;
}

void OutputFileSink::Close() {
    if (fd_ < 0) return;
#ifdef _WIN32
    _close(fd_);
#else
    ::close(fd_);
#endif
    fd_ = -1;
}

void OutputFileSink::Fail(int error, const std::string& doing) const {
    throw WriteError(CauseOf(error), target_, target_ + ": " + doing + ": " + std::strerror(error));
}

}  // namespace quenfrel::cli
