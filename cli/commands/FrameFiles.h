// The frames' files of a build: opened through the system for the pipeline,
// and a manifest's looked at as it is read.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/OrderedPool.h"
#include "base/Problem.h"
#include "cli/system/Files.h"
#include "pipeline/FrameFiles.h"
#include "pipeline/Sources.h"
#include "project/Manifest.h"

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

// The frame files of a manifest: the first, in project order, that is not
// there or is not a file ("PATH: no such file"), as a message that starts with
// the frame's place and path. The files the build has opened by then need no
// look (`Opened`); the others get one each, in blocks on a few threads, since a
// project may name thousands. A file that can't be read otherwise is told when
// the build opens it.
class FrameFileLooks : public project::FrameFileCheck {
public:
    FrameFileLooks();
    ~FrameFileLooks() override;
    void LookAt(const std::vector<pipeline::AnimationSource>& animations) override;
    // The first `frames` in project order were opened: each is a file.
    void Opened(std::size_t frames) { opened_ = std::max(opened_, frames); }
    std::string FirstProblem(const std::function<std::string(std::size_t frame)>& placeOf) override;

private:
    // A block's first file that can't be read: its index and why, or the
    // exception its look threw.
    struct Found {
        std::size_t index = 0;
        std::string path;
        std::string problem;
        std::exception_ptr failure;
        bool found() const { return !problem.empty() || failure; }
    };
    // Frames `begin` to `end` - 1.
    Found LookAtBlock(std::size_t begin, std::size_t end);

    std::vector<const std::string*> paths_;  // of the frames in project order
    std::size_t opened_ = 0;                 // the frames the build has opened
    Found first_;
    // The first file found at fault so far, whichever block it is in.
    std::atomic<std::size_t> stopAt_ = SIZE_MAX;
    // Started for more than a block; last, so that its looks end before what
    // they touch goes (a look that failed ends those after it).
    std::unique_ptr<OrderedPool<Found>> pool_;
};

}  // namespace quenfrel::cli
