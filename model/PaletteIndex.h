// FindOrAddPaletteIndex answered from a reverse index over all 32768 RGB555
// values instead of a scan of the slots, with the same answers: the first slot
// that holds the colour, else the first free slot, else 0 for a full palette.
// It counts the lookups that got 0 for want of a free slot.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "model/Colour.h"
#include "model/Records.h"

namespace quenfrel {

class PaletteIndex {
public:
    // Codes of Code(): a slot 0..255, or one of these. The two that need more
    // than a lookup have bit 15 set; a lost code is slot 0 plus kLost. Eight
    // codes summed thus tell both at once: kNew or above where one needs more,
    // else kLost times the lost ones (eight slots sum to less than kLost).
    static constexpr std::uint16_t kNew = 0x8080;  // not held, and not yet looked up as lost
    static constexpr std::uint16_t kTransparent = 0xC000;  // white, black: never looked up
    // Once the palette is full, a colour not held has slot 0 with this bit from
    // its first Add() on: its low byte is the answer, and the bit counts it as
    // lost without a branch.
    static constexpr std::uint16_t kLost = 0x800;
    static_assert(8 * 255 < kLost && 8 * kLost <= kNew && kNew < kTransparent);

    // Whether a code needs Add() (kNew) or ends a run (kTransparent).
    static constexpr bool NeedsMore(std::uint16_t code) { return (code & 0x8000) != 0; }
    // 1 for a code of a colour that found the palette full.
    static constexpr std::uint16_t LostBy(std::uint16_t code) { return code >> 11; }

    // Indexes what the palette already holds; the palette is filled through this
    // object from then on and must outlive it.
    explicit PaletteIndex(Palette& palette) {
        // Every byte of kNew is the same: the table is filled as bytes, many a store.
        static_assert(kNew == 0x8080);
        std::memset(codes_.data(), 0x80, sizeof codes_);
        Reindex(palette);
    }

    // Indexes another palette as the constructor would, resetting only the
    // colours this index has set: far less than the whole table for a frame
    // encoded alone, which gets a palette index each time.
    void Reindex(Palette& palette) {
        for (const std::uint16_t colour : set_) codes_[colour] = kNew;
        set_.clear();
        palette_ = &palette;
        lost_ = 0;
        // The earlier of two slots holding a colour is the one found; white and
        // black end runs and are never looked up as held.
        for (std::size_t slot = kPaletteSize; slot-- > 0;) {
            const std::uint16_t held = palette[slot];
            if (held != 0 && held < kTransparentWhite) {
                codes_[held] = static_cast<std::uint16_t>(slot);
                set_.push_back(held);
            }
        }
        codes_[kTransparentWhite] = kTransparent;
        codes_[kTransparentBlack] = kTransparent;
        nextFree_ = NextFreeFrom(0);
    }

    // One load tells the encoder what to do with a pixel: a known slot, kNew
    // (a colour not held, whether or not a slot is free), or kTransparent.
    // `colour` must be an RGB555 value (bit 15 clear).
    std::uint16_t Code(std::uint16_t colour) const { return codes_[colour & 0x7FFF]; }

    // The codes of all 32768 colours, for lookups many at a time.
    const std::uint16_t* Table() const { return codes_.data(); }

    // Whether a slot holds `colour` (an RGB555 value).
    bool Holds(std::uint16_t colour) const { return Code(colour) < kPaletteSize; }

    // `colour` must not be transparent.
    std::uint8_t FindOrAdd(std::uint16_t colour) {
        const std::uint16_t code = Code(colour);
        if (NeedsMore(code)) return Add(colour);
        lost_ += LostBy(code);
        return static_cast<std::uint8_t>(code);
    }

    // Stores a colour whose code is kNew in the first free slot; with none
    // free, answers 0 and counts the lookup as lost.
    std::uint8_t Add(std::uint16_t colour) {
        set_.push_back(colour & 0x7FFF);  // called once a colour: its code is kNew until now
        if (nextFree_ == kPaletteSize) {
            // Its later lookups answer slot 0, lost, without a call.
            codes_[colour & 0x7FFF] = kLost;
            ++lost_;
            return 0;
        }
        const std::size_t slot = nextFree_;
        (*palette_)[slot] = colour;
        codes_[colour & 0x7FFF] = static_cast<std::uint16_t>(slot);
        nextFree_ = NextFreeFrom(slot + 1);
        return static_cast<std::uint8_t>(slot);
    }

    // Adds lookups counted by the caller from LostBy().
    void CountLost(std::size_t lookups) { lost_ += lookups; }

    // Lookups so far of colours that found every slot taken and got slot 0.
    std::size_t Lost() const { return lost_; }

private:
    std::size_t NextFreeFrom(std::size_t slot) {
        const Palette& palette = *palette_;
        while (slot < kPaletteSize && palette[slot] != 0) ++slot;
        return slot;
    }

    Palette* palette_ = nullptr;
    std::array<std::uint16_t, 32768> codes_;
    std::vector<std::uint16_t> set_;  // the colours whose codes are neither kNew nor kTransparent
    std::size_t nextFree_ = 0;
    std::size_t lost_ = 0;
};

}  // namespace quenfrel
