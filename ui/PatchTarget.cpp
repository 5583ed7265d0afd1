#include "ui/PatchTarget.h"

#include <string>

#include "framework/WideText.h"

namespace {

constexpr UINT kOpenMode = CFile::modeCreate | CFile::modeWrite | CFile::typeBinary;

[[noreturn]] void ThrowLastError(const CString& path) {
    const LONG osError = static_cast<LONG>(::GetLastError());
    throw CFileException(CFileException::OsErrorToException(osError), osError, path);
}

enum class Existing { None, File, Device, Unwritable };

// What stands at `path` now, learnt by opening it for writing as the patch
// would be opened, without creating or truncating anything.
Existing Probe(const char* path) {
    HANDLE handle = ::CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND ? Existing::None : Existing::Unwritable;
    const DWORD type = ::GetFileType(handle);
    ::CloseHandle(handle);
    return type == FILE_TYPE_DISK ? Existing::File : Existing::Device;
}

}  // namespace

PatchTarget::~PatchTarget() {
    file_.Abort();
    if (!temporary_.IsEmpty() && !committed_) ::DeleteFileA(temporary_);
}

bool PatchTarget::Open() {
    char full[MAX_PATH] = {};
    char* name = nullptr;
    const DWORD length = ::GetFullPathNameA(path_, MAX_PATH, full, &name);
    if (length == 0 || length >= MAX_PATH) return false;
    path_ = full;

    switch (Probe(full)) {
        case Existing::Unwritable:
            return false;
        case Existing::Device:
            return file_.Open(full, kOpenMode) != FALSE;
        case Existing::None:
        case Existing::File:
            break;
    }
    if (!name) return false;  // a folder's name
    const std::string folder(full, name);
    char temporary[MAX_PATH] = {};
    // Creates the file, under a name no other file in the folder has.
    if (::GetTempFileNameA(folder.c_str(), "uop", 0, temporary) == 0) return false;
    temporary_ = temporary;
    if (!file_.Open(temporary, kOpenMode)) return false;
    file_.SetFilePath(full);
    return true;
}

void PatchTarget::Commit() {
    if (temporary_.IsEmpty()) {
        file_.Close();
        committed_ = true;
        return;
    }
    file_.Flush();
    file_.Close();
    if (!::MoveFileExW(WideFromAnsi(temporary_.str()).c_str(), WideFromAnsi(path_.str()).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        ThrowLastError(path_);
    committed_ = true;
}
