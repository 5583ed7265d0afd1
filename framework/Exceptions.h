// The framework's exceptions. A failure deep inside a command (a write that
// fails, memory that runs out, input the data exchange rejects) throws one of
// these; no code of the program catches them: the framework catches them where
// the message handler is left and reports them with ReportError.
#pragma once

#include <windows.h>

#include "framework/CString.h"

class CException {
public:
    virtual ~CException() = default;
    // Shows the failure's message; returns the message box's result.
    virtual int ReportError(UINT type = MB_OK) const = 0;
};

// A heap that ran out: "Out of memory." in a system-modal box.
class CMemoryException : public CException {
public:
    int ReportError(UINT type = MB_OK) const override;
};

// Input rejected by the data exchange; the user has been told already.
class CUserException : public CException {
public:
    int ReportError(UINT = MB_OK) const override { return 0; }
};

// A file operation that failed: its cause, the system's error code and the file's full path.
class CFileException : public CException {
public:
    enum Cause {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };

    CFileException(int cause = none, LONG osError = -1, CString fileName = CString())
        : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName)) {}

    // The cause that a system error code stands for.
    static int OsErrorToException(LONG osError);

    // The standard text for the cause with the path in place of %1.
    CString GetErrorMessage() const;
    // Shows the text with the stop icon.
    int ReportError(UINT type = MB_OK) const override;

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;
};
