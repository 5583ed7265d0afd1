// What Create Patch tells the user once the patch is written. The encoder's
// reports are collected while the patch is written and shown together in one
// message box: for each animation whose colours overflowed its palette, how
// many pixels took the first colour; for each frame that could not be written
// as drawn, what happened to it. Animations and frames are named by their
// items' texts.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "model/Records.h"
#include "model/Reporter.h"

class WritingSummary {
public:
    static constexpr std::size_t kMaxLines = 20;

    WritingSummary() = default;
    WritingSummary(const WritingSummary&) = delete;
    WritingSummary& operator=(const WritingSummary&) = delete;

    // Starts afresh, for a write of these animations and frames.
    void Clear();
    void AddAnimation(std::string itemText);
    // A frame of the animation added last.
    void AddFrame(const quenfrel::FrameInfo& frame, std::string itemText);

    // Where the encoder reports on the frame; it must have been added.
    quenfrel::Reporter& For(const quenfrel::FrameInfo& frame);

    bool Empty() const;
    // The message box's text: a line naming the patch, then at most kMaxLines
    // lines, then "and N more" for the rest.
    std::string Text(const std::string& patchPath) const;

private:
    struct Animation {
        std::string name;
        std::size_t pixelsWithoutSlot = 0;
        std::vector<std::string> frameLines;
    };
    class FrameReporter : public quenfrel::Reporter {
    public:
        FrameReporter(std::vector<Animation>& animations, std::size_t animation, std::string name)
            : animations_(&animations), animation_(animation), name_(std::move(name)) {}
        void Report(std::string_view message) override;
        void PaletteFull(std::size_t pixels) override;

    private:
        std::vector<Animation>* animations_;
        std::size_t animation_;
        std::string name_;
    };

    std::vector<Animation> animations_;
    std::map<const quenfrel::FrameInfo*, FrameReporter> frames_;
};
