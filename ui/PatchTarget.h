// Where Create Patch writes. A file is written under a temporary name in its
// folder and takes the target's place only once it is complete, flushed and
// closed (base/ReplacedFile.h, the way every file of the program is written),
// so a failed write leaves an existing patch as it was. A device (NUL, a
// character device) has no place to take and is written directly.
#pragma once

#include <optional>

#include "base/ByteSink.h"
#include "base/ReplacedFile.h"
#include "framework/CFile.h"
#include "framework/CString.h"

class PatchTarget : public quenfrel::base::ByteSink {
public:
    explicit PatchTarget(const char* path) : path_(path) {}
    // Not committed: the file is closed and the temporary file removed.
    ~PatchTarget() override;
    PatchTarget(const PatchTarget&) = delete;
    PatchTarget& operator=(const PatchTarget&) = delete;

    // Opens the file to write into; false when the target can't be written
    // (held open by another program, read-only, a folder without write access).
    bool Open();
    // Write failures throw CFileException naming the target.
    void Write(const void* buffer, std::size_t count) override;
    // The target's full path, once opened.
    const CString& Path() const { return path_; }
    // Closes the file and puts it in the target's place; failures throw
    // CFileException naming the target.
    void Commit();

private:
    CString path_;  // the target's full path once opened
    std::optional<quenfrel::base::ReplacedFile> replaced_;
    CFile device_;  // when the target is written directly
    bool committed_ = false;
};

// A failure of the files' rule as the file object reports one: its cause, and
// the name of the file or folder.
[[noreturn]] void ThrowFileException(const quenfrel::base::FileFailure& failure, const char* path);
