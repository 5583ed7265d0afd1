/*
 * Reads a frame's file down to the pixels its runs can address, and works out the geometry and
 * wording that go with them. The reader learns the picture's size first and calls back for a
 * window; the frame's center, and from it the reach, is worked out there. The full-size frame can
 * be worked out again afterwards from the same source, and it must give the same center, or the
 * runs would no longer match the window. The remaining functions turn the outcome into message
 * text or side bits.
 */
#include "pipeline/FrameDecoding.h"

#include <algorithm>
#include <optional>

#include "model/RunHeader.h"
#include "picture/FrameFile.h"

namespace quenfrel::pipeline {

namespace {

// The pixels of a frame that a run header can place.
picture::PixelWindow ReachOf(const FrameInfo& frame) {
    // Column x has the x offset x - centerX; row y the y offset y - centerY - height.
    const int left = std::clamp(frame.centerX + kMinRunOffset, 0, int{frame.width});
    // The + 1 makes the end exclusive: width 2000 with centerX 1000 keeps columns 488 to 1511,
    // 1024 in all. With centerX 3000 both ends clamp to 2000, so the window is empty, never
    // negative.
    const int right = std::clamp(frame.centerX + kMaxRunOffset + 1, left, int{frame.width});
    // The row whose y offset is 0. centerY counts from the bottom edge, so a center inside the
    // picture has a centerY of 0 or less.
    const int origin = frame.centerY + frame.height;
    const int top = std::clamp(origin + kMinRunOffset, 0, int{frame.height});
    const int bottom = std::clamp(origin + kMaxRunOffset + 1, top, int{frame.height});
    return {left, top, right - left, bottom - top};
}

std::string Pixels(std::size_t count, const char* kind) {
    return std::to_string(count) + " " + kind + (count == 1 ? " pixel" : " pixels");
}

}  // namespace

// A given center wins over an anchor, and an anchor over the default. The casts rely on the
// readers having refused sizes past 16 bits.
FrameInfo FrameOfPicture(std::int32_t width, std::int32_t height, const FrameSource& source) {
    FrameInfo frame;
    frame.width = static_cast<std::int16_t>(width);
    frame.height = static_cast<std::int16_t>(height);
    SetDefaultCenter(frame);
    std::optional<FrameCenter> center = source.center;
    if (!center && source.anchor) center = AnchoredCenter(*source.anchor, width, height);
    if (center) {
        frame.centerX = center->x;
        frame.centerY = center->y;
    }
    return frame;
}

FrameInfo WindowFrame(const FrameInfo& frame, const picture::PixelWindow& window) {
    FrameInfo inWindow;
    inWindow.width = static_cast<std::int16_t>(window.width);
    inWindow.height = static_cast<std::int16_t>(window.height);
    // The offsets stay: x - centerX, and y - centerY - height, in the frame's rows.
    inWindow.centerX = static_cast<std::int16_t>(frame.centerX - window.left);
    // For height 2000 and centerY -1000, the window has top 488 and height 1024, giving -512. Its
    // offset 0 is then row 512, which is row 1000 of the frame.
    inWindow.centerY =
        static_cast<std::int16_t>(frame.centerY + frame.height - window.top - window.height);
    return inWindow;
}

// On failure the result is empty and the memory passed in is released, not handed back.
DecodedFrame DecodeFrame(const FrameSource& source, FrameFiles& files,
                         std::optional<base::Problem>& problem, std::vector<std::uint32_t> storage,
                         bool rgb555, picture::Rgb555Image codeStorage) {
    const std::unique_ptr<ByteSource> file = files.Open(source.path, problem);
    if (!file) return {};
    // The readers refuse pictures wider or taller than a frame's 16-bit size
    // holds, and keep only the window asked for.
    picture::FrameFileOptions options = source.drawing.file;
    options.rgb555 = rgb555;
    picture::FrameWindowResult result;
    try {
        result = picture::LoadFrameWindow(
            *file, options, source.drawing.rules,
            [&](std::int32_t width, std::int32_t height) {
                return ReachOf(FrameOfPicture(width, height, source));
            },
            std::move(storage), std::move(codeStorage));
    } catch (const base::ProblemError& failure) {  // the file opened, and reading it failed
        // Only a ProblemError becomes a returned problem; others, such as std::bad_alloc, pass on
        // to the caller.
        problem = failure.problem();
        problem->path = source.path;
        return {};
    }
    if (!result.ok()) {
        problem = std::move(result.problem);
        problem->path = source.path;
        return {};
    }
    return DecodedFrame{std::move(result.picture), result.hasAlpha, result.counts, result.animated};
}

std::string AnimatedPngWarning(const DecodedFrame& decoded, const FrameSource& source,
                               const std::string& prefix) {
    if (!decoded.animated) return {};
    return prefix + source.path +
           ": an animated PNG: only its default image is read, as this frame; save each "
           "of its frames as a picture of its own to use them\n";
}

std::string PixelRuleWarnings(const DecodedFrame& decoded, const FrameSource& source,
                              const std::string& prefix) {
    std::string lines = AnimatedPngWarning(decoded, source, prefix);
    const PixelCounts& counts = decoded.counts;
    const std::string_view notePrefix = source.drawing.notePrefix;
    // An empty note prefix silences this line alone; the warnings use `prefix`.
    if (decoded.hasAlpha && counts.moved > 0 && !notePrefix.empty()) {
        lines += std::string(notePrefix) + source.path + ": " +
                 Pixels(counts.moved, "opaque white or black") +
                 " drawn one step off, as RGB555 0x7FFE or 0x0001, since white and black are "
                 "transparent\n";
    }
    if (!decoded.hasAlpha && counts.nearBlack > 0 && !source.drawing.rules.keepBlack) {
        lines += prefix + source.path + ": " + Pixels(counts.nearBlack, "near-black") +
                 " left transparent; --keep-black draws them\n";
    }
    return lines;
}

void FrameReports::Report(std::string_view message) {
    out_ << prefix_ << path_ << ": " << message << '\n';
}

// Tells where the window stops short of the frame, whether or not opaque pixels lie there, so
// RunFrameJob asks only when some were left out.
unsigned SidesPastReach(const FrameInfo& frame, const picture::PixelWindow& window) {
    unsigned sides = 0;
    if (window.left > 0) sides |= kLeft;
    if (window.left + window.width < frame.width) sides |= kRight;
    if (window.top > 0) sides |= kAbove;
    if (window.top + window.height < frame.height) sides |= kBelow;
    return sides;
}

// The edges count as inside: centerX may equal the width, and centerY runs from -height to 0. For
// a 40 x 30 picture, center -5,-40 is "5 left of and 10 above".
std::string CenterOutside(const FrameInfo& frame) {
    std::string where;
    const auto add = [&](int by, const char* side) {
        where += (where.empty() ? "" : " and ") + std::to_string(by) + " " + side;
    };
    if (frame.centerX < 0) add(-frame.centerX, "left of");
    if (frame.centerX > frame.width) add(frame.centerX - frame.width, "right of");
    if (frame.centerY > 0) add(frame.centerY, "below");
    if (frame.centerY < -frame.height) add(-frame.centerY - frame.height, "above");
    if (where.empty()) return {};
    return "center " + std::to_string(frame.centerX) + "," + std::to_string(frame.centerY) +
           " is " + where + " its " + std::to_string(frame.width) + " x " +
           std::to_string(frame.height) + " picture";
}

}  // namespace quenfrel::pipeline
