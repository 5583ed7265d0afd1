// Where a build reads its frames' files. The command line opens them through
// the system so that a pipe or a device in a frame's place never makes the
// build wait (cli/system/InputFiles.h); tests may read them from anywhere.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/Problem.h"
#include "model/ByteSources.h"

namespace quenfrel::pipeline {

class FrameFiles {
public:
    virtual ~FrameFiles() = default;
    // The frame file at `path` (UTF-8), open for reading from its start; or
    // null, with `problem` saying why it can't be read ("no such file").
    virtual std::unique_ptr<ByteSource> Open(const std::string& path,
                                             std::optional<base::Problem>& problem) = 0;
};

}  // namespace quenfrel::pipeline
