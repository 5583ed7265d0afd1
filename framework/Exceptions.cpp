/*
 * Turns failures into message boxes. For a file failure, a system error code is first narrowed to
 * a cause, the cause picks a text, and the file's path takes the placeholder's place before the
 * box shows. The stored system code plays no part in choosing the text.
 */
#include "framework/Exceptions.h"

#include <string>

#include "framework/MessageBox.h"
#include "framework/Texts.h"

// The text is a constant handed on as it is, so this function builds no string while memory is
// short.
int CMemoryException::ReportError(UINT type) const {
    return AfxMessageBox(kTextOutOfMemory, type | MB_SYSTEMMODAL | MB_ICONEXCLAMATION);
}

// Several codes can share one cause: ERROR_CRC and ERROR_NOT_READY both give hardIO. A code not
// listed gives genericException.
int CFileException::OsErrorToException(LONG osError) {
    switch (osError) {
        case NO_ERROR:
            return none;
        case ERROR_FILE_NOT_FOUND:
            return fileNotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE:
            return badPath;
        case ERROR_TOO_MANY_OPEN_FILES:
            return tooManyOpenFiles;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_NETWORK_ACCESS_DENIED:
            return accessDenied;
        case ERROR_INVALID_HANDLE:
            return invalidFile;
        case ERROR_CURRENT_DIRECTORY:
            return removeCurrentDir;
        case ERROR_CANNOT_MAKE:
            return directoryFull;
        case ERROR_SEEK:
        case ERROR_NEGATIVE_SEEK:
            return badSeek;
        case ERROR_NOT_READY:
        case ERROR_CRC:
        case ERROR_SECTOR_NOT_FOUND:
        case ERROR_WRITE_FAULT:
        case ERROR_READ_FAULT:
        case ERROR_GEN_FAILURE:
        case ERROR_IO_DEVICE:
            return hardIO;
        case ERROR_SHARING_VIOLATION:
            return sharingViolation;
        case ERROR_LOCK_VIOLATION:
            return lockViolation;
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_DISK_FULL:
            return diskFull;
        case ERROR_HANDLE_EOF:
            return endOfFile;
        default:
            return genericException;
    }
}

CString CFileException::GetErrorMessage() const {
    // Stays in place for none, genericException and any number outside the enum, since m_cause is
    // a plain int.
    const char* text = kTextFileGeneric;
    switch (m_cause) {
        case fileNotFound:
            text = kTextFileNotFound;
            break;
        case badPath:
            text = kTextFileBadPath;
            break;
        case tooManyOpenFiles:
            text = kTextFileTooManyOpen;
            break;
        case accessDenied:
            text = kTextFileAccessDenied;
            break;
        case invalidFile:
            text = kTextFileInvalid;
            break;
        case removeCurrentDir:
            text = kTextFileRemoveCurrentDir;
            break;
        case directoryFull:
            text = kTextFileDirectoryFull;
            break;
        case badSeek:
            text = kTextFileBadSeek;
            break;
        case hardIO:
            text = kTextFileHardIo;
            break;
        case sharingViolation:
            text = kTextFileSharingViolation;
            break;
        case lockViolation:
            text = kTextFileLockViolation;
            break;
        case diskFull:
            text = kTextFileDiskFull;
            break;
        case endOfFile:
            text = kTextFileEndOfFile;
            break;
        default:
            break;
    }
    std::string message = text;
    // Only the first %1 is replaced, 2 being its length, and a %1 inside the path isn't expanded
    // again. With the path C:\a.bmp, "%1 was not found." becomes "C:\a.bmp was not found."
    const std::size_t at = message.find("%1");
    if (at != std::string::npos) message.replace(at, 2, m_strFileName.str());
    return CString(message);
}

int CFileException::ReportError(UINT type) const {
    // The temporary message lives until the call returns, so its text outlasts the box.
    return AfxMessageBox(GetErrorMessage(), type | MB_ICONSTOP);
}
