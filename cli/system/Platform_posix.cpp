/*
 * Does the program's file, stream and signal work with POSIX calls. Inputs are first sorted by
 * kind, and only a regular file is handed on as an open stream or as bytes read whole. SystemFile
 * owns one descriptor for writing, and its moves, Close and destructor keep that descriptor from
 * being closed twice. Failing calls leave their errno in a SystemError, which CauseOf and Describe
 * turn into a cause or a text. Paths of unfinished files are shared with the signal handler
 * through an array of atomics, so a path is registered while its file is being written and taken
 * out afterwards.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>

#include "cli/system/Platform.h"

namespace quenfrel::cli::platform {

namespace fs = std::filesystem;

std::vector<std::string> Arguments(int argc, char** argv) {
    // Skips the program's name: argc 3 gives argv[1] and argv[2]. An argc of 0 gives an empty list
    // instead of a range that starts past its end.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void UseUtf8Console() {}

bool IsTerminal(std::FILE* file) {
    return ::isatty(::fileno(file)) != 0;
}

std::FILE* OpenFile(const fs::path& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

// Reads from the descriptor past the stream's own buffer, so bytes already buffered by fread would
// be missed. Returns as soon as some bytes are there, which may be fewer than count; 0 is the end
// and -1 an error left in errno.
long long ReadSome(std::FILE* file, void* into, std::size_t count) {
    for (;;) {
        const ssize_t got = ::read(::fileno(file), into, count);
        if (got >= 0 || errno != EINTR) return got;
    }
}

namespace {

InputKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return InputKind::kRegularFile;
    if (S_ISDIR(mode)) return InputKind::kFolder;
    if (S_ISFIFO(mode) || S_ISSOCK(mode)) return InputKind::kPipe;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return InputKind::kDevice;
    return InputKind::kOther;
}

// ENOTDIR counts as missing too: in a/b, where a is a plain file, there can be no b.
InputKind KindOfFailure(int error) {
    if (error == ENOENT || error == ENOTDIR) return InputKind::kMissing;
    if (error == EACCES || error == EPERM) return InputKind::kNoAccess;
    return InputKind::kOther;
}

}  // namespace

namespace {

FileIdentity IdentityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            true};
}

// The regular file open at `fd`, made a blocking stream for reading.
void StreamFrom(int fd, InputFile& input) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // From here the stream owns the descriptor, and fclose closes it. Only when fdopen fails must
    // it be closed by hand, after errno has been saved.
    input.file = ::fdopen(fd, "rb");
    if (!input.file) {
        input.error.code = errno;
        input.kind = InputKind::kOther;
        ::close(fd);
    }
}

}  // namespace

InputLook LookAtInput(const fs::path& path) {
    InputLook look;
    struct stat status {};
    // stat follows symbolic links, so a link is judged by what it points at, and one that points
    // at nothing is missing.
    if (::stat(path.c_str(), &status) != 0) {
        look.error.code = errno;
        look.kind = KindOfFailure(errno);
        return look;
    }
    look.kind = KindOfMode(status.st_mode);
    // Device and inode number together tell whether two names lead to the same file. Other kinds
    // keep the identity they were made with.
    if (look.kind == InputKind::kRegularFile) look.identity = IdentityOf(status);
    return look;
}

InputFile OpenInput(const fs::path& path) {
    InputFile input;
    // Looked at before opening, because opening a device or a pipe can itself have an effect.
    const InputLook look = LookAtInput(path);
    input.kind = look.kind;
    input.error = look.error;
    if (input.kind != InputKind::kRegularFile) return input;
    // Without blocking: a pipe put in the file's place would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        input.error.code = errno;
        input.kind = errno == EACCES || errno == EPERM ? InputKind::kNoAccess : InputKind::kOther;
        return input;
    }
    struct stat status {};
    // Another file may have taken the name since the look above, so the kind is checked again on
    // the open descriptor. The size comes from this status too, and so belongs to the file that
    // will be read.
    if (::fstat(fd, &status) != 0 ||
        (input.kind = KindOfMode(status.st_mode)) != InputKind::kRegularFile) {
        ::close(fd);
        return input;
    }
    input.size = static_cast<std::uint64_t>(status.st_size);
    StreamFrom(fd, input);
    return input;
}

// Reads a file of up to wholeUpTo bytes into `bytes` at once and closes it; a larger one is
// returned as an open stream, with `bytes` left untouched. After a whole read, size and readBefore
// are the count really read, not the one fstat told. A read error ends the reading but keeps the
// bytes got so far, so readError has to be looked at even when `whole` is set.
FrameInput OpenFrameInput(const fs::path& path, std::vector<std::uint8_t>& bytes,
                          std::uint64_t wholeUpTo) {
    FrameInput frame;
    InputFile& input = frame.input;
    // Opened without blocking, and looked at before it is read: a pipe or a
    // device at the name is told by its kind.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        input.error.code = errno;
        input.kind = KindOfFailure(errno);
        return frame;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 ||
        (input.kind = KindOfMode(status.st_mode)) != InputKind::kRegularFile) {
        ::close(fd);
        return frame;
    }
    frame.identity = IdentityOf(status);
    input.size = static_cast<std::uint64_t>(status.st_size);
    if (input.size > wholeUpTo) {
        StreamFrom(fd, input);
        return frame;
    }
    // One read, asking for a byte more than the file holds: a short read is
    // its end, unless the file grew meanwhile.
    std::size_t held = 0;
    // For a file of 10 bytes the buffer is 11. A read of 10 leaves it unfilled and ends the loop
    // without a second call. A read of 11 shows that the file grew, and the buffer goes to 22. An
    // empty file still gets a buffer of 1, since a read of 0 bytes could not tell the end.
    bytes.resize(static_cast<std::size_t>(input.size) + 1);
    for (;;) {
        const ssize_t got = ::read(fd, bytes.data() + held, bytes.size() - held);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            frame.readError.code = errno;
            break;
        }
        held += static_cast<std::size_t>(got);
        if (got == 0 || held < bytes.size()) {
            // A result of 0 is the real end, also for a file that shrank. With 4 of 10 bytes held
            // the loop goes on; with 10 or more a short read is taken as the end.
            if (got == 0 || held >= input.size) break;
            continue;  // a short read before the size the file told
        }
        bytes.resize(bytes.size() * 2);
    }
    ::close(fd);
    bytes.resize(held);
    frame.readBefore = held;
    input.size = held;
    frame.whole = true;
    return frame;
}

// Quota and read-only file system errors are grouped with the full disk and the refused access, as
// the user meets them in the same way.
WriteError::Cause CauseOf(SystemError error) {
    switch (error.code) {
        case ENOSPC:
        case EDQUOT:
            return WriteError::Cause::DiskFull;
        case EACCES:
        case EPERM:
        case EROFS:
            return WriteError::Cause::AccessDenied;
        case EIO:
            return WriteError::Cause::HardIo;
        case EBUSY:
        case ETXTBSY:
            return WriteError::Cause::SharingViolation;
        default:
            return WriteError::Cause::Generic;
    }
}

std::string Describe(SystemError error) {
    return std::strerror(error.code);
}

bool AlreadyExists(SystemError error) {
    return error.code == EEXIST;
}

// Follows links, so a link to a folder is a Folder and a dangling link is Missing. Whatever else
// exists, pipes and sockets included, counts as a Device.
TargetKind KindOf(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) return TargetKind::Missing;
    if (fs::is_directory(status)) return TargetKind::Folder;
    if (fs::is_regular_file(status)) return TargetKind::RegularFile;
    return TargetKind::Device;
}

// Gives the name that a replacing rename has to aim at, so that the link itself survives. A path
// that is no link comes back unchanged, and so does one whose links can't be followed.
fs::path FileBehindLinks(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
    const fs::path resolved = fs::canonical(path, ec);
    if (!ec) return resolved;
    // A link to a file that is not there yet: follow it link by link, as
    // opening the name for writing would, to the name that is missing.
    fs::path at = path;
    // The limit ends a circle of links, which would otherwise be followed for ever.
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(at, ec)); ++hops) {
        const fs::path target = fs::read_symlink(at, ec);
        if (ec) return path;
        // A relative link counts from the folder it lies in: /a/link pointing at b/new leads to
        // /a/b/new.
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    // If something stands at the end after all, canonical failed for another reason than a missing
    // file (a circle, a folder without access), and the path is given back as it came.
    return fs::exists(fs::symlink_status(at, ec)) ? path : at;
}

int StreamBehindName(std::string_view name) {
    if (name == "/dev/stdout") return 1;
    if (name == "/dev/stderr") return 2;
    for (std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
        if (name.substr(0, folder.size()) != folder) continue;
        const std::string_view digits = name.substr(folder.size());
        int fd = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
        // The number must fill the rest of the name: /dev/fd/3 gives 3, while /dev/fd/3x and
        // /dev/fd/ give -1.
        if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty())
            return fd;
    }
    return -1;
}

bool IsReadOnly(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::is_regular_file(status)) return false;
    constexpr fs::perms kWrite =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    // Goes by the permission bits alone, not by what this user may do. Mode 0444 is read-only;
    // 0464 is not, because the group may write.
    return (status.permissions() & kWrite) == fs::perms::none;
}

std::FILE* OpenScratchFile(SystemError& error) {
    // The system deletes a tmpfile by itself when it is closed or the program ends normally, so it
    // needs no entry among the files to remove.
    std::FILE* file = std::tmpfile();
    if (!file) error.code = errno;
    return file;
}

// An error from this close is lost; a caller that has to know whether the bytes were taken calls
// Close first.
SystemFile::~SystemFile() {
    if (IsOpen()) ::close(static_cast<int>(handle_));
}

SystemFile::SystemFile(SystemFile&& other) noexcept : handle_(other.handle_) {
    // The source gives up the descriptor, or both destructors would close it.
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
    // O_EXCL makes the call fail when anything stands at the name, even a dangling link, so
    // nothing is overwritten or written through. AlreadyExists recognises that failure, and the
    // caller can try another name. The umask is taken off the mode 0666.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) error.code = errno;
    return SystemFile(fd);
}

SystemFile SystemFile::OpenExisting(const fs::path& path, SystemError& error) {
    // Neither creates nor truncates: the target must exist, and writing starts over its first
    // bytes.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) error.code = errno;
    return SystemFile(fd);
}

SystemFile SystemFile::OpenStream(int stream, SystemError& error) {
    // Works on a duplicate, so closing this SystemFile leaves the program's own stream open.
    const int fd = ::fcntl(stream, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) error.code = errno;
    return SystemFile(fd);
}

// One write may take only a part: of 10 bytes with 4 taken, the next call starts at byte 4 with 6
// left. On failure an unknown part of the buffer may already be in the file.
bool SystemFile::WriteAll(const void* buffer, std::size_t count, SystemError& error) {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    while (count > 0) {
        const ssize_t done = ::write(static_cast<int>(handle_), bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            // A write that takes nothing sets no errno, and trying again could go on for ever, so
            // it is told as EIO.
            error.code = done < 0 ? errno : EIO;
            return false;
        }
        bytes += done;
        count -= static_cast<std::size_t>(done);
    }
    return true;
}

// pwrite leaves the file position alone, so a later WriteAll goes on where the last one stopped,
// not after the bytes put back here.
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

// Only a hint: on Linux it starts writing the range out so that less is left for a later flush. It
// doesn't make the bytes durable, which takes FlushToDisk, and its result is ignored.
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
    // Cleared before the close, whatever its outcome. A second close of the same number could hit
    // a file that another thread has opened meanwhile.
    handle_ = kClosed;
    if (::close(fd) == 0) return true;
    error.code = errno;
    return false;
}

// Copies the mode bits only, not the owner. Without a regular file at `replaced` the new file
// keeps its own mode, and a failure to set it is ignored.
void KeepPermissions(const fs::path& replaced, const fs::path& file) {
    std::error_code ec;
    const fs::file_status status = fs::status(replaced, ec);
    if (fs::is_regular_file(status)) fs::permissions(file, status.permissions(), ec);
}

bool PutInPlace(const fs::path& from, const fs::path& to, SystemError& error) {
    // rename swaps the name in one step, so a reader finds either the old file or the new one.
    // Both paths must lie on the same file system, or it fails with EXDEV.
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    error.code = errno;
    return false;
}

namespace {

// The files being written: one for a patch, one a thread for extracted pictures.
std::array<std::atomic<const char*>, 64> gRemoveOnInterrupt{};

// Runs inside a signal handler, where allocating or locking could deadlock. It keeps to atomic
// loads, unlink, signal and raise.
extern "C" void RemoveAndEnd(int signal) {
    for (auto& slot : gRemoveOnInterrupt) {
        if (const char* path = slot.load()) ::unlink(path);
    }
    // Ending by the same signal with its default action lets the parent process see that a signal
    // ended the program, not an ordinary exit.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void InstallInterruptHandler() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the user chose to ignore (nohup, a shell's background job)
        // stays ignored.
        struct sigaction current {};
        // A null new action only asks for the current one and changes nothing.
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        std::signal(signal, RemoveAndEnd);
    }
}

// Stores the path's own characters without copying them. The path object must stay alive and
// unchanged until ForgetOnInterrupt is called with that same object.
void RemoveOnInterrupt(const fs::path& path) {
    for (auto& slot : gRemoveOnInterrupt) {
        const char* none = nullptr;
        // The exchange claims an empty slot in one step, so two threads can't take the same one. A
        // failed exchange writes the slot's content into `none`, which is why it is set anew each
        // round.
        if (slot.compare_exchange_strong(none, path.c_str())) return;
    }
}

// Finds the slot by the address of the characters, not by their text: an equal path in another
// object doesn't match.
void ForgetOnInterrupt(const fs::path& path) {
    const char* ours = path.c_str();
    for (auto& slot : gRemoveOnInterrupt) {
        if (slot.compare_exchange_strong(ours, nullptr)) return;
        // The failed exchange has overwritten `ours` with the slot's content.
        ours = path.c_str();
    }
}

fs::path ExecutablePath() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self;
}

// Waits until xdg-open has ended, and succeeds only if it exits with 0.
bool OpenWithSystem(const fs::path& file, SystemError& error) {
    const pid_t child = fork();
    if (child < 0) {
        error.code = errno;
        return false;
    }
    if (child == 0) {
        // The opener's own chatter is not this program's output.
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execlp("xdg-open", "xdg-open", file.c_str(), static_cast<char*>(nullptr));
        // _exit skips the exit handlers and stream buffers copied from the parent, whose pending
        // output would otherwise be written twice. 127 is the shells' code for a command not
        // found.
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            error.code = errno;
            return false;
        }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    // An exit code of 127 is told as ENOENT; another code, say 3, or an end by a signal becomes
    // ECHILD, as there is no errno for it.
    error.code = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? ENOENT : ECHILD;
    return false;
}

}  // namespace quenfrel::cli::platform
