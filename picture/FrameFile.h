// Opens a frame's picture file, a ".bmp" or a ".png", told apart by the file's
// first bytes rather than its name. The one place that says why a frame file
// can't be decoded: `problem` tells it, and the caller gives it the path.
#pragma once

#include <string>
#include <vector>

#include "model/ByteCursor.h"
#include "model/PixelRules.h"
#include "picture/BmpDecoder.h"
#include "picture/FrameWindowResult.h"

namespace quenfrel::picture {

struct FrameFileOptions {
    // A 32-bit BMP whose header gives an alpha mask is read with its alpha
    // (see BmpAlpha.h); otherwise a BMP is read as the platform's loader shows it.
    bool bmpAlpha = false;
    // A BMP without alpha is left as read, for the encoder to take its band
    // rule as it converts the pixels (see EncodeFrameRuns): one pass less.
    bool bandsToEncoder = false;
    // A BMP without alpha is held as the encoder reads it, RGB555 codes and the
    // mask of the opaque pixels (`picture.rgb555`), its band rule taken on each
    // row as it is read and counted: each pixel is converted once.
    bool rgb555 = false;
};

// A frame's picture as a build reads it: a BMP without alpha through the
// windowed reader, which never holds the whole picture; a PNG, or a BMP whose
// alpha is asked for, decoded whole (its file is read into memory) and then
// cut to the window. Pixels outside the window that the rules leave opaque are
// counted, as the windowed reader does.
// `storage` and `codeStorage` are passed on to the windowed reader (see
// DecodeBmpWindow). A file that fails to read throws, as its source does.
FrameWindowResult LoadFrameWindow(ByteSource& file, const FrameFileOptions& options,
                                  const PixelRules& rules, const WindowChoice& choose,
                                  std::vector<std::uint32_t> storage = {},
                                  Rgb555Image codeStorage = {});

}  // namespace quenfrel::picture
