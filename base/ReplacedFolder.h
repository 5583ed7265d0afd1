// Files and folders put into a folder together, or not at all: they are
// written into a temporary folder inside it, and once complete they take their
// names, the old ones at those names (or any the caller names) going only then.
// A failure, a full disk say, leaves the folder as it was; a signal that ends
// the program removes the temporary folder.
#pragma once

#include <filesystem>
#include <span>

#include "base/ReplacedFile.h"

namespace quenfrel::base {

class ReplacedFolder {
public:
    // Makes the temporary folder in `folder`, which must be there. Throws
    // FileFailure (kCreate, kInterrupted).
    explicit ReplacedFolder(const std::filesystem::path& folder);
    // Without Commit(), the temporary folder and what it holds are removed.
    ~ReplacedFolder();
    ReplacedFolder(const ReplacedFolder&) = delete;
    ReplacedFolder& operator=(const ReplacedFolder&) = delete;

    // Where the new files and folders are written, under their own names.
    const std::filesystem::path& Staging() const { return staging_; }

    // Gives every name in Staging() its place in the folder. The names in
    // `replaced` (of the folder, not necessarily there) go first, and are
    // removed once the new ones are in; any other name that is taken makes the
    // whole fail (kCreate with AlreadyExists, naming it): nothing is replaced
    // then, and the old names are back. A link at a name is replaced, never
    // followed.
    void Commit(std::span<const std::filesystem::path> replaced);

private:
    std::filesystem::path folder_;
    std::filesystem::path staging_;
    bool committed_ = false;
};

}  // namespace quenfrel::base
