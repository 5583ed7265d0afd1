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

#include "base/Problem.h"
#include "cli/system/Platform.h"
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

// A build's frames, opened as OpenInputFile opens "a .bmp or .png file", each
// in a handful of calls to the system: open, one look, one read, close. A
// frame file that is the build's output (`output`, when it exists) is refused:
// writing the patch would lose it.
class InputFrameFiles : public pipeline::FrameFiles {
public:
    explicit InputFrameFiles(const std::string& output = {});
    std::unique_ptr<ByteSource> Open(const std::string& path,
                                     std::optional<base::Problem>& problem) override;

private:
    std::string output_;
    platform::FileIdentity outputIdentity_;
};

// The whole of the file at `path`, opened as OpenInputFile opens it; or
// nothing, with `problem` saying why.
std::optional<std::string> ReadInputFile(const std::string& path, std::string_view kind,
                                         std::string& problem);

// Why the file can't be read, or nothing when it can.
std::string ProblemReadingFile(const std::string& path, std::string_view kind);

// The first frame file in project order that is not there or not a file
// ("PATH: no such file"), as a message that starts with the frame's place and
// path; empty when there is none. One look at each name: a file that can't be
// read otherwise is told when the build opens it. The files are checked on a few threads, since
// a project may name thousands.
// `placeOf`, when given, tells the place of the frame at an index in project
// order, for frames that don't keep it themselves.
std::string FirstFrameFileProblem(
    const std::vector<pipeline::AnimationSource>& animations,
    const std::function<std::string(std::size_t frame)>& placeOf = {});

}  // namespace quenfrel::cli
