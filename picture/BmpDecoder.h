// Reads the pixels of a ".bmp" file as the platform's own bitmap loader does, as
// 0x00BBGGRR colours, top row first. One call decodes; a refused file comes back
// as a problem whose reason says why ("the file's pixel data runs past the end of
// the file ..."); the caller, which knows the file's name, gives its path.
//
// Read: the core (OS/2 1.x) header and the info header with its V2..V5
// extensions; 1, 2, 4, 8, 16, 24 and 32 bits per pixel; uncompressed, RLE8, RLE4
// and bit-field pixels; rows stored bottom-up or top-down. Refused before
// anything is allocated: a width or height beyond 32767, uncompressed pixel
// data that does not fit in the file, and formats that are not read (OS/2 2.x
// headers, embedded JPEG or PNG, other bit counts).
//
// The file is read front to back, row by row, and only a window of the picture
// is kept: a frame's pixels reach a patch only within -512..511 of its center,
// so a picture of 32767 x 32767 pixels costs the window's memory, and time in
// proportion to the file's bytes and the window's pixels. Opaque pixels outside
// the window are counted, so the encoder's report can still be made.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/Problem.h"
#include "model/ByteSources.h"
#include "model/PixelRows.h"
#include "picture/Rgb555Image.h"

namespace quenfrel::picture {

struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;  // width * height colours, rows from the top
    // The top byte of each colour is its alpha (0 transparent, 255 opaque) when
    // set; otherwise it is 0 and every pixel is opaque.
    bool hasAlpha = false;
};

// A rectangle of a picture: columns from the left, rows from the top.
struct PixelWindow {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct WindowedPicture {
    std::int32_t width = 0;  // the whole picture's size, as the file declares it
    std::int32_t height = 0;
    PixelWindow window;  // the part held, within the picture (it may be empty)
    Image held;          // the window's pixels: window.width x window.height
    // Pixels outside the window whose colour is not transparent (see model/Colour.h).
    std::uint64_t opaqueOutside = 0;
    // The window is held in `codes` instead of `held.pixels` (which is empty):
    // read with a band rule, for the encoder.
    bool rgb555 = false;
    Rgb555Image codes;
};

// Why a file was refused: a kDecode problem without a path.
inline base::Problem Refusal(std::string reason) {
    return base::Problem(base::Problem::Step::kDecode, {}, std::move(reason));
}

struct DecodeResult {
    Image image;
    std::optional<base::Problem> problem;  // set when the file was refused; `image` is empty then
    bool ok() const { return !problem; }
};

struct WindowResult {
    WindowedPicture picture;
    std::optional<base::Problem> problem;  // as in DecodeResult
    bool ok() const { return !problem; }
};

// Chooses the window once the picture's size is known; it is cut to the picture.
using WindowChoice = std::function<PixelWindow(std::int32_t width, std::int32_t height)>;

// A file that fails to read throws, as its source does (see model/ByteSources.h).
// `storage`, when given, is the memory of an earlier picture's pixels, to hold
// this one's without a fresh allocation: what it holds is written over, and it
// is not cleared first where every held pixel comes from the file.
// `bands` is the picture's band rule: the pixels outside the window are
// counted as it draws them (`opaqueOutside`). With `asCodes`, the window is held
// as codes (`picture.rgb555`), the rule taken on each row as it is read, in the
// memory of `codeStorage`; otherwise as the colours read.
WindowResult DecodeBmpWindow(ByteSource& file, const WindowChoice& choose,
                             std::vector<std::uint32_t> storage = {}, const BandRule& bands = {},
                             bool asCodes = false, Rgb555Image codeStorage = {});

// The whole picture, for files known to be small (tests, benchmarks).
DecodeResult DecodeBmp(std::span<const std::uint8_t> file);

// "30000 x 30000 pixels need 3.4 GB": what holding a picture takes.
std::string PictureMemory(std::int64_t width, std::int64_t height);

}  // namespace quenfrel::picture
