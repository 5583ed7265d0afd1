// What the file tests need to know of the system they run on, where Windows (and
// Wine, which runs the Windows build here) differ from POSIX systems.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace quenfrel::test {

inline bool UnderWine() {
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// A device that opens for writing and fails every write with "disk full": /dev/full,
// which Wine shows as Z:\dev\full. Windows has none.
inline std::optional<std::string> FullDevice() {
#ifdef _WIN32
    if (UnderWine()) return std::string("Z:\\dev\\full");
    return std::nullopt;
#else
    return std::string("/dev/full");
#endif
}

// The device that takes every byte and keeps none.
inline std::string NullDevice() {
#ifdef _WIN32
    return "NUL";
#else
    return "/dev/null";
#endif
}

// Makes `link` a symbolic link to the file `target`; false when the system
// makes none (Windows without the privilege or developer mode; Wine 8's
// CreateSymbolicLinkW, which reports success and makes nothing).
inline bool MakeSymbolicLink(const std::filesystem::path& target,
                             const std::filesystem::path& link) {
#ifdef _WIN32
    CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    return GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    std::error_code ec;
    std::filesystem::create_symlink(target, link, ec);
    return !ec;
#endif
}

inline bool IsCharacterDevice(const std::filesystem::path& path) {
#ifdef _WIN32
    // This library's std::filesystem finds no devices on Windows.
    const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool device = GetFileType(handle) == FILE_TYPE_CHAR;
    CloseHandle(handle);
    return device;
#else
    return std::filesystem::is_character_file(path);
#endif
}

inline bool IsSymbolicLink(const std::filesystem::path& path) {
#ifdef _WIN32
    // This library's std::filesystem sees no links on Windows.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
#else
    return std::filesystem::is_symlink(path);
#endif
}

}  // namespace quenfrel::test
