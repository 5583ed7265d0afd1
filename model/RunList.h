// A frame's run list in one buffer, laid out as the frame's record lays out its
// runs: each run's header word, little-endian, then one palette index a pixel,
// RunLength(header) of them; after the last run, kRunListEnd. Made and let go
// in one piece, and written out as it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <vector>

namespace quenfrel {

// The header word that ends every run list. Read as a run it would mean x offset
// 511, y offset -9, length 4095; the encoder never produces that run.
inline constexpr std::uint32_t kRunListEnd = 0x7FFF7FFF;

class RunList {
public:
    // Empty until the frame is first encoded; then it holds the terminator at least.
    bool Encoded() const { return !bytes_.empty(); }
    std::span<const std::uint8_t> Bytes() const { return bytes_; }

    // Calls `visit(header, indices)` for each run, in order; the indices are
    // writable through a list that is. Throws std::logic_error where a run
    // reaches past the buffer.
    template <typename Visit>
    void ForEach(Visit visit) const {
        Walk(bytes_.data(), bytes_.size(), visit);
    }
    template <typename Visit>
    void ForEach(Visit visit) {
        Walk(bytes_.data(), bytes_.size(), visit);
    }

    // Takes these bytes as the list's, laid out as above by the caller; every
    // walk checks them again.
    void Assign(std::span<const std::uint8_t> bytes) { bytes_.assign(bytes.begin(), bytes.end()); }

private:
    template <typename Byte, typename Visit>
    static void Walk(Byte* bytes, std::size_t size, Visit& visit) {
        std::size_t at = 0;
        while (at < size) {
            if (size - at < 4) break;
            std::uint32_t header = 0;
            for (int k = 0; k < 4; ++k) header |= std::uint32_t{bytes[at + k]} << (8 * k);
            at += 4;
            if (header == kRunListEnd) {
                if (at == size) return;
                break;
            }
            const std::size_t length = header & 0xFFFu;
            if (size - at < length) break;
            visit(header, std::span<Byte>(bytes + at, length));
            at += length;
        }
        if (size != 0) throw std::logic_error("a run list reaches past its buffer");
    }

    std::vector<std::uint8_t> bytes_;
};

// The list of runs with these headers and lengths, in order, and its
// terminator. Each run takes the next `length` bytes of `indices`, or zeros
// when `indices` is empty. Throws std::logic_error where a length is not its
// header's, or the indices are not as many as the lengths take.
RunList MakeRunList(std::span<const std::uint32_t> headers, std::span<const std::uint32_t> lengths,
                    std::span<const std::uint8_t> indices);

}  // namespace quenfrel
