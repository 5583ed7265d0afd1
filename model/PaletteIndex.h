// FindOrAddPaletteIndex answered from a reverse index over all 32768 RGB555
// values instead of a scan of the slots, with the same answers: the first slot
// that holds the colour, else the first free slot, else 0 for a full palette.
// It counts the lookups that got 0 for want of a free slot.
#pragma once

#include <array>
#include <cstdint>

#include "model/Color.h"
#include "model/Records.h"

namespace quenfrel {

class PaletteIndex {
public:
    // Codes of Code(): a slot 0..255, or one of these two.
    static constexpr std::uint16_t kNew = 0x100;          // not held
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

    // One load tells the encoder what to do with a pixel: a known slot, kNew
    // (a colour not held, whether or not a slot is free), or kTransparent.
    // `color` must be an RGB555 value (bit 15 clear).
    std::uint16_t Code(std::uint16_t color) const { return codes_[color & 0x7FFF]; }

    // `color` must not be transparent.
    std::uint8_t FindOrAdd(std::uint16_t color) {
        const std::uint16_t code = Code(color);
        return code < kNew ? static_cast<std::uint8_t>(code) : Add(color);
    }

    // Stores a colour whose code is kNew in the first free slot; with none
    // free, answers 0 and counts the lookup as lost.
    std::uint8_t Add(std::uint16_t color) {
        if (nextFree_ == kPaletteSize) {
            ++lost_;
            return 0;
        }
        const std::size_t slot = nextFree_;
        palette_[slot] = color;
        codes_[color & 0x7FFF] = static_cast<std::uint16_t>(slot);
        nextFree_ = NextFreeFrom(slot + 1);
        return static_cast<std::uint8_t>(slot);
    }

    // Lookups so far of colours that found every slot taken and got slot 0.
    std::size_t Lost() const { return lost_; }

private:
    std::size_t NextFreeFrom(std::size_t slot) {
        while (slot < kPaletteSize && palette_[slot] != 0) ++slot;
        return slot;
    }

    Palette& palette_;
    std::array<std::uint16_t, 32768> codes_;
    std::size_t nextFree_ = 0;
    std::size_t lost_ = 0;
};

}  // namespace quenfrel
