#include "bmp/StreamReader.h"

#include <algorithm>
#include <cstring>

namespace quenfrel::bmp {

namespace {
// The first read takes the headers; the pixels are then read in larger pieces.
constexpr std::size_t kFirstChunk = 2048;
constexpr std::size_t kChunk = 64 * 1024;
}  // namespace

bool StreamReader::Has(std::size_t count) {
    if (end_ - begin_ >= count) return true;
    if (ended_) return false;
    // Keep the bytes not yet looked at, at the front, and read behind them.
    const std::size_t kept = end_ - begin_;
    if (begin_ > 0) {
        if (kept > 0) std::memmove(buffer_.data(), buffer_.data() + begin_, kept);
        begin_ = 0;
        end_ = kept;
    }
    const std::size_t wanted = std::max(count, buffer_.empty() ? kFirstChunk : kChunk);
    if (buffer_.size() < wanted) buffer_.resize(wanted);
    while (end_ < count && !ended_) {
        const std::size_t asked = buffer_.size() - end_;
        const std::size_t done = source_.Read(buffer_.data() + end_, asked);
        ended_ = done < asked;  // the end of the file, or a failure the source tells
        end_ += done;
    }
    return end_ - begin_ >= count;
}

std::span<const std::uint8_t> StreamReader::Peek(std::size_t count) {
    Has(count);
    return {buffer_.data() + begin_, std::min(count, end_ - begin_)};
}

std::span<const std::uint8_t> StreamReader::Take(std::size_t count) {
    if (!Has(count)) {
        begin_ = end_;
        return Fail<std::span<const std::uint8_t>>();
    }
    const std::span<const std::uint8_t> taken(buffer_.data() + begin_, count);
    begin_ += count;
    return taken;
}

std::span<const std::uint8_t> StreamReader::TakeUpTo(std::size_t count) {
    Has(count);
    const std::span<const std::uint8_t> taken(buffer_.data() + begin_,
                                              std::min(count, end_ - begin_));
    begin_ += taken.size();
    return taken;
}

void StreamReader::Skip(std::uint64_t count) {
    while (count > 0) {
        const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(count, kChunk));
        if (TakeUpTo(step).size() < step) {
            failed_ = true;
            return;
        }
        count -= step;
    }
}

}  // namespace quenfrel::bmp
