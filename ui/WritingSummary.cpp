/*
 * Collects what the encoder reports per frame and turns it into one text. Animations and then
 * their frames are added before writing; For hands out a frame's reporter, which files its
 * messages and pixel counts under the animation, and Text reads them back in that order. Clear
 * starts the next write.
 */
#include "ui/WritingSummary.h"

#include <stdexcept>

#include "ui/Messages.h"

// References obtained from For are invalid after this.
void WritingSummary::Clear() {
    frames_.clear();
    animations_.clear();
}

void WritingSummary::AddAnimation(std::string itemText) {
    animations_.push_back(Animation{std::move(itemText), 0, {}});
}

void WritingSummary::AddFrame(const quenfrel::FrameInfo& frame, std::string itemText) {
    if (animations_.empty()) throw std::logic_error("a frame added before its animation");
    // Keyed by the record's address, so For needs the same object, not a copy. The reporter keeps
    // an index because animations_ may move its elements as it grows.
    frames_.insert_or_assign(
        &frame, FrameReporter(animations_, animations_.size() - 1, std::move(itemText)));
}

quenfrel::Reporter& WritingSummary::For(const quenfrel::FrameInfo& frame) {
    const auto found = frames_.find(&frame);
    if (found == frames_.end()) throw std::logic_error("a frame not in the summary");
    return found->second;
}

void WritingSummary::FrameReporter::Report(std::string_view message) {
    Animation& animation = (*animations_)[animation_];
    animation.frameLines.push_back(animation.name + " / " + name_ + ": " + kMsgFrameReportMark +
                                   std::string(message));
}

void WritingSummary::FrameReporter::PaletteFull(std::size_t pixels) {
    (*animations_)[animation_].pixelsWithoutSlot += pixels;
}

bool WritingSummary::Empty() const {
    for (const Animation& animation : animations_)
        if (animation.pixelsWithoutSlot > 0 || !animation.frameLines.empty()) return false;
    return true;
}

std::string WritingSummary::Text(const std::string& patchPath) const {
    // Each animation's palette first, then its frames in order.
    std::vector<std::string> lines;
    for (const Animation& animation : animations_) {
        if (const std::size_t pixels = animation.pixelsWithoutSlot) {
            lines.push_back(animation.name + ": more colours than the palette's 256; " +
                            std::to_string(pixels) + (pixels == 1 ? " pixel was" : " pixels were") +
                            " written with the palette's first colour.");
        }
        lines.insert(lines.end(), animation.frameLines.begin(), animation.frameLines.end());
    }
    std::string text = "The patch was written to " + patchPath + " with these changes:\n";
    // With 23 lines, the first 20 are shown, followed by "and 3 more".
    for (std::size_t i = 0; i < lines.size() && i < kMaxLines; ++i) text += "\n" + lines[i];
    if (lines.size() > kMaxLines)
        text += "\nand " + std::to_string(lines.size() - kMaxLines) + " more";
    return text;
}
