/*
 * Does the file work through Win32 handles and wraps them as C streams for the callers. Ownership
 * moves from handle to descriptor to stream, and a failure on the way closes whichever of them
 * owns the file at that point. OpenInput is the base of the input side: OpenFrameInput and
 * LookAtInput both call it and then ask the open stream for its identity. The functions about
 * output targets open handles with no access rights, just to ask what stands there. Error codes
 * are those of GetLastError, except in ReadAt, which sets errno.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "cli/system/Files.h"

namespace quenfrel::cli::platform {

namespace fs = std::filesystem;

namespace {

// Widens one char at a time, which is right for ASCII only; it serves for fopen modes such as
// "rb", not for file names.
std::wstring WideFromAscii(const char* text) {
    std::wstring wide;
    for (; *text; ++text) wide += static_cast<wchar_t>(*text);
    return wide;
}

}  // namespace

std::FILE* OpenFile(const fs::path& path, const char* mode) {
    return _wfopen(path.c_str(), WideFromAscii(mode).c_str());
}

long long ReadSome(std::FILE* file, void* into, std::size_t count) {
    const std::size_t got = std::fread(into, 1, count, file);
    // fread gives 0 both at the end and on failure, and ferror tells them apart. Bytes that came
    // before an error are still returned as a count.
    if (got == 0 && std::ferror(file)) return -1;
    return static_cast<long long>(got);
}

// A file handle's reads at an offset move its place, which the stream relies on.
bool ReadsAtOffsets() {
    return false;
}

long long ReadAt(std::FILE*, std::uint64_t, void*, std::size_t) {
    // Callers are to ask ReadsAtOffsets first; one that doesn't gets an error rather than bytes
    // from the wrong place.
    errno = ENOSYS;
    return -1;
}

InputFile OpenInput(const fs::path& path) {
    InputFile input;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        input.error.code = static_cast<int>(error);
        input.kind = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                         ? InputKind::kMissing
                     : error == ERROR_ACCESS_DENIED ? InputKind::kNoAccess
                                                    : InputKind::kOther;
        return input;
    }
    // Folders are told by their attributes, before the open: CreateFileW refuses a folder without
    // FILE_FLAG_BACKUP_SEMANTICS, with an access error that would read as kNoAccess.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        input.kind = InputKind::kFolder;
        return input;
    }
    // Opened without waiting on anything, and looked at before it is read.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        input.error.code = static_cast<int>(error);
        input.kind = error == ERROR_ACCESS_DENIED ? InputKind::kNoAccess : InputKind::kOther;
        return input;
    }
    // The kind comes from the open handle, not from the name, so a name such as NUL is found to be
    // a device.
    switch (GetFileType(handle)) {
        case FILE_TYPE_DISK:
            input.kind = InputKind::kRegularFile;
            break;
        case FILE_TYPE_PIPE:
            input.kind = InputKind::kPipe;
            break;
        case FILE_TYPE_CHAR:
            input.kind = InputKind::kDevice;
            break;
        default:
            input.kind = InputKind::kOther;
            break;
    }
    LARGE_INTEGER size{};
    // Past this point the input is a disk file of known size. A disk file whose size can't be had
    // is changed to kOther, so kRegularFile leaves this function only together with an open
    // stream.
    if (input.kind != InputKind::kRegularFile || !GetFileSizeEx(handle, &size)) {
        CloseHandle(handle);
        if (input.kind == InputKind::kRegularFile) input.kind = InputKind::kOther;
        return input;
    }
    // Once this succeeds, the descriptor owns the handle, and after _fdopen the stream owns the
    // descriptor. Closing the handle as well as the descriptor would close it twice, hence the two
    // branches below.
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | _O_BINARY);
    input.file = fd < 0 ? nullptr : _fdopen(fd, "rb");
    if (!input.file) {
        if (fd < 0)
            CloseHandle(handle);
        else
            _close(fd);
        input.kind = InputKind::kOther;
        return input;
    }
    input.size = static_cast<std::uint64_t>(size.QuadPart);
    return input;
}

namespace {

FileIdentity IdentityOf(std::FILE* file) {
    BY_HANDLE_FILE_INFORMATION information{};
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    // Without the information, the identity returned has `known` false. Otherwise the two halves
    // of the index make one number: high 1 and low 2 give 4294967298.
    if (!GetFileInformationByHandle(handle, &information)) return {};
    return {information.dwVolumeSerialNumber,
            std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow, true};
}

}  // namespace

FrameInput OpenFrameInput(const fs::path& path, std::vector<std::uint8_t>& bytes,
                          std::uint64_t wholeUpTo) {
    FrameInput frame;
    frame.input = OpenInput(path);
    std::FILE* file = frame.input.file;
    // Without a stream, the kind and error that OpenInput set tell the caller why; `bytes` is left
    // as it was.
    if (!file) return frame;
    frame.identity = IdentityOf(file);
    if (frame.input.size > wholeUpTo) return frame;
    // Read to its end, a byte more asked for than it told: a file that grew, or
    // one that tells no size, is read whole all the same.
    bytes.resize(static_cast<std::size_t>(frame.input.size) + 1);
    std::size_t held = 0;
    for (;;) {
        const std::size_t got = std::fread(bytes.data() + held, 1, bytes.size() - held, file);
        held += got;
        // fread comes back short only at the end or on an error, so a short count ends the loop. A
        // file told as 10 bytes gets a buffer of 11; a count of 10 stops at once, while 11 means
        // it grew, and the buffer goes to 22.
        if (got == 0 || held < bytes.size()) break;
        bytes.resize(bytes.size() * 2);
    }
    // Asked before fclose, after which the stream can't be asked. ERROR_READ_FAULT stands in when
    // the system left no code, because a zero code would look like a successful read.
    if (std::ferror(file)) {
        const DWORD error = GetLastError();
        frame.readError.code = static_cast<int>(error != 0 ? error : ERROR_READ_FAULT);
    }
    std::fclose(file);
    // Cleared so that the caller doesn't close the stream a second time.
    frame.input.file = nullptr;
    bytes.resize(held);
    frame.readBefore = held;
    frame.input.size = held;
    frame.whole = true;
    return frame;
}

InputLook LookAtInput(const fs::path& path) {
    const InputFile input = OpenInput(path);
    InputLook look{input.kind, input.error, {}};
    // The identity is read from an open handle, so the file stays open just long enough to ask for
    // it.
    if (input.file) {
        look.identity = IdentityOf(input.file);
        std::fclose(input.file);
    }
    return look;
}

TargetKind KindOf(const fs::path& path) {
    // Opened for no access at all: that neither changes nor locks the target,
    // and works for devices (NUL, CON) and folders alike.
    const HANDLE handle =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return TargetKind::Missing;
        // There, but not to be opened at all (in use without sharing): as a file,
        // so that replacing it reports why it can't be done.
        return GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY
                   ? TargetKind::Folder
                   : TargetKind::RegularFile;
    }
    TargetKind kind = TargetKind::Device;
    // What is not on a disk, such as a console, NUL or a pipe, stays a Device.
    if (GetFileType(handle) == FILE_TYPE_DISK) {
        BY_HANDLE_FILE_INFORMATION info;
        kind = GetFileInformationByHandle(handle, &info) &&
                       (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                   ? TargetKind::Folder
                   : TargetKind::RegularFile;
    }
    CloseHandle(handle);
    return kind;
}

fs::path FileBehindLinks(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return path;
    // Opened without FILE_FLAG_OPEN_REPARSE_POINT, the handle is that of the file the link leads
    // to, not of the link.
    const HANDLE handle =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return path;
    std::wstring resolved(MAX_PATH, L'\0');
    DWORD length =
        GetFinalPathNameByHandleW(handle, resolved.data(), static_cast<DWORD>(resolved.size()), 0);
    // When the buffer is too small, the length returned counts the closing null; when the name
    // fits, it does not. A name of 300 characters first gives 301, the buffer becomes 301, and the
    // second call gives 300.
    if (length >= resolved.size()) {
        resolved.resize(length);
        length = GetFinalPathNameByHandleW(handle, resolved.data(),
                                           static_cast<DWORD>(resolved.size()), 0);
    }
    CloseHandle(handle);
    // Zero is a failure, and a length that still doesn't fit means the name grew between the two
    // calls.
    if (length == 0 || length >= resolved.size()) return path;
    resolved.resize(length);
    return fs::path(resolved);
}

int StreamBehindName(std::string_view) {
    return -1;
}

bool IsReadOnly(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // Folders are left out because the attribute on a folder doesn't stop files from being written
    // in it.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (attributes & FILE_ATTRIBUTE_READONLY);
}

std::FILE* OpenScratchFile(SystemError& error) {
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    // With 0 as its number, GetTempFileNameW picks an unused name and creates an empty file there,
    // which holds the name until it is opened below.
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"qfr", 0, name) == 0) {
        error.code = static_cast<int>(GetLastError());
        return nullptr;
    }
    // Sharing of 0 keeps others from opening the file while it is in use, and
    // FILE_FLAG_DELETE_ON_CLOSE removes it when the handle closes, also when the program ends
    // abruptly.
    const HANDLE handle =
        CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // The code is read first, since DeleteFileW may change it. The empty file is removed by
        // hand because no handle is there to delete it on closing.
        error.code = static_cast<int>(GetLastError());
        DeleteFileW(name);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDWR | _O_BINARY);
    std::FILE* file = fd < 0 ? nullptr : _fdopen(fd, "w+b");
    if (!file) {
        error.code = ERROR_OPEN_FAILED;
        if (fd < 0)
            CloseHandle(handle);
        else
            _close(fd);
    }
    return file;
}

std::filesystem::path ExecutablePath() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return {};
        // A name that doesn't fit is cut and the full buffer size returned, so only a smaller
        // length proves it whole. The buffer then goes from 260 to 520 characters and so on.
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name);
        }
        name.resize(name.size() * 2);
    }
}

bool OpenWithSystem(const std::filesystem::path& file, SystemError& error) {
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW returns a number rather than a real handle: above 32 means success.
    if (result > 32) return true;
    error.code = static_cast<int>(GetLastError());
    return false;
}

}  // namespace quenfrel::cli::platform
