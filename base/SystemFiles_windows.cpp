/*
 * Carries out the file calls of SystemFiles.h with the Win32 API, handing back the GetLastError()
 * code when one fails. A SystemFile owns one HANDLE, kept as an integer whose closed value, -1, is
 * also INVALID_HANDLE_VALUE, so a failed open gives a file that is not open. In `interrupts`, the
 * threads that make files and the console handler share a flag and a count: the flag stops new
 * files, and the handler waits for the count to fall before it deletes the registered names.
 */
#include <windows.h>

#include <array>
#include <atomic>

#include "base/RegisteredNames.h"
#include "base/SystemFiles.h"
#include "base/Utf8Path.h"

namespace quenfrel::base {

namespace fs = std::filesystem;

namespace {

HANDLE HandleOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

std::string Describe(SystemError error) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own buffer in `text`, hence the
    // cast, and LocalFree() must release it. IGNORE_INSERTS leaves placeholders such as %1 alone,
    // as there are no arguments for them.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error.code), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    if (length == 0 || !text) return "system error " + std::to_string(error.code);
    std::string message = Utf8FromPath(fs::path(std::wstring(text, length)));
    LocalFree(text);
    // The system's texts end with a full stop and a line break; ours go on.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message;
}

// Both codes are needed: CreateFileW reports a taken name with the first, CreateDirectoryW with
// the second. The loops that try new temporary names go on only when this is true.
bool AlreadyExists(SystemError error) {
    return error.code == ERROR_FILE_EXISTS || error.code == ERROR_ALREADY_EXISTS;
}
bool IsDiskFull(SystemError error) {
    return error.code == ERROR_DISK_FULL || error.code == ERROR_HANDLE_DISK_FULL;
}
bool IsAccessDenied(SystemError error) {
    return error.code == ERROR_ACCESS_DENIED || error.code == ERROR_WRITE_PROTECT;
}
bool IsHardIo(SystemError error) {
    return error.code == ERROR_CRC || error.code == ERROR_WRITE_FAULT ||
           error.code == ERROR_READ_FAULT || error.code == ERROR_IO_DEVICE;
}
bool IsSharingViolation(SystemError error) {
    return error.code == ERROR_SHARING_VIOLATION || error.code == ERROR_LOCK_VIOLATION;
}

NameKind KindAtName(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return NameKind::kMissing;
    // Tested before the folder bit, because a junction or a link to a folder carries both and
    // would pass for a plain folder. kOther is not returned here.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return NameKind::kLink;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return NameKind::kFolder;
    return NameKind::kFile;
}

bool MakeFolder(const fs::path& path, SystemError& error) {
    if (CreateDirectoryW(path.c_str(), nullptr)) return true;
    error.code = static_cast<int>(GetLastError());
    return false;
}

bool MoveWithoutReplacing(const fs::path& from, const fs::path& to, SystemError& error) {
    // Without MOVEFILE_REPLACE_EXISTING a taken name makes the move fail, and without
    // MOVEFILE_COPY_ALLOWED a move to another volume fails rather than turn into a copy.
    // WRITE_THROUGH returns only once the move is on the disk.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    error.code = static_cast<int>(GetLastError());
    return false;
}

bool PutInPlace(const fs::path& from, const fs::path& to, SystemError& error) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    error.code = static_cast<int>(GetLastError());
    return false;
}

void KeepPermissions(const fs::path&, const fs::path&) {}

SystemFile::~SystemFile() {
    if (IsOpen()) CloseHandle(HandleOf(handle_));
}

SystemFile::SystemFile(SystemFile&& other) noexcept : handle_(other.handle_) {
    other.handle_ = kClosed;
}

SystemFile& SystemFile::operator=(SystemFile&& other) noexcept {
    if (this != &other) {
        if (IsOpen()) CloseHandle(HandleOf(handle_));
        handle_ = other.handle_;
        other.handle_ = kClosed;
    }
    return *this;
}

// Sharing only deletion keeps others from opening the file to read or write while it is being
// written.
SystemFile SystemFile::CreateNew(const fs::path& path, SystemError& error) {
    // CREATE_NEW fails on any name there, a link included.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) error.code = static_cast<int>(GetLastError());
    return SystemFile(reinterpret_cast<std::intptr_t>(handle));
}

SystemFile SystemFile::OpenExisting(const fs::path& path, SystemError& error) {
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) error.code = static_cast<int>(GetLastError());
    return SystemFile(reinterpret_cast<std::intptr_t>(handle));
}

