#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/RegisteredNames.h"
#include "base/SystemFiles.h"

namespace quenfrel::base {

namespace fs = std::filesystem;

std::string Describe(SystemError error) {
    return std::strerror(error.code);
}

bool AlreadyExists(SystemError error) {
    return error.code == EEXIST;
}
bool IsDiskFull(SystemError error) {
    return error.code == ENOSPC || error.code == EDQUOT;
}
bool IsAccessDenied(SystemError error) {
    return error.code == EACCES || error.code == EPERM || error.code == EROFS;
}
bool IsHardIo(SystemError error) {
    return error.code == EIO;
}
bool IsSharingViolation(SystemError error) {
    return error.code == EBUSY || error.code == ETXTBSY;
}

NameKind KindAtName(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return NameKind::kMissing;
    if (S_ISLNK(status.st_mode)) return NameKind::kLink;
    if (S_ISDIR(status.st_mode)) return NameKind::kFolder;
    if (S_ISREG(status.st_mode)) return NameKind::kFile;
    return NameKind::kOther;
}

bool MakeFolder(const fs::path& path, SystemError& error) {
    // mkdir never follows a link at the name: it fails with EEXIST.
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    error.code = errno;
    return false;
}

bool MoveWithoutReplacing(const fs::path& from, const fs::path& to, SystemError& error) {
#if defined(__linux__) && defined(SYS_renameat2)
    constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), kNoReplace) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) {
        error.code = errno;
        return false;
    }
#endif
    // Without it: a file by a hard link (which fails on any name there); a folder
    // by a rename, which replaces only an empty folder.
    struct stat status {};
    if (::lstat(to.c_str(), &status) == 0) {
        error.code = EEXIST;
        return false;
    }
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) {
        error.code = EEXIST;
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    error.code = errno == ENOTEMPTY ? EEXIST : errno;
    return false;
}

bool PutInPlace(const fs::path& from, const fs::path& to, SystemError& error) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    error.code = errno;
    return false;
}

void KeepPermissions(const fs::path& replaced, const fs::path& file) {
    std::error_code ec;
    const fs::file_status status = fs::status(replaced, ec);
    if (fs::is_regular_file(status)) fs::permissions(file, status.permissions(), ec);
}

SystemFile::~SystemFile() {
    if (IsOpen()) ::close(static_cast<int>(handle_));
}

SystemFile::SystemFile(SystemFile&& other) noexcept : handle_(other.handle_) {
    other.handle_ = kClosed;
}

SystemFile& SystemFile::operator=(SystemFile&& other) noexcept {
    if (this != &other) {
        if (IsOpen()) ::close(static_cast<int>(handle_));
        handle_ = other.handle_;
        other.handle_ = kClosed;
    }
    return *this;
}

SystemFile SystemFile::CreateNew(const fs::path& path, SystemError& error) {
    // O_EXCL fails on any name there, a link included, and O_NOFOLLOW says so twice.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) error.code = errno;
    return SystemFile(fd);
}

SystemFile SystemFile::OpenExisting(const fs::path& path, SystemError& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) error.code = errno;
    return SystemFile(fd);
}

SystemFile SystemFile::OpenStream(int stream, SystemError& error) {
    const int fd = ::fcntl(stream, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) error.code = errno;
    return SystemFile(fd);
}

bool SystemFile::WriteAll(const void* buffer, std::size_t count, SystemError& error) {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    while (count > 0) {
        const ssize_t done = ::write(static_cast<int>(handle_), bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            error.code = done < 0 ? errno : EIO;
            return false;
        }
        bytes += done;
        count -= static_cast<std::size_t>(done);
    }
    return true;
}

bool SystemFile::WriteAllAt(std::uint64_t offset, const void* buffer, std::size_t count,
                            SystemError& error) {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    while (count > 0) {
        const ssize_t done =
            ::pwrite(static_cast<int>(handle_), bytes, count, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            error.code = done < 0 ? errno : EIO;
            return false;
        }
        bytes += done;
        offset += static_cast<std::uint64_t>(done);
        count -= static_cast<std::size_t>(done);
    }
    return true;
}

