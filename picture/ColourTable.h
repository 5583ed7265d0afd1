// The colour table of a palettized ".bmp" file.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "picture/BmpHeader.h"

namespace quenfrel::picture {

// 256 colours as 0x00BBGGRR. Entries the file does not hold are black, as the
// platform's loader shows pixels whose index lies beyond the stored palette.
using ColourTable = std::array<std::uint32_t, 256>;

// Reads the palette the header describes; ParseHeader has checked that it lies
// within the file.
ColourTable ReadColourTable(std::span<const std::uint8_t> file, const BmpHeader& header);

}  // namespace quenfrel::picture
