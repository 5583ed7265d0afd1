// The frames' files of a build: opened through the system for the pipeline,
// and a manifest's looked at all at once as it is read.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Problem.h"
#include "cli/system/Files.h"
#include "pipeline/FrameFiles.h"
#include "pipeline/Sources.h"

namespace quenfrel::cli {

// A build's frames, opened as OpenInputFile opens "a .bmp or .png file", each
// in a handful of calls to the system: open, one look, one read, close. A
// frame file that is the build's output (`output`, when it exists) is refused
// there: writing the patch would lose it.
class InputFrameFiles : public pipeline::FrameFiles {
public:
    explicit InputFrameFiles(const std::string& output = {});
    std::unique_ptr<ByteSource> Open(const std::string& path,
                                     std::optional<base::Problem>& problem) override;

private:
    std::string output_;
    platform::FileIdentity outputIdentity_;
};

// The first frame file of a manifest, in project order, that is not there or
// is not a file ("PATH: no such file"), as a message that starts with the
// frame's place and path; empty when there is none. One look at each name, on
// a few threads, since a project may name thousands; a file that can't be read
// otherwise is told when the build opens it.
// `placeOf`, when given, tells the place of the frame at an index in project
// order, for frames that don't keep it themselves.
std::string FirstFrameFileProblem(
    const std::vector<pipeline::AnimationSource>& animations,
    const std::function<std::string(std::size_t frame)>& placeOf = {});

}  // namespace quenfrel::cli
