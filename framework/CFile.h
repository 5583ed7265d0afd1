// CFile: a file opened for the program's output. Open reports failure by its
// result; Write writes every byte or throws a CFileException with the cause and
// the full path (a write that writes fewer bytes counts as a full disk). The
// destructor closes a file still open and keeps what was written.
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
    void Close();

    CString GetFilePath() const { return m_strFileName; }
    HANDLE m_hFile = INVALID_HANDLE_VALUE;

private:
    CString m_strFileName;  // the full path
};