// The stream's handle is duplicated, so that closing the SystemFile closes only the copy. A number
// other than 1 or 2 is refused.
SystemFile SystemFile::OpenStream(int stream, SystemError& error) {
    const DWORD which = stream == 1 ? STD_OUTPUT_HANDLE : stream == 2 ? STD_ERROR_HANDLE : 0;
    const HANDLE own = which != 0 ? GetStdHandle(which) : INVALID_HANDLE_VALUE;
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (own == INVALID_HANDLE_VALUE || own == nullptr ||
        !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        error.code = which == 0 ? ERROR_INVALID_HANDLE : static_cast<int>(GetLastError());
        // GetStdHandle() returns null without setting an error when the process has no such
        // stream. The code could then be 0, which reads as no error.
        if (error.code == 0) error.code = ERROR_INVALID_HANDLE;
        return SystemFile();
    }
    return SystemFile(reinterpret_cast<std::intptr_t>(copy));
}

bool SystemFile::WriteAll(const void* buffer, std::size_t count, SystemError& error) {
    // WriteFile takes a 32-bit count.
    constexpr std::size_t kMaxChunk = std::size_t{1} << 30;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    while (count > 0) {
        DWORD done = 0;
        // The smaller value is taken before the cast, which would turn 4 GiB into 0. A buffer of
        // 2.5 GiB goes out as 1, 1 and 0.5 GiB, if each call takes its whole chunk.
        const DWORD chunk = static_cast<DWORD>(count < kMaxChunk ? count : kMaxChunk);
        if (!WriteFile(HandleOf(handle_), bytes, chunk, &done, nullptr)) {
            error.code = static_cast<int>(GetLastError());
            return false;
        }
        // A success that wrote nothing would otherwise repeat forever.
        if (done == 0) {
            error.code = ERROR_WRITE_FAULT;
            return false;
        }
        bytes += done;
        count -= done;
    }
    return true;
}

// Moves the handle's one file pointer to `offset`, writes, and returns it to the end for the next
// WriteAll(); two threads must not write through the same file at once. The return is tried after
// a failed write too, but the write's own error is then kept.
bool SystemFile::WriteAllAt(std::uint64_t offset, const void* buffer, std::size_t count,
                            SystemError& error) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    LARGE_INTEGER end;
    end.QuadPart = 0;
    if (!SetFilePointerEx(HandleOf(handle_), at, nullptr, FILE_BEGIN)) {
        error.code = static_cast<int>(GetLastError());
        return false;
    }
    const bool written = WriteAll(buffer, count, error);
    if (!SetFilePointerEx(HandleOf(handle_), end, nullptr, FILE_END) && written) {
        error.code = static_cast<int>(GetLastError());
        return false;
    }
    return written;
}

bool SystemFile::FlushToDisk(SystemError& error) {
    if (FlushFileBuffers(HandleOf(handle_))) return true;
    error.code = static_cast<int>(GetLastError());
    return false;
}

// Windows writes dirty pages back on its own schedule; FlushFileBuffers waits.
void SystemFile::StartWriteBack(std::uint64_t, std::uint64_t) {}

bool SystemFile::Close(SystemError& error) {
    const HANDLE handle = HandleOf(handle_);
    // Cleared before the result is known, so the destructor does not close the handle a second
    // time.
    handle_ = kClosed;
    if (CloseHandle(handle)) return true;
    error.code = static_cast<int>(GetLastError());
    return false;
}

namespace interrupts {

namespace {

// BeginMaking() raises the count and then reads the flag; the handler sets the flag and then reads
// the count. Whichever comes first, either the maker sees the flag and makes nothing, or the
// handler sees the count and waits. Swapping either pair would let a file appear after the
// removal.
std::atomic<bool> gEnded{false};
std::atomic<int> gMaking{0};

// The library's calls may be used here because the console handler runs on an ordinary thread, not
// inside a signal handler.
void RemoveTree(const wchar_t* folder) {
    std::error_code ignored;
    fs::remove_all(fs::path(folder), ignored);
}

// Runs on a thread of its own while the others may still be writing: the
// files were opened with FILE_SHARE_DELETE, so they go once the process ends.
BOOL WINAPI RemoveAndEnd(DWORD) {
    gEnded = true;
    // Gives up after a thousand short sleeps, so that a stuck call cannot hold up the end of the
    // program.
    for (int waited = 0; waited < 1000 && gMaking.load() > 0; ++waited) Sleep(1);
    TemporaryFiles().ForEach([](const wchar_t* path) { DeleteFileW(path); });
    TemporaryFolders().ForEach([](const wchar_t* path) { RemoveTree(path); });
    return FALSE;  // the default handler ends the process
}

}  // namespace

void RemoveTemporariesWhenEnded() {
    SetConsoleCtrlHandler(RemoveAndEnd, TRUE);
}

bool BeginMaking() {
    gMaking.fetch_add(1);
    if (!gEnded.load()) return true;
    // Takes back its own count, or the handler would wait for a file that is not being made.
    gMaking.fetch_sub(1);
    return false;
}

void EndMaking() {
    gMaking.fetch_sub(1);
}

// The console's handler runs on a thread of its own; nothing to hold back.
HeldBack::HeldBack() = default;
HeldBack::~HeldBack() = default;

}  // namespace interrupts

}  // namespace quenfrel::base
