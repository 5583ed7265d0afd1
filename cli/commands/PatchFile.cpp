/*
 * Opens a patch as a stream of bytes and holds the steps that commands share around reading it,
 * once or twice. A known size decides the way: such a file can be rewound, while other input is
 * copied to a temporary file during its first reading. Functions that return an optional status
 * have already told the user why when it is set; an empty one means go on. For two readings the
 * order is Check, Again, then ReadAgain with the source that Again gave.
 */
#include "cli/commands/PatchFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/Utf8Path.h"
#include "cli/Command.h"
#include "cli/system/Files.h"

namespace quenfrel::cli {

std::unique_ptr<PatchInput> PatchInput::Open(const std::string& path, std::string& error) {
    const std::filesystem::path name = base::PathFromUtf8(path);
    std::error_code ec;
    const auto status = std::filesystem::status(name, ec);
    if (!std::filesystem::exists(status)) {
        error = "no such file";
        return nullptr;
    }
    // Refused before opening, because on some systems a folder opens for reading and fails only at
    // the first read.
    if (std::filesystem::is_directory(status)) {
        error = "is a folder, not a .uop file";
        return nullptr;
    }
    std::FILE* file = platform::OpenFile(name, "rb");
    if (!file) {
        error = std::string("cannot be read: ") + std::strerror(errno);
        return nullptr;
    }
    // The reader asks for large pieces; they go straight into its buffer.
    std::setvbuf(file, nullptr, _IONBF, 0);
    // The constructor is private, so std::make_unique can't reach it. From here the object owns
    // `file`, and its destructor closes it.
    std::unique_ptr<PatchInput> input(new PatchInput(file));
    if (std::filesystem::is_regular_file(status)) {
        const std::uintmax_t size = std::filesystem::file_size(name, ec);
        // When the size can't be had, `size_` stays empty and the file is treated as a pipe from
        // then on: no reads at offsets, no rewinding.
        if (!ec) input->size_ = size;
    }
    return input;
}

PatchInput::~PatchInput() {
    std::fclose(file_);
}

namespace {

std::size_t ReadOrThrow(long long got) {
    // A negative count means failure and must be caught before the cast, which would turn it into
    // a huge size. errno is read here, before another call can change it.
    if (got < 0) {
        throw base::ProblemError(
            base::Problem(base::Problem::Step::kRead, {}, std::strerror(errno)));
    }
    return static_cast<std::size_t>(got);
}

}  // namespace

std::size_t PatchInput::Read(std::uint8_t* into, std::size_t count) {
    return ReadOrThrow(platform::ReadSome(file_, into, count));
}

std::size_t PatchInput::ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    return ReadOrThrow(platform::ReadAt(file_, offset, into, count));
}

bool PatchInput::Rewind() {
    if (!size_) return false;
    // fseek clears the end-of-file mark but not the error mark, so both are cleared first.
    std::clearerr(file_);
    return std::fseek(file_, 0, SEEK_SET) == 0;
}

std::optional<int> StartPatchCommand(const options::CommandSyntax& syntax,
                                     const options::ParsedOptions& arguments,
                                     std::unique_ptr<PatchInput>& input, std::ostream& out,
                                     std::ostream& err) {
    // --help comes before the check for usage errors, so it prints the help and ends with status 0
    // even beside a wrong option.
    if (arguments.help) {
        out << options::HelpText(syntax);
        return kExitOk;
    }
    if (!arguments.ok()) {
        options::TellUsageError(syntax.command, arguments.error, err);
        return kExitFailure;
    }
    const std::string path = PatchPath(arguments);
    std::string error;
    input = PatchInput::Open(path, error);
    if (!input) {
        err << CommandPrefix(syntax.command) << path << ": " << error << '\n';
        return kExitFailure;
    }
    return std::nullopt;
}

std::optional<int> ReadWholePatch(PatchInput& input, const std::string& path,
                                  const std::string& prefix, std::string_view nothingDone,
                                  PatchContents& contents, std::ostream& err) {
    const bool read = ReadTellingWhyNot(path, prefix, err, [&] {
        ByteCursor cursor(input);
        // Assigned only when ReadPatch returns: after an exception `contents` is as the caller
        // left it, while for an invalid patch it holds what was read and the problem.
        contents = ReadPatch(cursor);
    });
    if (!read) return kExitFailure;
    if (!contents.valid()) {
        TellInvalid(*contents.problem, path, prefix, nothingDone, err);
        return kExitInvalidPatch;
    }
    return std::nullopt;
}

void TellInvalid(const base::Problem& problem, const std::string& path, const std::string& prefix,
                 std::string_view nothingDone, std::ostream& err) {
    err << prefix << base::ProblemText(base::WithPath(problem, path)) << "; " << nothingDone
        << '\n';
}

std::optional<int> MakeOutputFolder(const std::string& folder, const std::string& prefix,
                                    std::ostream& err) {
    const std::filesystem::path name = base::PathFromUtf8(folder);
    std::error_code ec;
    // A missing folder is no error here; only something else under that name is, and it gets a
    // clearer message than create_directories would give.
    if (std::filesystem::exists(name, ec) && !std::filesystem::is_directory(name, ec)) {
        err << prefix << "-o " << folder << ": is not a folder\n";
        return kExitFailure;
    }
    // Makes missing parents too, and sets no error when the folder is already there.
    std::filesystem::create_directories(name, ec);
    if (ec) {
        err << prefix << "-o " << folder << ": cannot be made: " << ec.message() << '\n';
        return kExitFailure;
    }
    return std::nullopt;
}

