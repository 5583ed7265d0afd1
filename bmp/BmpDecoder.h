// Reads the pixels of a ".bmp" file as the platform's own bitmap loader does, as
// 0x00BBGGRR colours, top row first. One call decodes; a refused file comes back
// with one sentence that says why, written to follow the file's name and a colon
// ("frame.bmp: the file's pixel data runs past the end of the file ...").
//
// Read: the core (OS/2 1.x) header and the info header with its V2..V5
// extensions; 1, 2, 4, 8, 16, 24 and 32 bits per pixel; uncompressed, RLE8, RLE4
// and bit-field pixels; rows stored bottom-up or top-down. Refused before
// anything is allocated: a width or height beyond 32767, pixel data that does
// not fit in the file, and formats that are not read (OS/2 2.x headers,
// embedded JPEG or PNG, other bit counts).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace quenfrel::bmp {

struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;  // width * height colours, rows from the top
    // The top byte of each colour is its alpha (0 transparent, 255 opaque) when
    // set; otherwise it is 0 and every pixel is opaque.
    bool hasAlpha = false;
};

struct DecodeResult {
    Image image;
    std::string error;  // empty when the file was read; otherwise `image` is empty
    bool ok() const { return error.empty(); }
};

DecodeResult DecodeBmp(std::span<const std::uint8_t> file);
DecodeResult LoadBmpFile(const std::filesystem::path& path);

}  // namespace quenfrel::bmp
