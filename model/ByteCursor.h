// A little-endian reading position over a file's bytes (a patch, a BMP header),
// held in memory or read from a stream (a file, a pipe) a piece at a time. Offsets
// are absolute (counted from the file's first byte), so every problem found can
// be told by its place in the file. A read that does not fit before the end
// leaves the cursor where it was and says so. From a stream, only the bytes not
// yet passed are kept, in a buffer that grows to the largest piece asked for at
// once, never to what a count in the file claims. A source that reads at any
// offset (a regular file) also lets the cursor jump ahead without reading what
// it passes. Sources are in ByteSources.h.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace quenfrel {

// Where a stream's bytes come from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `count` bytes into `into` and returns how many; 0 only at the
    // end. Throws when reading fails.
    virtual std::size_t Read(std::uint8_t* into, std::size_t count) = 0;
    // The whole size, when it was known on opening (a regular file, bytes in
    // memory), so that counts the file claims can be checked before reading on.
    virtual std::optional<std::uint64_t> Size() const { return std::nullopt; }
    // Whether ReadAt works: reads that begin anywhere, from several threads at
    // once, and leave the place of Read alone.
    virtual bool ReadsAt() const { return false; }
    // Reads up to `count` bytes from `offset` on into `into`, as Read does.
    virtual std::size_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) {
        (void)offset, (void)into, (void)count;
        throw std::logic_error("this source is read in order only");
    }
};

class ByteCursor {
public:
    // Every byte at hand: nothing is copied.
    explicit ByteCursor(std::span<const std::uint8_t> bytes)
        : data_(bytes.data()), end_(bytes.size()) {}
    // Bytes read from `source` as they are needed, `chunk` bytes at a time.
    explicit ByteCursor(ByteSource& source, std::size_t chunk = std::size_t{1} << 18)
        : source_(&source), buffer_(chunk) {
        data_ = buffer_.data();
    }
    // Bytes of a file that begin at `offset` of it: offsets stay the file's.
    ByteCursor(std::span<const std::uint8_t> bytes, std::size_t offset)
        : data_(bytes.data()), base_(offset), end_(bytes.size()) {}
    ByteCursor(const ByteCursor&) = delete;
    ByteCursor& operator=(const ByteCursor&) = delete;

    std::size_t Offset() const { return base_ + pos_; }
    // The stream read, when there is one.
    ByteSource* Source() const { return source_; }

    // The next `count` bytes, or fewer where the file ends first; the cursor does
    // not move. The bytes stay valid until the cursor's next call.
    std::span<const std::uint8_t> Ahead(std::size_t count) {
        if (end_ - pos_ < count) Fill(count);
        return {data_ + pos_, std::min(count, end_ - pos_)};
    }
    bool AtEnd() { return Ahead(1).empty(); }
    // The bytes from the cursor that are already at hand, without reading more.
    std::span<const std::uint8_t> AtHand() const { return {data_ + pos_, end_ - pos_}; }

    // An unsigned or signed integer of 1, 2 or 4 bytes.
    template <typename T>
    std::optional<T> Read() {
        static_assert(std::is_integral_v<T> &&
                      (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4));
        const std::span<const std::uint8_t> bytes = Ahead(sizeof(T));
        if (bytes.size() < sizeof(T)) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) value |= std::uint32_t{bytes[i]} << (8 * i);
        pos_ += sizeof(T);
        return static_cast<T>(static_cast<std::make_unsigned_t<T>>(value));
    }

    // The next `count` bytes, valid until the cursor's next call, or nothing when
    // fewer remain.
    std::optional<std::span<const std::uint8_t>> ReadBytes(std::size_t count) {
        const std::span<const std::uint8_t> bytes = Ahead(count);
        if (bytes.size() < count) return std::nullopt;
        pos_ += count;
        return bytes;
    }

    // Moves on to `offset`, or to the end of the file when that comes first, and
    // returns where the cursor stands. What is passed is not kept.
    std::size_t SkipTo(std::size_t offset) {
        while (Offset() < offset) {
            if (pos_ == end_ && !Fill(1)) break;
            pos_ += std::min(end_ - pos_, offset - Offset());
        }
        return Offset();
    }

    // As SkipTo, to an offset that the file reaches, but from a source that
    // ReadsAt() the bytes passed are not read: from there on the cursor reads
    // at its offsets.
    std::size_t JumpTo(std::size_t offset) {
        if (!source_ || !source_->ReadsAt() || offset <= base_ + end_) return SkipTo(offset);
        base_ = offset;
        pos_ = end_ = 0;
        readsAt_ = true;
        return offset;
    }

private:
    // Keeps the bytes not yet passed and reads until `count` of them are at hand
    // or the stream ends. Returns whether they are.
    bool Fill(std::size_t count) {
        if (!source_ || ended_) return end_ - pos_ >= count;
        std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
        base_ += pos_;
        end_ -= pos_;
        pos_ = 0;
        if (buffer_.size() < count) buffer_.resize(count);
        data_ = buffer_.data();
        while (end_ < count) {
            std::uint8_t* const into = buffer_.data() + end_;
            const std::size_t room = buffer_.size() - end_;
            const std::size_t got =
                readsAt_ ? source_->ReadAt(base_ + end_, into, room) : source_->Read(into, room);
            if (got == 0) {
                ended_ = true;
                break;
            }
            end_ += got;
        }
        return end_ >= count;
    }

    ByteSource* source_ = nullptr;
    std::vector<std::uint8_t> buffer_;
    const std::uint8_t* data_ = nullptr;
    std::size_t base_ = 0;  // the offset of data_[0] in the file
    std::size_t pos_ = 0;   // of the cursor, in data_
    std::size_t end_ = 0;   // of the bytes at hand, in data_
    bool ended_ = false;    // the source has no more bytes
    bool readsAt_ = false;  // reads at its offsets, having jumped
};

}  // namespace quenfrel
