/*
 * Gives a file its new content through a temporary file beside the target, renamed over it at the
 * end, so that until the rename the target keeps what it had. The ReplacedFile constructor
 * registers and makes the temporary file, the writes go into it, and Commit() flushes if asked,
 * closes and renames. The destructor removes what was not committed, so a throw on the way needs
 * no cleanup by the caller. Failures leave as FileFailure, with a text built by ProblemOf().
 */
#include "base/ReplacedFile.h"

#include <random>
#include <system_error>

#include "base/Utf8Path.h"

namespace quenfrel::base {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kWriteBackStep = 4 << 20;

// The system's words are added only for a non-zero code: "cannot be made" alone, or followed by a
// colon and the cause. A failed write passes them on bare, as its step already tells what failed.
Problem ProblemOf(FileFailure::Step step, const fs::path& path, SystemError error) {
    const std::string system = error.code != 0 ? Describe(error) : std::string();
    const auto because = [&](std::string text) {
        return system.empty() ? text : text + ": " + system;
    };
    std::string reason;
    switch (step) {
        case FileFailure::Step::kWrite:
            return Problem(Problem::Step::kWrite, Utf8FromPath(path), system);
        case FileFailure::Step::kCreate:
            reason = because("cannot be made");
            break;
        case FileFailure::Step::kPutInPlace:
            reason = because("cannot be put in its place");
            break;
        case FileFailure::Step::kIsFolder:
            reason = "is a folder";
            break;
        case FileFailure::Step::kIsLink:
            reason = "is a link, which is not followed";
            break;
        case FileFailure::Step::kInterrupted:
            reason = "not made: the program was interrupted";
            break;
    }
    return Problem(Problem::Step::kOpen, Utf8FromPath(path), reason);
}

}  // namespace

// The base is built before the members, so `path` is still whole for ProblemOf() when it is moved
// into `path_`.
FileFailure::FileFailure(Step step, fs::path path, SystemError error)
    : ProblemError(ProblemOf(step, path, error)),
      step_(step),
      path_(std::move(path)),
      error_(error) {}

fs::path TemporaryNameBeside(const fs::path& target) {
    thread_local std::mt19937_64 random = [] {
        std::random_device seed;
        return std::mt19937_64((std::uint64_t{seed()} << 32) ^ seed());
    }();
    static constexpr char kHex[] = "0123456789abcdef";
    std::string suffix = ".quenfrel-";
    std::uint64_t bits = random();
    // Takes the low 32 bits, lowest digit first: 0x1a2b3c4d gives "d4c3b2a1".
    for (int i = 0; i < 8; ++i, bits >>= 4) suffix += kHex[bits & 0xF];
    suffix += ".tmp";
    // A name near the systems' limit of 255 would pass it with the suffix: the
    // temporary file then takes only the start of the name, cut between characters.
    constexpr std::size_t kLongestName = 255;
    std::string name = Utf8FromPath(target.filename());
    if (name.size() + suffix.size() > kLongestName) {
        // The suffix has 10 + 8 + 4 = 22 bytes, so a longer name is cut to 233. If the cut leaves
        // E2 82 of E2 82 AC, the loop drops 82 and the line after it E2; a whole multibyte
        // character at the end goes too.
        name.resize(kLongestName - suffix.size());
        while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80)
            name.pop_back();  // continuation bytes
        if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0) name.pop_back();
    }
    return target.parent_path() / PathFromUtf8(name + suffix);
}

