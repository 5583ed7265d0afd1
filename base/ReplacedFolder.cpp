/*
 * Puts a set of files and folders into a folder as one change that can be taken back. Commit()
 * moves the old entries into a second temporary folder, then the staged ones into their places; a
 * failed move runs both steps backwards. Both temporary folders lie inside the target folder,
 * which lets entries change places by renaming.
 */
#include "base/ReplacedFolder.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace quenfrel::base {

namespace fs = std::filesystem;

namespace {

void RemoveTree(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);  // a link goes, never what it points at
}

// Makes a folder of a name no other writer uses, known to the signal handlers
// before it exists.
fs::path MakeTemporaryFolder(const fs::path& folder, fs::path& registered) {
    // `registered` is the caller's own object because its characters stay registered after the
    // return. It is forgotten before the next try changes it.
    SystemError error;
    for (int attempt = 0; attempt < 100; ++attempt) {
        registered = TemporaryNameBeside(folder / ".unpack");
        interrupts::RegisterFolder(registered);
        if (!interrupts::BeginMaking()) {
            interrupts::ForgetFolder(registered);
            throw FileFailure(FileFailure::Step::kInterrupted, folder, {});
        }
        error = {};
        const bool made = MakeFolder(registered, error);
        interrupts::EndMaking();
        if (made) return registered;
        interrupts::ForgetFolder(registered);
        if (!AlreadyExists(error)) break;
    }
    registered.clear();
    throw FileFailure(FileFailure::Step::kCreate, folder, error);
}

}  // namespace

ReplacedFolder::ReplacedFolder(const fs::path& folder) : folder_(folder) {
    MakeTemporaryFolder(folder_, staging_);
}

ReplacedFolder::~ReplacedFolder() {
    if (staging_.empty()) return;
    if (!committed_) RemoveTree(staging_);
    interrupts::ForgetFolder(staging_);
}

void ReplacedFolder::Commit(std::span<const fs::path> replaced) {
    std::vector<fs::path> names;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(staging_, ec))
        names.push_back(entry.path().filename());
    if (ec) throw FileFailure(FileFailure::Step::kPutInPlace, folder_, {ec.value()});
    std::sort(names.begin(), names.end());

    // Signals wait while names change hands, so that one finds the old or the new.
    const interrupts::HeldBack held;
    fs::path aside;
    MakeTemporaryFolder(folder_, aside);
    // Declared after `aside`, so it runs while that path still lives. It only forgets the name, as
    // undo() may have left old entries there.
    struct Forget {
        const fs::path& aside;
        ~Forget() { interrupts::ForgetFolder(aside); }
    } forget{aside};

    std::vector<fs::path> movedAside, placed;
    // Back as it was; what could not go back stays aside rather than be lost.
    const auto undo = [&] {
        SystemError ignored;
        bool back = true;
        // Each move stands before `&& back`, so one failure does not skip the rest. The new
        // entries leave first, to free the names for the old.
        for (const fs::path& name : placed)
            back = PutInPlace(folder_ / name, staging_ / name, ignored) && back;
        for (const fs::path& name : movedAside)
            back = MoveWithoutReplacing(aside / name, folder_ / name, ignored) && back;
        if (back) RemoveTree(aside);
    };
    SystemError error;
    for (const fs::path& name : replaced) {
        if (KindAtName(folder_ / name) == NameKind::kMissing) continue;
        if (!MoveWithoutReplacing(folder_ / name, aside / name, error)) {
            undo();
            throw FileFailure(FileFailure::Step::kPutInPlace, folder_ / name, error);
        }
        movedAside.push_back(name);
    }
    // With `replaced` {a, b} and staged {a, c}, the old a and b are aside by now. If c is taken,
    // the new a returns to staging and the old a and b come back.
    for (const fs::path& name : names) {
        if (!MoveWithoutReplacing(staging_ / name, folder_ / name, error)) {
            undo();
            throw FileFailure(
                AlreadyExists(error) ? FileFailure::Step::kCreate : FileFailure::Step::kPutInPlace,
                folder_ / name, error);
        }
        placed.push_back(name);
    }
    // Past this point nothing is undone: a leftover that cannot be removed does not fail the
    // commit.
    committed_ = true;
    RemoveTree(aside);
    RemoveTree(staging_);
}

}  // namespace quenfrel::base
