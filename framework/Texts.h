// The framework's own texts. %1 stands for a file's full path.
#pragma once

// Being inline, each text is one array shared by the sources that include it.
inline constexpr char kTextFailedToLaunchHelp[] = "Failed to launch help.";
inline constexpr char kTextEnterInteger[] = "Please enter an integer.";
// CMemoryException shows this unchanged, so a %1 here would stay as it stands.
inline constexpr char kTextOutOfMemory[] = "Out of memory.";
inline constexpr char kTextTooManyFiles[] =
    "Too many files were chosen at once for their names to fit: choose fewer.";

// CFileException::GetErrorMessage picks among the kTextFile texts and fills in only the first %1:
// a second one in a text would reach the user as written. This one also serves causes that have no
// text of their own.
inline constexpr char kTextFileGeneric[] = "An unknown error occurred while accessing %1.";
inline constexpr char kTextFileNotFound[] = "%1 was not found.";
inline constexpr char kTextFileBadPath[] = "%1 contains an invalid path.";
inline constexpr char kTextFileTooManyOpen[] =
    "%1 could not be opened because there are too many open files.";
inline constexpr char kTextFileAccessDenied[] = "Access to %1 was denied.";
inline constexpr char kTextFileInvalid[] = "An invalid file handle was associated with %1.";
inline constexpr char kTextFileRemoveCurrentDir[] =
    "%1 could not be removed because it is the current directory.";
inline constexpr char kTextFileDirectoryFull[] =
    "%1 could not be created because the directory is full.";
inline constexpr char kTextFileBadSeek[] = "Seek failed on %1";
// Stands for seven system codes, from a drive that isn't ready to a failed checksum.
inline constexpr char kTextFileHardIo[] = "A hardware I/O error was reported while accessing %1.";
inline constexpr char kTextFileSharingViolation[] =
    "A sharing violation occurred while accessing %1.";
inline constexpr char kTextFileLockViolation[] = "A locking violation occurred while accessing %1.";
// Covers both ERROR_DISK_FULL and ERROR_HANDLE_DISK_FULL.
inline constexpr char kTextFileDiskFull[] = "Disk full while accessing %1.";
inline constexpr char kTextFileEndOfFile[] = "An attempt was made to access %1 past its end.";
