// CFile: a file opened for the program's output. Open reports failure by its
// result; Write, Flush and Close succeed or throw a CFileException with the
// cause and the file's path (a write that writes fewer bytes counts as a full
// disk). Abort and the destructor close a file still open, keep what was
// written and raise nothing.
#pragma once

#include <windows.h>

#include "framework/CString.h"
#include "framework/Exceptions.h"

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };

    CFile() = default;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    ~CFile();

    // Opens `fileName` in `openFlags`; on failure fills `error` when given.
    BOOL Open(const char* fileName, UINT openFlags, CFileException* error = nullptr);
    void Write(const void* buffer, UINT count);
    // Has the system write what it holds of the file to the disk.
    void Flush();
    void Close();
    void Abort();

    CString GetFilePath() const { return m_strFileName; }
    // The path that failures name from now on.
    void SetFilePath(const char* path) { m_strFileName = path; }
    HANDLE m_hFile = INVALID_HANDLE_VALUE;

private:
    CString m_strFileName;  // the full path
};
