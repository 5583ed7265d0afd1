// A bounded, little-endian reading position over a patch file's bytes. Offsets
// are absolute (counted from the file's first byte), so every problem found can
// be told by its place in the file. A read that does not fit leaves the cursor
// where it was and says so; nothing is ever read past the cursor's end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>

namespace quenfrel {

class ByteCursor {
public:
    explicit ByteCursor(std::span<const std::uint8_t> bytes)
        : bytes_(bytes), pos_(0), end_(bytes.size()) {}

    std::size_t Offset() const { return pos_; }
    std::size_t End() const { return end_; }
    std::size_t Remaining() const { return end_ - pos_; }
    bool Has(std::size_t count) const { return count <= Remaining(); }

    // An unsigned or signed integer of 1, 2 or 4 bytes, little-endian.
    template <typename T>
    std::optional<T> Read() {
        static_assert(std::is_integral_v<T> &&
                      (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4));
        if (!Has(sizeof(T))) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            value |= std::uint32_t{bytes_[pos_ + i]} << (8 * i);
        pos_ += sizeof(T);
        return static_cast<T>(static_cast<std::make_unsigned_t<T>>(value));
    }

    // The next `count` bytes, or nothing when fewer remain.
    std::optional<std::span<const std::uint8_t>> Take(std::size_t count) {
        if (!Has(count)) return std::nullopt;
        auto taken = bytes_.subspan(pos_, count);
        pos_ += count;
        return taken;
    }

    // A cursor over the next `count` bytes, or over fewer where this one ends first.
    // This cursor does not move.
    ByteCursor Window(std::size_t count) const {
        ByteCursor window = *this;
        window.end_ = pos_ + std::min(count, Remaining());
        return window;
    }

    // Moves to `offset`, which must lie between this position and the end.
    void MoveTo(std::size_t offset) { pos_ = std::clamp(offset, pos_, end_); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_;
    std::size_t end_;
};

}  // namespace quenfrel
