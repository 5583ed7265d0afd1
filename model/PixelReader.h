// The seam through which the encoder reads a frame's picture. The window reads
// through the platform's device contexts; the command line from a decoded file.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "model/Records.h"

namespace quenfrel {

class PixelReader {
public:
    virtual ~PixelReader() = default;
    // The colours of row y (0 is the top row) as 0x00BBGGRR, at least the frame's
    // width of them. The span stays valid until the next call.
    virtual std::span<const std::uint32_t> Row(int y) = 0;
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
