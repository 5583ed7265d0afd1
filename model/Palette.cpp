#include "model/Palette.h"

namespace quenfrel {

std::uint8_t FindOrAddPaletteIndex(Palette& palette, std::uint16_t color) {
    for (std::size_t slot = 0; slot < kPaletteSize; ++slot) {
        if (palette[slot] == color) return static_cast<std::uint8_t>(slot);
    }
    for (std::size_t slot = 0; slot < kPaletteSize; ++slot) {
        if (palette[slot] == 0) {
            palette[slot] = color;
            return static_cast<std::uint8_t>(slot);
        }
    }
    return 0;
}

}  // namespace quenfrel
