/*
 * Turns what was found while preparing one animation's frames into the lines of text shown for it.
 * One pass over the frames adds up pixel totals for the animation and gathers, for each kind of
 * finding, the files it occurred in; afterwards each kind that occurred gives at most one line, in
 * a fixed order. Warnings start with the caller's prefix, while notes about effects of chosen
 * settings start with the drawing's own note prefix and are left out when that is empty. Paths and
 * the animation's place are escaped before they enter the text.
 */
#include "pipeline/AnimationFindings.h"

#include <set>

#include "base/EscapedText.h"

namespace quenfrel::pipeline {

namespace {

// Frames named in a message: the first few, then how many more.
constexpr std::size_t kFramesNamed = 3;

// Zero takes the plural, which the partial-alpha line needs: one of its two counts may be 0 while
// the other is not.
std::string Pixels(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " pixel" : " pixels");
}

// "frame a.png", "frames a.png (3 pixels), b.png and 4 more": the frames for
// which `detail` gives a text, each with it in brackets unless it is empty.
class FrameList {
public:
    // A file given as several frames is named once, with its first detail.
    void Add(const std::string& path, const std::string& detail = {}) {
        // The set compares the raw path, so a repeated file neither takes one of the named places
        // nor raises the count. The callers' pixel totals still include every frame, repeated or
        // not.
        if (!files_.insert(path).second) return;
        // The count goes up even when the name is not kept; Text() takes the number of unnamed
        // files from the difference.
        if (count_++ < kFramesNamed)
            named_.push_back(detail.empty() ? base::EscapedText(path)
                                            : base::EscapedText(path) + " (" + detail + ")");
    }
    bool Empty() const { return count_ == 0; }
    // Meant for a list that is not Empty(). Two files give "frames a and b"; five give "frames a,
    // b, c and 2 more".
    std::string Text() const {
        std::string text = count_ == 1 ? "frame " : "frames ";
        for (std::size_t i = 0; i < named_.size(); ++i) {
            // " and " joins the last name only when no file is left unnamed; otherwise the closing
            // "and N more" takes that word.
            if (i > 0) text += i + 1 == named_.size() && count_ == named_.size() ? " and " : ", ";
            text += named_[i];
        }
        if (count_ > named_.size())
            text += " and " + std::to_string(count_ - named_.size()) + " more";
        return text;
    }

private:
    std::size_t count_ = 0;
    std::vector<std::string> named_;
    std::set<std::string> files_;
};

// Left, above and below together give "to the left, above and below". No bits set give an empty
// string.
std::string Sides(unsigned sides) {
    std::vector<std::string> words;
    if (sides & kLeft) words.push_back("to the left");
    if (sides & kRight) words.push_back("to the right");
    if (sides & kAbove) words.push_back("above");
    if (sides & kBelow) words.push_back("below");
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i)
        text += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
    return text;
}

}  // namespace

