// A reader over a file's bytes that never reads past their end: a read beyond
// the end yields zeros and marks the reader as failed, so a parser checks once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quenfrel::bmp {

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes, std::size_t offset = 0)
        : bytes_(bytes),
          pos_(offset <= bytes.size() ? offset : bytes.size()),
          failed_(offset > bytes.size()) {}

    std::size_t Position() const { return pos_; }
    std::size_t Remaining() const { return bytes_.size() - pos_; }
    bool Has(std::size_t count) const { return count <= Remaining(); }
    bool Failed() const { return failed_; }

    std::uint8_t U8() {
        if (!Has(1)) return Fail<std::uint8_t>();
        return bytes_[pos_++];
    }
    std::uint16_t U16() {
        if (!Has(2)) return Fail<std::uint16_t>();
        auto value = static_cast<std::uint16_t>(bytes_[pos_] | bytes_[pos_ + 1] << 8);
        pos_ += 2;
        return value;
    }
    std::uint32_t U32() {
        if (!Has(4)) return Fail<std::uint32_t>();
        std::uint32_t value = std::uint32_t{bytes_[pos_]} | std::uint32_t{bytes_[pos_ + 1]} << 8 |
                              std::uint32_t{bytes_[pos_ + 2]} << 16 |
                              std::uint32_t{bytes_[pos_ + 3]} << 24;
        pos_ += 4;
        return value;
    }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }

    // The next `count` bytes, or an empty span (and failure) when fewer remain.
    std::span<const std::uint8_t> Take(std::size_t count) {
        if (!Has(count)) return Fail<std::span<const std::uint8_t>>();
        auto taken = bytes_.subspan(pos_, count);
        pos_ += count;
        return taken;
    }
    void Skip(std::size_t count) {
        if (!Has(count)) {
            Fail<int>();
            return;
        }
        pos_ += count;
    }

private:
    template <typename T>
    T Fail() {
        failed_ = true;
        pos_ = bytes_.size();
        return T{};
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_;
    bool failed_;
};

}  // namespace quenfrel::bmp
