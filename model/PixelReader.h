// The seam through which the encoder reads a frame's picture. The window reads
// through the platform's device contexts; the command line from a decoded file.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "model/Records.h"

namespace quenfrel {

// A row already in the form the encoder reads: the RGB555 codes and the mask
// of the opaque ones (see model/PixelRows.h), at least the frame's width.
struct Rgb555Row {
    const std::uint16_t* codes = nullptr;
    const std::uint64_t* opaque = nullptr;
};

class PixelReader {
public:
    virtual ~PixelReader() = default;
    // The colours of row y (0 is the top row) as 0x00BBGGRR, at least the frame's
    // width of them. The span stays valid until the next call.
    virtual std::span<const std::uint32_t> Row(int y) = 0;
    // Row y as codes, for a reader whose picture is held so, its band rule
    // already taken; none (null codes) where the encoder is to convert Row(y).
    virtual Rgb555Row Rgb555(int /*y*/) { return {}; }
};

// Makes frames' pictures readable.
class BitmapAccess {
public:
    virtual ~BitmapAccess() = default;
    // A reader for the frame's picture; or null, with `error` set to the message
    // that tells why the picture can't be read.
    virtual std::unique_ptr<PixelReader> Open(const FrameInfo& frame, std::string& error) = 0;
};

}  // namespace quenfrel
