// The files a build reads (frames, manifests): regular files only, opened so
// that nothing can make the build wait, with a plain sentence when one can't be
// read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/FrameFiles.h"
#include "pipeline/Sources.h"

namespace quenfrel::cli {

// An input open for reading; closed on destruction.
class OpenedInput {
public:
    OpenedInput() = default;
    OpenedInput(std::FILE* file, std::uint64_t size) : file_(file), size_(size) {}
    ~OpenedInput();
    OpenedInput(OpenedInput&& other) noexcept;
    OpenedInput& operator=(OpenedInput&& other) noexcept;

    bool IsOpen() const { return file_ != nullptr; }
    std::FILE* File() const { return file_; }
    std::uint64_t Size() const { return size_; }

private:
    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
};

// Opens the file at `path` (UTF-8); when it can't, says why in `problem`.
// `kind` names what the file should be ("a .bmp file", "a manifest").
OpenedInput OpenInputFile(const std::string& path, std::string_view kind, std::string& problem);

// A build's frames, opened as OpenInputFile opens "a .bmp or .png file".
class InputFrameFiles : public pipeline::FrameFiles {
public:
    std::unique_ptr<ByteSource> Open(const std::string& path, std::string& problem) override;
};

// The whole of the file at `path`, opened as OpenInputFile opens it; or
// nothing, with `problem` saying why.
std::optional<std::string> ReadInputFile(const std::string& path, std::string_view kind,
                                         std::string& problem);

// Why the file can't be read, or nothing when it can.
std::string ProblemReadingFile(const std::string& path, std::string_view kind);

// The first problem with the frames' files, in project order, as a message that
// starts with the frame's place and path: with `checkFiles`, a file that can't
// be read ("PATH: no such file"); with an `output`, a frame file that is the
// output ("-o OUT: is also a frame file (PATH)"), which writing the patch would
// lose. Empty when there is none. The files are checked on a few threads, since
// a project may name thousands.
// `placeOf`, when given, tells the place of the frame at an index in project
// order, for frames that don't keep it themselves.
std::string FirstFrameFileProblem(
    const std::vector<pipeline::AnimationSource>& animations, bool checkFiles,
    const std::string& output, const std::function<std::string(std::size_t frame)>& placeOf = {});

}  // namespace quenfrel::cli
