/*
 * Cuts a frame's .bmp picture down to the pixels a run header can address and serves them to the
 * encoder. DecodeFrame passes the picture's size through FrameOfPicture to ReachOf to choose the
 * window to keep. WindowFrame restates the frame in that window's coordinates. Open then reads the
 * kept pixels through hBitmap, which the caller must have pointed at the matching DecodedFrame.
 */
#include "cli/DecodedFrame.h"

#include <algorithm>

#include "bmp/BmpPixelReader.h"
#include "bmp/ByteSource.h"
#include "cli/InputFiles.h"
#include "model/Messages.h"
#include "model/RunHeader.h"

namespace quenfrel::cli {

FrameInfo FrameOfPicture(std::int32_t width, std::int32_t height,
                         const std::optional<FrameCenter>& center) {
    FrameInfo frame;
    frame.width = static_cast<std::int16_t>(width);
    frame.height = static_cast<std::int16_t>(height);
    // Needs the size set above; a center given by the user then replaces both coordinates.
    SetDefaultCenter(frame);
    if (center) {
        frame.centerX = center->x;
        frame.centerY = center->y;
    }
    return frame;
}

bmp::PixelWindow ReachOf(const FrameInfo& frame) {
    // Column x has the x offset x - centerX; row y the y offset y - centerY - height.
    const int left = std::clamp(frame.centerX + kMinRunOffset, 0, int{frame.width});
    // The + 1 makes this bound exclusive: with width 2000 and centerX 1000, left is 488 and right
    // 1512, so 1024 columns stay. Taking left as the lower limit gives an empty window, not a
    // negative width, when the center lies far outside the picture.
    const int right = std::clamp(frame.centerX + kMaxRunOffset + 1, left, int{frame.width});
    const int origin = frame.centerY + frame.height;
    const int top = std::clamp(origin + kMinRunOffset, 0, int{frame.height});
    const int bottom = std::clamp(origin + kMaxRunOffset + 1, top, int{frame.height});
    return {left, top, right - left, bottom - top};
}

FrameInfo WindowFrame(const FrameInfo& frame, const bmp::PixelWindow& window) {
    FrameInfo inWindow;
    inWindow.width = static_cast<std::int16_t>(window.width);
    inWindow.height = static_cast<std::int16_t>(window.height);
    // The offsets stay: x - centerX, and y - centerY - height, in the frame's rows.
    inWindow.centerX = static_cast<std::int16_t>(frame.centerX - window.left);
    // Row centerY + height has offset 0 and must keep it. With centerY -1000, height 2000,
    // window.top 488 and window.height 1024 this gives -512, and old row 1000, now row 512, still
    // has offset 0.
    inWindow.centerY =
        static_cast<std::int16_t>(frame.centerY + frame.height - window.top - window.height);
    return inWindow;
}

DecodedFrame DecodeFrame(const FrameArgument& argument, std::string& error) {
    std::string problem;
    OpenedInput input = OpenInputFile(argument.path, "a .bmp file", problem);
    if (!input.IsOpen()) {
        error = argument.path + ": " + problem;
        return {};
    }
    bmp::FileSource source(input.File(), input.Size());
    bmp::WindowResult result =
        bmp::DecodeBmpWindow(source, [&](std::int32_t width, std::int32_t height) {
            return ReachOf(FrameOfPicture(width, height, argument.center));
        });
    if (!result.ok()) {
        error = argument.path + ": " + result.error;
        return {};
    }
    return DecodedFrame{argument.path, std::move(result.picture)};
}

std::unique_ptr<PixelReader> DecodedFrameAccess::Open(const FrameInfo& frame, std::string& error) {
    const auto* decoded = static_cast<const DecodedFrame*>(frame.hBitmap);
    // The encoder reads width * height pixels; a picture with fewer can't be read.
    if (!decoded) {
        error = kMsgCannotSelectBitmap;
        return nullptr;
    }
    const bmp::Image& held = decoded->picture.held;
    // The sizes compared are the window's, so a frame still carrying its whole picture's larger
    // size is refused here.
    if (held.width != frame.width || held.height != frame.height ||
        held.pixels.size() !=
            static_cast<std::size_t>(held.width) * static_cast<std::size_t>(held.height)) {
        error = kMsgCannotSelectBitmap;
        return nullptr;
    }
    return std::make_unique<bmp::BmpPixelReader>(held);
}

}  // namespace quenfrel::cli