// Entry k of `frames` must describe frame k of the animation, since the path is looked up by the
// same index. With nothing to tell, the result is empty.
std::string AnimationMessages(const AnimationSource& animation,
                              const std::vector<FrameFindings>& frames, const std::string& prefix) {
    if (animation.frames.empty()) return {};
    // The first frame's drawing settings stand for the whole animation: its rules decide below
    // what is reported and how it is worded.
    const FrameDrawing& drawing = animation.frames.front().drawing;
    const std::string place = base::EscapedText(animation.place);
    const std::string warning = prefix + place + ": ";
    // An empty note doubles as the sign that notes are off, so the prefix is tested here, before
    // the place is added.
    const std::string note =
        drawing.notePrefix.empty() ? std::string() : std::string(drawing.notePrefix) + place + ": ";
    std::string lines;

    FrameList overflow, soft, reach, nearBlack, steppedOff, centers, empty;
    std::uint64_t lost = 0, dropped = 0, opaque = 0, past = 0, black = 0, moved = 0;
    unsigned sides = 0;
    std::size_t emptyFrames = 0;
    for (std::size_t k = 0; k < frames.size() && k < animation.frames.size(); ++k) {
        const FrameFindings& found = frames[k];
        const std::string& path = animation.frames[k].path;
        const PixelCounts& counts = found.counts;
        if (found.paletteFull > 0) {
            overflow.Add(path, Pixels(found.paletteFull));
            lost += found.paletteFull;
        }
        if (found.hasAlpha && counts.softDropped + counts.softOpaque > 0) {
            soft.Add(path);
            dropped += counts.softDropped;
            opaque += counts.softOpaque;
        }
        if (found.pastReach > 0) {
            reach.Add(path, Pixels(found.pastReach));
            past += found.pastReach;
            // The sides of all frames are merged, so the line names each side on which some frame
            // lost pixels.
            sides |= found.pastReachSides;
        }
        // With black kept there is nothing to report, as the line says these pixels were left
        // transparent.
        if (!found.hasAlpha && counts.nearBlack > 0 && !drawing.rules.keepBlack) {
            nearBlack.Add(path);
            black += counts.nearBlack;
        }
        if (found.hasAlpha && counts.moved > 0) {
            steppedOff.Add(path);
            moved += counts.moved;
        }
        if (!found.centerOutside.empty()) centers.Add(path, found.centerOutside);
        if (found.empty) {
            empty.Add(path);
            ++emptyFrames;
        }
    }

    if (!overflow.Empty()) {
        lines += warning + "more colours than the palette's 256; " + Pixels(lost) +
                 (lost == 1 ? " was" : " were") + " written with the palette's first colour, in " +
                 overflow.Text() + "; use --quantize to fit the colours into the palette\n";
    }
    if (!soft.Empty()) {
        const std::string counted = Pixels(dropped) + " of partial alpha left transparent and " +
                                    Pixels(opaque) + " made opaque, in " + soft.Text();
        // Without an alpha setting of the user's own this is a warning that points to the options;
        // with one it is only a note naming the rule that applied, dithering before the threshold.
        if (!drawing.alphaChosen) {
            lines += warning + counted + "; see --alpha-threshold, --alpha-dither\n";
        } else if (!note.empty()) {
            lines += note + counted +
                     (drawing.rules.alphaDither
                          ? " by --alpha-dither\n"
                          : " by --alpha-threshold " +
                                std::to_string(drawing.rules.alphaThreshold) + "\n");
        }
    }
    if (!reach.Empty()) {
        lines += warning + Pixels(past) + " outside offsets -512..511 from its center, " +
                 Sides(sides) + ", left out, in " + reach.Text() + "; move the center or crop\n";
    }
    if (!nearBlack.Empty()) {
        lines += warning + std::to_string(black) + " near-black" +
                 (black == 1 ? " pixel" : " pixels") + " left transparent, in " + nearBlack.Text() +
                 "; --keep-black draws them\n";
    }
    if (!centers.Empty()) {
        lines += warning + "the center lies outside the picture in " + centers.Text() +
                 "; --center's Y counts from the bottom edge, negative upward (0 is just below "
                 "the last row, minus the height the top row)\n";
    }
    // An animation of empty frames alone is told by the build as a whole.
    if (emptyFrames > 0 && emptyFrames < animation.frames.size()) {
        lines += warning + empty.Text() + (emptyFrames == 1 ? " comes" : " come") +
                 " out empty, no pixel drawn; see --alpha-threshold, --keep-black and "
                 "--keep-white\n";
    }
    if (!steppedOff.Empty() && !note.empty()) {
        lines += note + std::to_string(moved) + " opaque white or black" +
                 (moved == 1 ? " pixel" : " pixels") + " drawn one step off, in " +
                 steppedOff.Text() +
                 ", as RGB555 0x7FFE or 0x0001, since white and black are transparent\n";
    }
    return lines;
}

}  // namespace quenfrel::pipeline
