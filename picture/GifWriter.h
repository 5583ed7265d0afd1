// Encodes an animated GIF through giflib a frame at a time, each frame line by
// line as it is made, into a sink: one frame is held at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/ByteSink.h"
#include "picture/RgbaImage.h"

namespace quenfrel::picture {

struct GifFrame {
    std::vector<std::uint8_t> indices;  // width x height, rows from the top
    std::uint8_t transparent = 0;       // the index that shows nothing in this frame
};

// Colour `from` drawn as colour `to`, in the frames that use all 256.
struct GifMerge {
    std::uint8_t from = 0;
    std::uint8_t to = 0;
    std::vector<std::size_t> frames;  // the frames concerned, counted from 0
    std::size_t pixels = 0;           // the pixels moved in them
};

struct GifPicture {
    int width = 0;
    int height = 0;
    std::array<Rgba, 256> colours{};  // the colour table; alpha is not used
    std::uint8_t transparent = 0;     // the index that shows nothing, unless a frame's own
    int delayCentiseconds = 10;       // how long each frame shows
    std::size_t frames = 0;
    // Frame i, made when it is written: one frame is held at a time.
    std::function<GifFrame(std::size_t)> frame;
    std::optional<GifMerge> merge;
};

// Writes the whole of `picture` into `out`, looping forever, each frame clearing
// the canvas before the next. A failed write of the sink is thrown as it came;
// giflib's own failure as a base::ProblemError (kEncode, no path), its reason
// the whole text ("cannot encode the GIF: ...").
void WriteGif(base::ByteSink& out, const GifPicture& picture);

}  // namespace quenfrel::picture
