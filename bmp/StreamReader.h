// Reads a ByteSource front to back through a buffer that holds only what is
// being looked at. Like ByteCursor it never reads past the end: a read beyond it
// yields zeros and marks the reader as failed, so a parser checks once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bmp/ByteSource.h"

namespace quenfrel::bmp {

class StreamReader {
public:
    explicit StreamReader(ByteSource& source) : source_(source) {}

    bool Failed() const { return failed_; }
    // Whether `count` more bytes are there; reads them into the buffer if needed.
    bool Has(std::size_t count);
    // The next bytes, at most `count` of them, without going past them.
    std::span<const std::uint8_t> Peek(std::size_t count);

    std::uint8_t U8() {
        if (!Has(1)) return Fail<std::uint8_t>();
        return buffer_[begin_++];
    }
    // The next `count` bytes (valid until the next call), or an empty span (and
    // failure) when fewer remain.
    std::span<const std::uint8_t> Take(std::size_t count);
    // The next bytes, at most `count`: fewer only at the end.
    std::span<const std::uint8_t> TakeUpTo(std::size_t count);
    void Skip(std::uint64_t count);

private:
    template <typename T>
    T Fail() {
        failed_ = true;
        return T{};
    }

    ByteSource& source_;
    std::vector<std::uint8_t> buffer_;
    std::size_t begin_ = 0;  // the next byte in buffer_
    std::size_t end_ = 0;    // after the last byte read into buffer_
    bool ended_ = false;     // the source has nothing more
    bool failed_ = false;
};

}  // namespace quenfrel::bmp
