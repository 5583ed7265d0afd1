// The frames' files of a build: opened through the system for the pipeline,
// and checked all at once before it starts, so that a mistyped name fails
// before any picture is decoded.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/FrameFiles.h"
#include "pipeline/Sources.h"

namespace quenfrel::cli {

// A build's frames, opened as OpenInputFile opens "a .bmp or .png file".
class InputFrameFiles : public pipeline::FrameFiles {
public:
    std::unique_ptr<ByteSource> Open(const std::string& path, std::string& problem) override;
};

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