bool SystemFile::FlushToDisk(SystemError& error) {
    if (::fsync(static_cast<int>(handle_)) == 0) return true;
    error.code = errno;
    return false;
}

void SystemFile::StartWriteBack(std::uint64_t offset, std::uint64_t count) {
#if defined(__linux__)
    ::sync_file_range(static_cast<int>(handle_), static_cast<off64_t>(offset),
                      static_cast<off64_t>(count), SYNC_FILE_RANGE_WRITE);
#else
    (void)offset;
    (void)count;
#endif
}

bool SystemFile::Close(SystemError& error) {
    const int fd = static_cast<int>(handle_);
    handle_ = kClosed;
    if (::close(fd) == 0) return true;
    error.code = errno;
    return false;
}

namespace interrupts {

namespace {

constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

std::atomic<int> gSignal{0};
std::atomic<int> gMaking{0};            // files being made on any thread
thread_local bool tMakingHere = false;  // ... and on this one

// What the handler may call: removes a folder's contents and the folder, a
// few levels down (a program's temporary folders are shallow), by the system's
// calls that are safe in a signal handler.
void RemoveTreeAt(int parent, const char* name, int depth) {
    if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT) return;
    if (depth == 0) return;
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
#if defined(__linux__) && defined(SYS_getdents64)
    alignas(8) char buffer[4096];
    // Read again from the start after each batch removed, until none is left.
    for (int pass = 0; pass < 1024; ++pass) {
        const long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (got <= 0) break;
        bool removedAny = false;
        for (long at = 0; at < got;) {
            // struct linux_dirent64: d_ino, d_off, d_reclen, d_type, d_name.
            unsigned short length = 0;
            std::memcpy(&length, buffer + at + 16, sizeof length);
            const char* entry = buffer + at + 19;
            if (std::strcmp(entry, ".") != 0 && std::strcmp(entry, "..") != 0) {
                RemoveTreeAt(fd, entry, depth - 1);
                removedAny = true;
            }
            at += length;
        }
        if (!removedAny) continue;  // a batch of "." and ".." alone: read on
        ::lseek(fd, 0, SEEK_SET);
    }
#endif
    ::close(fd);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

void RemoveRegistered() {
    TemporaryFiles().ForEach([](const char* path) { ::unlink(path); });
    TemporaryFolders().ForEach([](const char* path) { RemoveTreeAt(AT_FDCWD, path, 4); });
}

extern "C" void RemoveAndEnd(int signal) {
    int none = 0;
    if (!gSignal.compare_exchange_strong(none, signal)) {
        // Another thread is already cleaning up: wait for it to end the program.
        for (;;) ::pause();
    }
    // Files being made on other threads are waited for (a second at most), so
    // that each is either not made or registered when the names are removed.
    for (int waited = 0; waited < 1000 && gMaking.load() > (tMakingHere ? 1 : 0); ++waited) {
        const timespec millisecond{0, 1000000};
        ::nanosleep(&millisecond, nullptr);
    }
    RemoveRegistered();
    if (signal == SIGPIPE) {
        static const char kText[] =
            "quenfrel: the output was closed before the end (a broken pipe)\n";
        [[maybe_unused]] const ssize_t told = ::write(2, kText, sizeof kText - 1);
        ::_exit(2);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

void RemoveTemporariesWhenEnded() {
    for (const int signal : kHandled) {
        // A signal the user chose to ignore (nohup, a shell's background job)
        // stays ignored.
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        struct sigaction handler {};
        handler.sa_handler = RemoveAndEnd;
        sigemptyset(&handler.sa_mask);
        for (const int other : kHandled) sigaddset(&handler.sa_mask, other);
        ::sigaction(signal, &handler, nullptr);
    }
}

bool BeginMaking() {
    gMaking.fetch_add(1);
    tMakingHere = true;
    if (gSignal.load() == 0) return true;
    EndMaking();
    return false;
}

void EndMaking() {
    tMakingHere = false;
    gMaking.fetch_sub(1);
}

HeldBack::HeldBack() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : kHandled) sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

HeldBack::~HeldBack() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : kHandled) sigaddset(&held, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
}

}  // namespace interrupts

}  // namespace quenfrel::base
