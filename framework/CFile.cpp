/*
 * Wraps one Win32 file handle, where INVALID_HANDLE_VALUE in m_hFile stands for closed. Open
 * stores the full path before it tries the handle, so every later failure can name the file. Write
 * and Flush use that handle, and Close or Abort puts the object back in the closed state, where
 * the destructor has nothing left to do.
 */
#include "framework/CFile.h"

namespace {

// Must directly follow the failed system call, because another call in between could replace the
// thread's last error.
[[noreturn]] void ThrowLastError(const CString& path) {
    const LONG osError = static_cast<LONG>(::GetLastError());
    throw CFileException(CFileException::OsErrorToException(osError), osError, path);
}

}  // namespace

CFile::~CFile() {
    if (m_hFile != INVALID_HANDLE_VALUE) ::CloseHandle(m_hFile);
}

BOOL CFile::Open(const char* fileName, UINT openFlags, CFileException* error) {
    char fullPath[MAX_PATH] = {};
    if (::GetFullPathNameA(fileName, MAX_PATH, fullPath, nullptr) == 0) {
        if (error) *error = CFileException(CFileException::badPath, -1, fileName);
        return FALSE;
    }
    m_strFileName = fullPath;

    DWORD access = 0;
    // The access mode is a number in the low two bits, not a set of flags: modeRead is 0 and can't
    // be tested with a bit. 0x1021, for example, gives 1 here (write), 0x20 below (others may
    // read) and modeCreate.
    switch (openFlags & 3) {
        case modeRead:
            access = GENERIC_READ;
            break;
        case modeWrite:
            access = GENERIC_WRITE;
            break;
        default:
            access = GENERIC_READ | GENERIC_WRITE;
            break;
    }
    DWORD share = 0;  // compatibility and exclusive: nobody else may open it
    // The share mode is compared as a whole, since shareDenyRead (0x30) contains the bits of both
    // 0x10 and 0x20.
    switch (openFlags & 0x70) {
        case shareDenyWrite:
            share = FILE_SHARE_READ;
            break;
        case shareDenyRead:
            share = FILE_SHARE_WRITE;
            break;
        case shareDenyNone:
            share = FILE_SHARE_READ | FILE_SHARE_WRITE;
            break;
        default:
            break;
    }
    DWORD creation = OPEN_EXISTING;
    // modeNoTruncate counts only together with modeCreate; without modeCreate the file must
    // already exist.
    if (openFlags & modeCreate)
        creation = (openFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
    SECURITY_ATTRIBUTES security{sizeof security, nullptr,
                                 (openFlags & modeNoInherit) ? FALSE : TRUE};

    m_hFile =
        ::CreateFileA(fullPath, access, share, &security, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE) {
        const LONG osError = static_cast<LONG>(::GetLastError());
        if (error)
            *error = CFileException(CFileException::OsErrorToException(osError), osError, fullPath);
        return FALSE;
    }
    return TRUE;
}

void CFile::Write(const void* buffer, UINT count) {
    if (count == 0) return;
    DWORD written = 0;
    if (!::WriteFile(m_hFile, buffer, count, &written, nullptr)) ThrowLastError(m_strFileName);
    // A short write is no system error, so there is no code to pass on and -1 takes its place.
    if (written != count) throw CFileException(CFileException::diskFull, -1, m_strFileName);
}

void CFile::Flush() {
    if (m_hFile != INVALID_HANDLE_VALUE && !::FlushFileBuffers(m_hFile))
        ThrowLastError(m_strFileName);
}

void CFile::Close() {
    if (m_hFile == INVALID_HANDLE_VALUE) return;
    HANDLE file = m_hFile;
    // Cleared before the handle is closed, so that after a throw the destructor doesn't close the
    // same handle again.
    m_hFile = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(file)) ThrowLastError(m_strFileName);
}

void CFile::Abort() {
    if (m_hFile != INVALID_HANDLE_VALUE) ::CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
}
