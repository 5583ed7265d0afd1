// Encodes a picture as a PNG of 8-bit RGBA a row at a time, so that no more than
// one row is held whatever the picture's size. The rows go unfiltered; zlib
// deflates them at a level that favours speed.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/ByteSink.h"
#include "picture/Adler32.h"
#include "picture/RgbaImage.h"
#include "picture/RowPicture.h"

namespace quenfrel::picture {

class PngWriter {
public:
    // Writes the signature and header of a picture of width x height (each at
    // least 1) to `sink`.
    PngWriter(base::ByteSink& sink, int width, int height);
    ~PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    // The next row from the top: width pixels.
    void Row(std::span<const Rgba> pixels);
    // After the last row: the rest of the data and the end of the file.
    void Finish();

private:
    void Deflate(const std::uint8_t* bytes, std::size_t count, bool last);
    // Bytes of the zlib stream that deflate() doesn't make: its head and checksum.
    void Append(const std::uint8_t* bytes, std::size_t count);
    void Chunk(const char type[4], const std::uint8_t* data, std::size_t count);

    struct Stream;
    base::ByteSink& sink_;
    std::unique_ptr<Stream> stream_;
    std::size_t rowBytes_;
    std::vector<std::uint8_t> row_;        // the row, its filter type byte first
    std::vector<std::uint8_t> out_;        // deflated bytes waiting for their chunk
    std::uint32_t adler_ = kAdler32Start;  // of the rows deflated so far
    std::size_t used_ = 0;                 // of out_
};

// The whole of `picture` as a PNG file, drawn and encoded a row at a time and
// written into `out` in large pieces.
void WritePng(base::ByteSink& out, const RowPicture& picture);

}  // namespace quenfrel::picture
