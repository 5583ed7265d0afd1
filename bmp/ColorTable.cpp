#include "bmp/ColorTable.h"

#include "bmp/ByteReader.h"

namespace quenfrel::bmp {

ColorTable ReadColorTable(std::span<const std::uint8_t> file, const BmpHeader& header) {
    ColorTable palette{};
    ByteReader reader(file, header.paletteOffset);
    for (std::uint32_t i = 0; i < header.paletteEntries && i < palette.size(); ++i) {
        // Stored blue, green, red (and a reserved byte unless in a core header).
        std::uint32_t blue = reader.U8();
        std::uint32_t green = reader.U8();
        std::uint32_t red = reader.U8();
        if (header.paletteEntrySize == 4) reader.U8();
        palette[i] = red | green << 8 | blue << 16;
    }
    return palette;
}

}  // namespace quenfrel::bmp
