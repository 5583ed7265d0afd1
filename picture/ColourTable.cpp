#include "picture/ColourTable.h"

#include "model/ByteCursor.h"

namespace quenfrel::picture {

ColourTable ReadColourTable(std::span<const std::uint8_t> file, const BmpHeader& header) {
    ColourTable palette{};
    ByteCursor reader(file);
    reader.SkipTo(header.paletteOffset);
    // An entry cut off by the end of the file reads as black.
    const auto next = [&reader] { return std::uint32_t{reader.Read<std::uint8_t>().value_or(0)}; };
    for (std::uint32_t i = 0; i < header.paletteEntries && i < palette.size(); ++i) {
        // Stored blue, green, red (and a reserved byte unless in a core header).
        std::uint32_t blue = next();
        std::uint32_t green = next();
        std::uint32_t red = next();
        if (header.paletteEntrySize == 4) next();
        palette[i] = red | green << 8 | blue << 16;
    }
    return palette;
}

}  // namespace quenfrel::picture
