// A frame's picture as a build reads it: the window a run header can place,
// drawn by the frame's pixel rules.
#pragma once

#include <optional>

#include "base/Problem.h"
#include "model/PixelRules.h"
#include "picture/BmpDecoder.h"

namespace quenfrel::picture {

struct FrameWindowResult {
    // The window's pixels as the encoder is to read them: the pixel rules
    // applied, transparent pixels white.
    WindowedPicture picture;
    bool hasAlpha = false;  // the picture had alpha, so `rules` decided with it
    PixelCounts counts;     // what the rules did, within the window for a BMP without alpha
    bool animated = false;  // an animated PNG, of which the default image was read
    std::optional<base::Problem> problem;  // as in DecodeResult
    bool ok() const { return !problem; }
};

}  // namespace quenfrel::picture