namespace {

// Passes a stream's bytes on and keeps a copy of them in an unnamed temporary
// file, so that a pipe can be read a second time.
class Spool : public ByteSource {
public:
    Spool(ByteSource& from, std::FILE* copy) : from_(from), copy_(copy) {}
    std::size_t Read(std::uint8_t* into, std::size_t count) override {
        const std::size_t got = from_.Read(into, count);
        // Only the `got` bytes just read are copied, not the whole buffer. A short write ends the
        // reading, since a copy with a gap could not stand in for the stream later.
        if (std::fwrite(into, 1, got, copy_) != got)
            throw base::ProblemError(base::Problem(
                base::Problem::Step::kRead, {},
                std::string("cannot keep a copy of the stream: ") + std::strerror(errno)));
        return got;
    }

private:
    ByteSource& from_;
    std::FILE* copy_;
};

}  // namespace

// Reads the copy that a Spool kept.
class PatchReadTwice::Copy : public ByteSource {
public:
    // Borrows the file: PatchReadTwice::copy_ owns it and must outlive this reader.
    explicit Copy(std::FILE* copy) : copy_(copy) {}
    std::size_t Read(std::uint8_t* into, std::size_t count) override {
        const std::size_t got = std::fread(into, 1, count, copy_);
        // fread returns 0 both at the end and on failure, and ferror tells them apart. A short
        // piece that is not empty is passed on as it is.
        if (got == 0 && std::ferror(copy_))
            throw base::ProblemError(
                base::Problem(base::Problem::Step::kRead, {},
                              std::string("its copy of the stream: ") + std::strerror(errno)));
        return got;
    }

private:
    std::FILE* copy_;
};

std::optional<int> PatchReadTwice::Check(const std::string& path, const std::string& prefix,
                                         std::string_view nothingDone, Checker& checker,
                                         PatchOutcome& outcome, std::ostream& err) {
    // A pipe is read once: a copy of it is kept for the second reading.
    if (!input_.Size()) {
        // The system removes a tmpfile when it is closed, which `copy_` does when it is reset or
        // destroyed. Whether `copy_` is set also tells the later steps which source to use.
        copy_.reset(std::tmpfile());
        if (!copy_) {
            err << prefix << path << ": cannot keep a copy of the stream: " << std::strerror(errno)
                << '\n';
            return kExitFailure;
        }
    }
    const bool read = ReadTellingWhyNot(path, prefix, err, [&] {
        Spool spool(input_, copy_.get());
        // For a regular file `copy_` is null: the Spool is built but not used, and the cursor
        // reads `input_` directly. The cast gives both branches the same type.
        ByteCursor cursor(copy_ ? static_cast<ByteSource&>(spool) : input_);
        outcome = ReadPatch(cursor, checker);
    });
    if (!read) return kExitFailure;
    if (!outcome.valid()) {
        TellInvalid(*outcome.problem, path, prefix, nothingDone, err);
        return kExitInvalidPatch;
    }
    // Reached only for a valid patch, so warnings are not told beside an invalid one's problem.
    for (const base::Problem& warning : checker.warnings_)
        err << prefix << base::WarningText(base::WithPath(warning, path))
            << "; drawn transparent\n";
    return std::nullopt;
}

bool PatchReadTwice::ReadAgain(ByteSource& again, const std::string& path,
                               const std::string& prefix, PatchVisitor& visitor,
                               std::ostream& err) {
    // The second reading is checked like the first, as a file on disk can change in between. The
    // visitor is called during the reading, so it may have handled some entries before false is
    // returned.
    PatchOutcome outcome;
    const bool read = ReadTellingWhyNot(path, prefix, err, [&] {
        ByteCursor cursor(again);
        outcome = ReadPatch(cursor, visitor);
    });
    // A failed read was already told by ReadTellingWhyNot, so only an invalid patch is told here.
    if (read && !outcome.valid())
        TellInvalid(*outcome.problem, path, prefix, "it changed while it was read", err);
    return read && outcome.valid();
}

ByteSource* PatchReadTwice::Again(const std::string& path, const std::string& prefix,
                                  std::ostream& err) {
    // Besides going back to the start, the fseek is what C requires between writing a stream and
    // reading it. A pipe gets here with a copy only if Check ran first; without one, Rewind
    // refuses.
    const bool rewound = copy_ ? std::fseek(copy_.get(), 0, SEEK_SET) == 0 : input_.Rewind();
    if (!rewound) {
        err << prefix << path << ": cannot be read a second time: " << std::strerror(errno) << '\n';
        return nullptr;
    }
    if (!copy_) return &input_;
    again_ = std::make_unique<Copy>(copy_.get());
    // The caller gets a borrowed pointer: this object keeps the reader, and another call to Again
    // replaces it.
    return again_.get();
}

}  // namespace quenfrel::cli
