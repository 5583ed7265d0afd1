// An animation's picture as a GIF file's bytes, through giflib: every frame on
// one canvas, one colour table of 256 with one index kept for transparency,
// played in a loop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "picture/RgbaImage.h"

namespace quenfrel::picture {

struct GifPicture {
    int width = 0;
    int height = 0;
    std::array<Rgba, 256> colours{};  // the colour table; alpha is not used
    std::uint8_t transparent = 0;     // the index that shows nothing
    int delayCentiseconds = 10;       // how long each frame shows
    std::size_t frames = 0;
    // Frame i's indices, width x height, rows from the top.
    std::function<std::vector<std::uint8_t>(std::size_t)> frame;
};

// Appends the whole file to `bytes`; or returns why giflib could not make it
// ("cannot encode the GIF: ..."), empty on success.
std::string EncodeGif(const GifPicture& picture, std::vector<std::uint8_t>& bytes);

}  // namespace quenfrel::picture
