// Turns the pixels of a frame's runs, as its encoding left them (each one's
// place among the frame's own colours), into the palette slots those colours
// were given, run after run in order, counting the pixels whose colour found
// the palette full. The runs are filled in place (FillFrameIndices) or their
// slots written straight into a frame's record, in the same one pass.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "model/FrameColours.h"

namespace quenfrel {

struct FrameSlots;

class FrameIndexMap {
public:
    // Throws std::logic_error when the slots are not those of the colours.
    FrameIndexMap(const FrameColours& colours, const FrameSlots& slots);

    // Every pixel's place is its slot, as in an animation's first frame: runs
    // filled in place stay as they are.
    bool KeepsPlaces() const { return kind_ == Kind::kSame; }
    // The slots of the next run's pixels into `out`, which may be `pixels`
    // itself. Throws std::logic_error past the pixels the colours have.
    void Run(std::span<const std::uint8_t> pixels, std::uint8_t* out);
    std::size_t LostPixels() const { return lost_; }

private:
    enum class Kind { kSame, kByte, kByteLost, kWide };
    Kind kind_ = Kind::kSame;
    // Per place, for a frame of few colours: its slot, and the slot's byte.
    std::array<std::uint16_t, 256> slotOf_{};
    std::array<std::uint8_t, 256> byteOf_{};
    // For a frame of more colours than a palette holds: each pixel's place, in run order.
    const std::uint16_t* next_ = nullptr;
    const std::uint16_t* end_ = nullptr;
    const std::uint16_t* wideSlots_ = nullptr;
    std::size_t lost_ = 0;
};

}  // namespace quenfrel
