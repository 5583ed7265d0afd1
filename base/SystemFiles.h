// The system's calls beneath the one way files and folders are written
// (ReplacedFile.h), one implementation per system: SystemFiles_posix.cpp and
// SystemFiles_windows.cpp. None of them follows a link at the name it is given
// unless it says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace quenfrel::base {

// An error code of the system: errno, or a Windows error code.
struct SystemError {
    int code = 0;
};
std::string Describe(SystemError error);  // the system's own words, in UTF-8
bool AlreadyExists(SystemError error);
bool IsDiskFull(SystemError error);
bool IsAccessDenied(SystemError error);
bool IsHardIo(SystemError error);
bool IsSharingViolation(SystemError error);

// What stands at a name, the name itself looked at (a link is not followed).
enum class NameKind { kMissing, kFile, kFolder, kLink, kOther };
NameKind KindAtName(const std::filesystem::path& path);

// Makes the folder; fails (AlreadyExists) when anything stands at the name,
// a link included, which is never followed.
bool MakeFolder(const std::filesystem::path& path, SystemError& error);

// Renames `from` to `to` only when nothing stands at `to` (fails with
// AlreadyExists otherwise), in one step where the system has one.
bool MoveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                          SystemError& error);

// Puts `from` in the place of `to`, replacing it in one step, through to the disk.
// A link at `to` is replaced, not followed.
bool PutInPlace(const std::filesystem::path& from, const std::filesystem::path& to,
                SystemError& error);

// Gives the new file the permissions of the one it replaces, where files have
// them (Windows files have none beyond the read-only attribute, which the
// replacement must not carry: it could then not be removed on failure).
void KeepPermissions(const std::filesystem::path& replaced, const std::filesystem::path& file);

// An open file written from start to end. Closed on destruction without a word;
// Close() tells whether the last bytes reached the file.
class SystemFile {
public:
    SystemFile() = default;
    ~SystemFile();
    SystemFile(SystemFile&& other) noexcept;
    SystemFile& operator=(SystemFile&& other) noexcept;

    // Makes a file that must not exist yet; a link or anything else at the name
    // makes it fail. On Windows it may be deleted while open, so that an
    // interrupt can remove it.
    static SystemFile CreateNew(const std::filesystem::path& path, SystemError& error);
    // Opens an existing file or device for writing, without truncating it.
    static SystemFile OpenExisting(const std::filesystem::path& path, SystemError& error);
    // Writes to the program's own open stream: 1 is standard output, 2 standard
    // error; on POSIX systems any open file descriptor. Closing it leaves the
    // stream open.
    static SystemFile OpenStream(int stream, SystemError& error);

    bool IsOpen() const { return handle_ != kClosed; }
    bool WriteAll(const void* buffer, std::size_t count, SystemError& error);
    // Writes over the file from `offset`, which must lie within what was written;
    // the next WriteAll still lands at the end.
    bool WriteAllAt(std::uint64_t offset, const void* buffer, std::size_t count,
                    SystemError& error);
    bool FlushToDisk(SystemError& error);
    // Asks the system to start writing the given bytes to the disk now, without
    // waiting for them, so that a flush later has little left to do. Only a
    // hint: where the system has no such call it does nothing.
    void StartWriteBack(std::uint64_t offset, std::uint64_t count);
    bool Close(SystemError& error);

private:
    static constexpr std::intptr_t kClosed = -1;
    explicit SystemFile(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = kClosed;  // a file descriptor, or a Windows HANDLE
};

// The temporary files and folders of the program, removed when a signal ends
// it (Ctrl+C, a request to terminate, a closed pipe, the console closing).
// A name is registered before it is made, and each path must stay alive until
// it is forgotten; at most 64 files and 4 folders at once.
namespace interrupts {

// Installs the handlers; once, by the program's main(). A closed pipe ends the
// program with status 2, the others by their signal.
void RemoveTemporariesWhenEnded();
void RegisterFile(const std::filesystem::path& path);
void ForgetFile(const std::filesystem::path& path);
void RegisterFolder(const std::filesystem::path& path);
void ForgetFolder(const std::filesystem::path& path);

// Brackets the making of a registered file: false once a signal has come, and
// the file is then not to be made. A signal that comes meanwhile waits for
// EndMaking() before it removes the registered names.
bool BeginMaking();
void EndMaking();

// Holds back the signals while the folders of a finished unpack are put in
// place, so that a signal finds either the old ones or the new.
class HeldBack {
public:
    HeldBack();
    ~HeldBack();
    HeldBack(const HeldBack&) = delete;
    HeldBack& operator=(const HeldBack&) = delete;
};

}  // namespace interrupts

}  // namespace quenfrel::base
