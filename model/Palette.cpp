/*
 * Looks a colour up by scanning the slots, first for the colour itself and only then for a zero,
 * which marks a free slot.
 */
#include "model/Palette.h"

namespace quenfrel {

std::uint8_t FindOrAddPaletteIndex(Palette& palette, std::uint16_t colour) {
    for (std::size_t slot = 0; slot < kPaletteSize; ++slot) {
        if (palette[slot] == colour) return static_cast<std::uint8_t>(slot);
    }
    // Waiting for the full search keeps a colour held behind a free slot from being stored twice.
    for (std::size_t slot = 0; slot < kPaletteSize; ++slot) {
        if (palette[slot] == 0) {
            palette[slot] = colour;
            return static_cast<std::uint8_t>(slot);
        }
    }
    return 0;
}

}  // namespace quenfrel
