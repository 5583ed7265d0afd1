// Encodes a picture as a PNG of 8-bit RGBA a row at a time, so that no more than
// 32 kB of rows (or one row, when longer) are held whatever the picture's size.
// The rows go unfiltered; zlib deflates them at a level that favours speed.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/ByteSink.h"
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
    void DeflateRows();  // the rows held
    void Deflate(const std::uint8_t* bytes, std::size_t count, bool last);
    void Chunk(const char type[4], const std::uint8_t* data, std::size_t count);

    struct Stream;
    base::ByteSink& sink_;
    std::unique_ptr<Stream> stream_;
    std::size_t rowBytes_;
    std::vector<std::uint8_t> rows_;  // rows, each its filter type byte first
    std::size_t held_ = 0;            // bytes of rows_
    std::vector<std::uint8_t> out_;   // deflated bytes waiting for their chunk
    std::size_t used_ = 0;            // of out_
};

// The whole of `picture` as a PNG file, drawn and encoded a row at a time and
// written into `out` in large pieces.
void WritePng(base::ByteSink& out, const RowPicture& picture);

}  // namespace quenfrel::picture
