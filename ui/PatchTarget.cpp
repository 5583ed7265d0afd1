/*
 * Sends a patch either straight to a device or to a disk file through replaced_. Open resolves the
 * path, probes what stands there and picks the route; whether replaced_ is set then steers Write
 * and Commit. Both need an Open that returned true, and both turn a FileFailure from replaced_
 * into a CFileException.
 */
#include "ui/PatchTarget.h"

#include <algorithm>
#include <climits>
#include <string>

#include "framework/WideText.h"

namespace {

constexpr UINT kOpenMode = CFile::modeCreate | CFile::modeWrite | CFile::typeBinary;

enum class Existing { None, File, Device, Unwritable };

// What stands at `path` now, learnt by opening it for writing as the patch
// would be opened, without creating or truncating anything.
Existing Probe(const char* path) {
    HANDLE handle = ::CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    // Only a missing file counts as None; a missing folder gives ERROR_PATH_NOT_FOUND and so ends
    // as Unwritable, like a read-only file.
    if (handle == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND ? Existing::None : Existing::Unwritable;
    const DWORD type = ::GetFileType(handle);
    ::CloseHandle(handle);
    return type == FILE_TYPE_DISK ? Existing::File : Existing::Device;
}

}  // namespace

PatchTarget::~PatchTarget() {
    device_.Abort();
}

bool PatchTarget::Open() {
    char full[MAX_PATH] = {};
    char* name = nullptr;
    const DWORD length = ::GetFullPathNameA(path_, MAX_PATH, full, &name);
    // A path that doesn't fit returns the size it needs, terminator included, so MAX_PATH or more
    // means that full holds no usable path.
    if (length == 0 || length >= MAX_PATH) return false;
    path_ = full;

    switch (Probe(full)) {
        case Existing::Unwritable:
            return false;
        case Existing::Device:
            return device_.Open(full, kOpenMode) != FALSE;
        case Existing::None:
        case Existing::File:
            break;
    }
    if (!name) return false;  // a folder's name
    try {
        replaced_.emplace(std::filesystem::path(WideFromAnsi(full)));
    } catch (const quenfrel::base::FileFailure&) {
        return false;
    }
    return true;
}

void PatchTarget::Write(const void* buffer, std::size_t count) {
    if (!replaced_) {
        const auto* bytes = static_cast<const char*>(buffer);
        while (count > 0) {
            // The device takes a UINT count, so larger buffers are split: 3000000000 bytes go out
            // as 2147483647 and then 852516353.
            const auto chunk = static_cast<UINT>(std::min<std::size_t>(count, UINT_MAX / 2));
            device_.Write(bytes, chunk);
            bytes += chunk;
            count -= chunk;
        }
        return;
    }
    try {
        replaced_->Write(buffer, count);
    } catch (const quenfrel::base::FileFailure& failure) {
        ThrowFileException(failure, path_);
    }
}

void PatchTarget::Commit() {
    if (!replaced_) {
        device_.Close();
        committed_ = true;
        return;
    }
    try {
        replaced_->Commit(true);
    } catch (const quenfrel::base::FileFailure& failure) {
        ThrowFileException(failure, path_);
    }
    // Reached only when the commit didn't throw, so a failed one leaves committed_ unchanged.
    committed_ = true;
}

void ThrowFileException(const quenfrel::base::FileFailure& failure, const char* path) {
    const auto osError = static_cast<LONG>(failure.error().code);
    throw CFileException(CFileException::OsErrorToException(osError), osError, path);
}
