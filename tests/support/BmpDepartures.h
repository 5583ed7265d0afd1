// The files of the BMP conformance suite (tests/data/bmpsuite) whose pixels
// the decoder reads otherwise than the platform's loader, and why. The decoder's
// test against the loader's recorded pixels and the window's test against the
// loader itself, under Wine, both go by it.
#pragma once

#include <string>

namespace quenfrel::test {

// Where the decoder parts from the loader's pixels. Every other file must give
// exactly the loader's pixels, or be refused where the loader refused it.
// clang-format off
//
// | file                | loader (Wine)       | here                  | why                          |
// |---------------------|---------------------|-----------------------|------------------------------|
// | g/pal8topdown       | all black           | same as g/pal8        | top-down rows are plain; the |
// |                     |                     |                       | loader blanks every top-down |
// |                     |                     |                       | file                         |
// | q/pal2, pal2color   | all black           | read (4 colours)      | 2 bits per pixel is read; bit|
// |                     |                     |                       | order checked by a fixture   |
// | q/rgba32abf         | all black           | same as q/rgba32-2    | BI_ALPHABITFIELDS, same masks|
// | q/rgb32h52          | refused             | same as q/rgb32-xbgr  | 52-byte (V2) header is read  |
// | q/rgba32h56         | refused             | same as q/rgba32-2    | 56-byte (V3) header is read  |
// | q/rgb24jpeg, png    | all black           | refused               | embedded JPEG/PNG not decoded|
// | q/rgba64            | all black           | refused               | 64 bits per pixel not read   |
// | q/pal1huffmsb,      | refused             | refused               | OS/2 2.x header not read     |
// | pal8os2v2*, rle24   |                     |                       |                              |
// | b/badbitcount       | all black           | refused               | 30000 bits per pixel         |
// | b/badwidth          | all black           | refused               | negative width               |
// | b/rletopdown        | all black           | refused               | RLE cannot be top-down       |
// | b/shortfile         | rows present, rest  | refused               | pixel data runs past the end |
// |                     | black               |                       | of the file                  |
// clang-format on
enum class Expect { kRefused, kSameAs, kRead };
struct Departure {
    const char* file;
    Expect expect;
    const char* sameAs;  // set/name of the file whose loader pixels this one must give
};
inline const Departure kDepartures[] = {
    {"g/pal8topdown.bmp", Expect::kSameAs, "g/pal8.bmp"},
    {"q/pal2.bmp", Expect::kRead, nullptr},
    {"q/pal2color.bmp", Expect::kRead, nullptr},
    {"q/rgba32abf.bmp", Expect::kSameAs, "q/rgba32-2.bmp"},
    {"q/rgb32h52.bmp", Expect::kSameAs, "q/rgb32-xbgr.bmp"},
    {"q/rgba32h56.bmp", Expect::kSameAs, "q/rgba32-2.bmp"},
    {"q/rgb24jpeg.bmp", Expect::kRefused, nullptr},
    {"q/rgb24png.bmp", Expect::kRefused, nullptr},
    {"q/rgba64.bmp", Expect::kRefused, nullptr},
    {"b/badbitcount.bmp", Expect::kRefused, nullptr},
    {"b/badwidth.bmp", Expect::kRefused, nullptr},
    {"b/rletopdown.bmp", Expect::kRefused, nullptr},
    {"b/shortfile.bmp", Expect::kRefused, nullptr},
};

// The departure of the file "set/name", or null.
inline const Departure* FindDeparture(const std::string& file) {
    for (const Departure& d : kDepartures)
        if (file == d.file) return &d;
    return nullptr;
}

}  // namespace quenfrel::test
