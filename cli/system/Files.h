// The files the command line reads and writes beyond the standard library,
// with one implementation per system (Files_posix.cpp, Files_windows.cpp):
// files opened by UTF-8 names, inputs that never make it wait, and what
// OutputFileSink needs to know of its target. The console is in Console.h;
// the signals that end the program, in base/SystemFiles.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/SystemFiles.h"

namespace quenfrel::cli::platform {

// std::fopen for a path of any name; errno tells why it failed.
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

// Reads up to `count` bytes of a file opened unbuffered, returning as soon as
// some have come (a pipe is not waited on until `count` are there); 0 at the
// end. Returns -1 with errno set when reading fails.
long long ReadSome(std::FILE* file, void* into, std::size_t count);

// Whether ReadAt works here: on Windows files are read in order only.
bool ReadsAtOffsets();
// Reads up to `count` bytes of a file from `offset` on, leaving its place as it
// was, from several threads at once; 0 at the end, -1 with errno set when
// reading fails.
long long ReadAt(std::FILE* file, std::uint64_t offset, void* into, std::size_t count);

// An error code of the system, and its own words for it.
using base::Describe;
using base::SystemError;

// What a name given as an input (a frame, a manifest) turned out to be.
enum class InputKind { kRegularFile, kMissing, kNoAccess, kFolder, kPipe, kDevice, kOther };
struct InputFile {
    InputKind kind = InputKind::kMissing;
    std::FILE* file = nullptr;  // open for reading, for a regular file the system let us open
    std::uint64_t size = 0;
    SystemError error;  // why a regular file could not be opened; or why it could not be looked at
};
// Opens a regular file for reading. Never waits: a named pipe or a device is
// told by its kind and not read, even if it takes the name's place while it is
// being opened. The caller closes `file`.
InputFile OpenInput(const std::filesystem::path& path);

// A file's identity on its system: two names of one file give the same.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool known = false;
    bool operator==(const FileIdentity&) const = default;
};

// A frame file, looked at once it is open.
struct FrameInput {
    InputFile input;  // `file` is null when the file was read whole
    FileIdentity identity;
    bool whole = false;     // read into the bytes given, and closed
    SystemError readError;  // reading it whole failed after this many bytes:
    std::uint64_t readBefore = 0;
};
// Opens a regular file as OpenInput does, in as few calls to the system as
// can be: the open file is looked at once (kind, size, identity); a file of at
// most `wholeUpTo` bytes is then read whole into `bytes` and closed at once,
// a larger one left open in `input.file`.
FrameInput OpenFrameInput(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                          std::uint64_t wholeUpTo);

// What stands at `path`, from one look at it without opening it (a missing
// name, a folder, a pipe, a device, a file and its identity).
struct InputLook {
    InputKind kind = InputKind::kMissing;
    SystemError error;
    FileIdentity identity;
};
InputLook LookAtInput(const std::filesystem::path& path);

enum class TargetKind { Missing, RegularFile, Folder, Device };
// A device or a pipe (/dev/full, NUL, CON) is written straight through.
TargetKind KindOf(const std::filesystem::path& path);

// The file that writing to `path` changes: the one a symbolic link points at,
// also when that file does not exist yet (the link's target is then created).
std::filesystem::path FileBehindLinks(const std::filesystem::path& path);

// The stream of this program that a name of the system stands for (/dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N), or -1. Windows has none.
int StreamBehindName(std::string_view name);

// Whether an existing file may not be written: no write permission at all
// (POSIX), or the read-only attribute (Windows). Such a target is not replaced.
bool IsReadOnly(const std::filesystem::path& path);

// A file of the system's temporary folder that no other program sees, removed
// when closed: the patch waits there until it can go to a stream whole.
std::FILE* OpenScratchFile(SystemError& error);

// The running program's own file, to find what is installed beside it; empty
// when the system doesn't tell.
std::filesystem::path ExecutablePath();

// Has the system open the file as a double click would (xdg-open; on Windows
// the shell's "open"). False, with `error` set, when it could not be asked.
bool OpenWithSystem(const std::filesystem::path& file, SystemError& error);

}  // namespace quenfrel::cli::platform
