// FindOrAddPaletteIndex answered from a reverse index over all 32768 RGB555
// values instead of a scan of the slots, with the same answers: the first slot
// that holds the colour, else the first free slot, else 0 for a full palette.
#pragma once

#include <array>
#include <cstdint>

#include "model/Color.h"
#include "model/Records.h"

namespace quenfrel {

class PaletteIndex {
public:
    // Codes of Code(): a slot 0..255, or one of these two.
    static constexpr std::uint16_t kNew = 0x100;          // not held, and a slot is free
    static constexpr std::uint16_t kTransparent = 0x200;  // white, black: never looked up

    // Indexes what the palette already holds; the palette is filled through this
    // object from then on and must outlive it.
    explicit PaletteIndex(Palette& palette) : palette_(palette) {
        codes_.fill(kNew);
        for (std::size_t slot = kPaletteSize; slot-- > 0;) {
            const std::uint16_t held = palette[slot];
            if (held != 0 && held < 0x8000) codes_[held] = static_cast<std::uint16_t>(slot);
        }
        codes_[kTransparentWhite] = kTransparent;
        codes_[kTransparentBlack] = kTransparent;
        nextFree_ = NextFreeFrom(0);
    }

    // One load tells the encoder what to do with a pixel: a known slot (which
    // is also the answer, 0, for any colour once the palette is full), kNew, or
    // kTransparent. `color` must be an RGB555 value (bit 15 clear).
    std::uint16_t Code(std::uint16_t color) const { return codes_[color & 0x7FFF]; }

    // `color` must not be transparent.
    std::uint8_t FindOrAdd(std::uint16_t color) {
        const std::uint16_t code = Code(color);
        return code < kNew ? static_cast<std::uint8_t>(code) : Add(color);
    }

    // Stores a colour whose code is kNew in the first free slot.
    std::uint8_t Add(std::uint16_t color) {
        const std::size_t slot = nextFree_;
        palette_[slot] = color;
        codes_[color & 0x7FFF] = static_cast<std::uint16_t>(slot);
        nextFree_ = NextFreeFrom(slot + 1);
        return static_cast<std::uint8_t>(slot);
    }

private:
    // Once no slot is free, every colour not held answers 0.
    std::size_t NextFreeFrom(std::size_t slot) {
        while (slot < kPaletteSize && palette_[slot] != 0) ++slot;
        if (slot == kPaletteSize) {
            for (std::uint16_t& code : codes_) code = code == kNew ? 0 : code;
        }
        return slot;
    }

    Palette& palette_;
    std::array<std::uint16_t, 32768> codes_;
    std::size_t nextFree_ = 0;
};

}  // namespace quenfrel