ReplacedFile::ReplacedFile(const fs::path& target) : target_(target) {
    if (KindAtName(target_) == NameKind::kFolder)
        throw FileFailure(FileFailure::Step::kIsFolder, target_, {});
    SystemError error;
    // Only a taken name earns another try, with a new random suffix; any other error ends the
    // loop. A false BeginMaking() has already taken back its count, so EndMaking() must not follow
    // it.
    for (int attempt = 0; attempt < 100 && !file_.IsOpen(); ++attempt) {
        error = {};
        temporary_ = TemporaryNameBeside(target_);
        // Known to the handlers before it exists; not made once a signal has come.
        interrupts::RegisterFile(temporary_);
        if (!interrupts::BeginMaking()) {
            interrupts::ForgetFile(temporary_);
            temporary_.clear();
            throw FileFailure(FileFailure::Step::kInterrupted, target_, {});
        }
        file_ = SystemFile::CreateNew(temporary_, error);
        interrupts::EndMaking();
        if (!file_.IsOpen()) interrupts::ForgetFile(temporary_);
        if (!file_.IsOpen() && !AlreadyExists(error)) break;
    }
    if (!file_.IsOpen()) {
        temporary_.clear();
        // The error names the folder, where the new file was refused; a bare "a.txt" has no parent
        // and means ".".
        fs::path folder = target_.parent_path();
        if (folder.empty()) folder = ".";
        throw FileFailure(FileFailure::Step::kCreate, folder, error);
    }
}

ReplacedFile::~ReplacedFile() {
    file_ = SystemFile();
    if (temporary_.empty()) return;
    if (!committed_) {
        std::error_code ignored;
        fs::remove(temporary_, ignored);
    }
    // Forgotten only after the removal, so that a signal in between still finds the name.
    interrupts::ForgetFile(temporary_);
}

void ReplacedFile::Write(const void* buffer, std::size_t count) {
    SystemError error;
    if (!file_.WriteAll(buffer, count, error))
        throw FileFailure(FileFailure::Step::kWrite, target_, error);
    written_ += count;
    // The flush before the rename then finds most of the file on the disk already.
    if (written_ - writingBack_ >= kWriteBackStep) {
        // With writes of 3 MiB, nothing is asked at 3; at 6 the range from 0 to 6 is, and the next
        // step counts from 6.
        file_.StartWriteBack(writingBack_, written_ - writingBack_);
        writingBack_ = written_;
    }
}

void ReplacedFile::WriteAt(std::uint64_t offset, const void* buffer, std::size_t count) {
    SystemError error;
    if (!file_.WriteAllAt(offset, buffer, count, error))
        throw FileFailure(FileFailure::Step::kWrite, target_, error);
}

void ReplacedFile::Commit(bool durable) {
    SystemError error;
    if (durable && !file_.FlushToDisk(error))
        throw FileFailure(FileFailure::Step::kWrite, target_, error);
    // A close can still report a failed write, so it comes while the target is untouched.
    // `committed_` is set last: a throw from any step leaves the temporary file to the destructor.
    if (!file_.Close(error)) throw FileFailure(FileFailure::Step::kWrite, target_, error);
    if (!PutInPlace(temporary_, target_, error))
        throw FileFailure(FileFailure::Step::kPutInPlace, target_, error);
    committed_ = true;
}

void WriteWholeFile(const fs::path& target, std::span<const std::uint8_t> bytes, bool durable) {
    ReplacedFile file(target);
    file.Write(bytes.data(), bytes.size());
    file.Commit(durable);
}

void MakeOwnFolder(const fs::path& path, bool replaceLink) {
    switch (KindAtName(path)) {
        case NameKind::kFolder:
            return;
        case NameKind::kLink:
            if (!replaceLink) throw FileFailure(FileFailure::Step::kIsLink, path, {});
            {
                // The link goes, never what it points at.
                std::error_code ec;
                fs::remove(path, ec);
                if (ec) throw FileFailure(FileFailure::Step::kCreate, path, {ec.value()});
            }
            break;
        case NameKind::kMissing:
        case NameKind::kFile:
        case NameKind::kOther:
            break;
    }
    // A file or anything else at the name is left for MakeFolder() to refuse. Only the last folder
    // of the path is made; its parent must be there.
    SystemError error;
    if (MakeFolder(path, error)) return;
    // Made meanwhile by another writer: a folder is as good.
    if (AlreadyExists(error) && KindAtName(path) == NameKind::kFolder) return;
    throw FileFailure(FileFailure::Step::kCreate, path, error);
}

}  // namespace quenfrel::base
