/*
 * Does the file work through POSIX calls and reports failures as an InputKind or a SystemError. An
 * input is opened with O_NONBLOCK and judged by fstat on the open descriptor, so what is judged is
 * what would be read. Only a regular file goes further: it is read whole, or handed to StreamFrom,
 * which makes it blocking again and wraps it in a stream the caller closes. OpenInput looks at the
 * name before opening it, while OpenFrameInput saves that call. The functions about output targets
 * ask the file system afresh and keep no state.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "cli/system/Files.h"

namespace quenfrel::cli::platform {

namespace fs = std::filesystem;

std::FILE* OpenFile(const fs::path& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

long long ReadSome(std::FILE* file, void* into, std::size_t count) {
    for (;;) {
        // Reads from the descriptor, past the stream's own buffer: bytes already buffered in
        // `file` would be missed. That is why the stream has to be unbuffered.
        const ssize_t got = ::read(::fileno(file), into, count);
        if (got >= 0 || errno != EINTR) return got;
    }
}

bool ReadsAtOffsets() {
    return true;
}

long long ReadAt(std::FILE* file, std::uint64_t offset, void* into, std::size_t count) {
    for (;;) {
        // pread takes the offset as an argument and leaves the descriptor's position alone, so
        // threads sharing the file don't disturb one another. A signal that comes before any byte
        // just repeats the call.
        const ssize_t got = ::pread(::fileno(file), into, count, static_cast<off_t>(offset));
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

InputKind KindOfFailure(int error) {
    // ENOTDIR arises when a folder in the path is really a file, as in "a.bmp/b"; the name can't
    // exist then, so it counts as missing.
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
    input.file = ::fdopen(fd, "rb");
    // Until fdopen succeeds the descriptor is still ours to close; afterwards the stream owns it.
    // errno is saved before close can change it.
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
    if (::stat(path.c_str(), &status) != 0) {
        look.error.code = errno;
        look.kind = KindOfFailure(errno);
        return look;
    }
    look.kind = KindOfMode(status.st_mode);
    if (look.kind == InputKind::kRegularFile) look.identity = IdentityOf(status);
    return look;
}

InputFile OpenInput(const fs::path& path) {
    InputFile input;
    // The look by name keeps a pipe or device from being opened at all in the usual case. The
    // fstat below catches one that took the name's place in between.
    const InputLook look = LookAtInput(path);
    input.kind = look.kind;
    input.error = look.error;
    if (input.kind != InputKind::kRegularFile) return input;
    // Without blocking: a pipe put in the file's place would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        input.error.code = errno;
        // A file that vanished since the look ends up as kOther, but its code is kept, so
        // ProblemOfInput can still give the system's words.
        input.kind = errno == EACCES || errno == EPERM ? InputKind::kNoAccess : InputKind::kOther;
        return input;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 ||
        (input.kind = KindOfMode(status.st_mode)) != InputKind::kRegularFile) {
        ::close(fd);
        return input;
    }
    input.size = static_cast<std::uint64_t>(status.st_size);
    StreamFrom(fd, input);
    return input;
}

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
    // A file of exactly `wholeUpTo` bytes is still read whole. For a larger one `bytes` is left
    // untouched and `whole` stays false.
    if (input.size > wholeUpTo) {
        StreamFrom(fd, input);
        return frame;
    }
    // One read, asking for a byte more than the file holds: a short read is
    // its end, unless the file grew meanwhile.
    std::size_t held = 0;
    // The extra byte lets one read show the end: for 100 bytes the buffer is 101, read gives 100,
    // and the loop stops without a second call. An empty file gets a buffer of 1 and a read of 0.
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
            if (got == 0 || held >= input.size) break;
            continue;  // a short read before the size the file told
        }
        // The buffer is full, so the file has grown past the size told: 101 bytes become 202 and
        // reading goes on.
        bytes.resize(bytes.size() * 2);
    }
    ::close(fd);
    bytes.resize(held);
    // The count really read replaces the size fstat told, as the file may have grown or shrunk.
    // `whole` is set even when reading failed, so a caller must look at readError before using the
    // bytes.
    frame.readBefore = held;
    input.size = held;
    frame.whole = true;
    return frame;
}

TargetKind KindOf(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // fs::status follows links, so a link whose target doesn't exist is Missing here;
    // FileBehindLinks then finds the name to create.
    if (!fs::exists(status)) return TargetKind::Missing;
    if (fs::is_directory(status)) return TargetKind::Folder;
    if (fs::is_regular_file(status)) return TargetKind::RegularFile;
    return TargetKind::Device;
}

fs::path FileBehindLinks(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
    const fs::path resolved = fs::canonical(path, ec);
    if (!ec) return resolved;
    // A link to a file that is not there yet: follow it link by link, as
    // opening the name for writing would, to the name that is missing.
    fs::path at = path;
    // The limit on hops ends a ring of links, which would otherwise be followed forever.
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(at, ec)); ++hops) {
        const fs::path target = fs::read_symlink(at, ec);
        if (ec) return path;
        // A relative target counts from the folder of the link itself: "out/a" pointing at "b"
        // leads to "out/b", not to "b" in the current folder.
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    // Something still standing at `at` means the hops ran out on a link, so the name given is
    // returned; a missing name is the one to create.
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
        // The digits must fill the rest of the name: "/dev/fd/3" gives 3, while "/dev/fd/3x" and
        // "/dev/fd/" give -1.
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
    // One write bit for anyone is enough to count as writable: mode 0444 is read-only, 0464 is
    // not. Whether this user holds that bit is not asked.
    return (status.permissions() & kWrite) == fs::perms::none;
}

std::FILE* OpenScratchFile(SystemError& error) {
    std::FILE* file = std::tmpfile();
    if (!file) error.code = errno;
    return file;
}

fs::path ExecutablePath() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self;
}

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
        // Reached only when execlp failed. _exit skips the atexit handlers and the flushing of
        // stdio buffers copied from the parent, which would print their text twice.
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
    // 127 is the child's own sign that xdg-open could not be started. Another exit code, or an end
    // by a signal, is told as ECHILD.
    error.code = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? ENOENT : ECHILD;
    return false;
}

}  // namespace quenfrel::cli::platform
