/*
 * Translates each pixel's place among the frame's own colours into a palette slot. The constructor
 * picks one of four ways from the colours and slots, and Run() follows that choice: leave or copy
 * the bytes, look them up, look them up counting lost ones, or read a separate per-pixel list. The
 * wide way keeps a cursor between calls, so runs must come in the frame's order, and the lost
 * count grows over them.
 */
#include "model/FrameIndexMap.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "model/FrameEncoder.h"

namespace quenfrel {

FrameIndexMap::FrameIndexMap(const FrameColours& colours, const FrameSlots& slots) {
    if (!colours.pixels.empty()) {
        // Only pointers are kept here, so the colours and slots must outlive the map.
        kind_ = Kind::kWide;
        next_ = colours.pixels.data();
        end_ = next_ + colours.pixels.size();
        wideSlots_ = slots.slots.data();
        return;
    }
    // Each run's pixel holds its place: a byte.
    if (slots.slots.size() > slotOf_.size())
        throw std::logic_error("a frame's colours do not match its runs");
    std::copy(slots.slots.begin(), slots.slots.end(), slotOf_.begin());
    bool same = true;
    for (std::size_t place = 0; place < slots.slots.size(); ++place)
        same = same && slotOf_[place] == place;
    const bool anyLost = std::any_of(slots.slots.begin(), slots.slots.end(),
                                     [](std::uint16_t slot) { return slot >= kLostSlot; });
    // A lost slot is at least 0x100 and a place at most 0xFF, so kSame also means that nothing was
    // lost. Slots {0, 1, 2} give kSame, {0, 7} kByte and {0, 0x100} kByteLost.
    kind_ = same ? Kind::kSame : anyLost ? Kind::kByteLost : Kind::kByte;
    for (std::size_t place = 0; place < byteOf_.size(); ++place)
        byteOf_[place] = static_cast<std::uint8_t>(slotOf_[place]);
}

void FrameIndexMap::Run(std::span<const std::uint8_t> pixels, std::uint8_t* out) {
    switch (kind_) {
        case Kind::kSame:
            if (out != pixels.data()) std::copy(pixels.begin(), pixels.end(), out);
            return;
        case Kind::kByte: {
            // Eight bytes put together and stored at once: the compiler's own
            // vector of lookups stalls on its store.
            std::size_t i = 0;
            for (; i + 8 <= pixels.size(); i += 8) {
                // All eight pixels are read before the store, so `out` may be `pixels` itself.
                std::uint64_t word = 0;
                for (std::size_t k = 0; k < 8; ++k)
                    word |= std::uint64_t{byteOf_[pixels[i + k]]} << (8 * k);
                std::memcpy(out + i, &word, 8);
            }
            for (; i < pixels.size(); ++i) out[i] = byteOf_[pixels[i]];
            return;
        }
        case Kind::kByteLost:
            for (std::uint8_t pixel : pixels) {
                // Slot 0x100 writes byte 0 and adds one to the lost count; slot 0x07 writes 7 and
                // adds nothing.
                const std::uint16_t slot = slotOf_[pixel];
                *out++ = static_cast<std::uint8_t>(slot);
                lost_ += slot / kLostSlot;
            }
            return;
        case Kind::kWide:
            if (static_cast<std::size_t>(end_ - next_) < pixels.size())
                throw std::logic_error("a frame's colours do not match its runs");
            // The run's bytes give only its length here: the places come from the cursor.
            for (std::size_t i = 0; i < pixels.size(); ++i) {
                const std::uint16_t slot = wideSlots_[*next_++];
                out[i] = static_cast<std::uint8_t>(slot);
                lost_ += slot / kLostSlot;
            }
            return;
    }
}

}  // namespace quenfrel
