// FindOrAddPaletteIndex answered from a reverse index over all 32768 RGB555
// values instead of a scan of the slots, with the same answers: the first slot
// that holds the colour, else the first free slot, else 0 for a full palette.
#pragma once

#include <array>
#include <cstdint>

#include "model/Records.h"

namespace quenfrel {

class PaletteIndex {
public:
    // Indexes what the palette already holds; the palette is filled through this
    // object from then on and must outlive it.
    explicit PaletteIndex(Palette& palette) : palette_(palette) {
        slotOf_.fill(kAbsent);
        for (std::size_t slot = kPaletteSize; slot-- > 0;) {
            const std::uint16_t held = palette[slot];
            if (held != 0 && held < 0x8000) slotOf_[held] = static_cast<std::int16_t>(slot);
        }
        nextFree_ = NextFreeFrom(0);
    }

    // `color` must be an RGB555 value (bit 15 clear) that is not transparent.
    std::uint8_t FindOrAdd(std::uint16_t color) {
        const std::int16_t known = slotOf_[color & 0x7FFF];
        if (known != kAbsent) return static_cast<std::uint8_t>(known);
        if (nextFree_ == kPaletteSize) return 0;
        const std::size_t slot = nextFree_;
        palette_[slot] = color;
        slotOf_[color & 0x7FFF] = static_cast<std::int16_t>(slot);
        nextFree_ = NextFreeFrom(slot + 1);
        return static_cast<std::uint8_t>(slot);
    }

private:
    static constexpr std::int16_t kAbsent = -1;

    std::size_t NextFreeFrom(std::size_t slot) const {
        while (slot < kPaletteSize && palette_[slot] != 0) ++slot;
        return slot;
    }

    Palette& palette_;
    std::array<std::int16_t, 32768> slotOf_;
    std::size_t nextFree_ = 0;
};

}  // namespace quenfrel
