// The line that tells someone watching a long build how far it got:
// "quenfrel build: 37 of 250 frames", rewritten in place after each frame; with
// --quantize, first "quenfrel build: counting colours, 37 of 250 frames".
// Messages written meanwhile first erase it, so they start on a clean line.
#pragma once

#include <cstddef>
#include <ostream>

namespace quenfrel::cli {

// Builds of this many frames or fewer are over too soon to need a progress line.
inline constexpr std::size_t kFramesWithoutProgress = 10;

class BuildProgress {
public:
    // Shows nothing unless `shown`.
    BuildProgress(std::ostream& err, bool shown, std::size_t totalFrames);
    ~BuildProgress() { Erase(); }
    BuildProgress(const BuildProgress&) = delete;
    BuildProgress& operator=(const BuildProgress&) = delete;

    void FrameDone();
    // A frame's colours counted, before any is encoded.
    void FrameCounted();
    // Takes the line away until the next frame is done.
    void Erase();

private:
    std::ostream& err_;
    bool shown_;
    std::size_t total_;
    void Draw(const char* stage, std::size_t done);

    std::size_t done_ = 0;
    std::size_t counted_ = 0;
    std::size_t drawn_ = 0;  // characters of the line on the terminal now
};

}  // namespace quenfrel::cli
