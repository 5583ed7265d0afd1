// Gathers what is written into large writes to the sink beneath (about 1 MB
// each), so that a patch of ten thousand small records takes a few dozen
// system calls, not ten thousand. A write back into bytes still gathered is
// made in memory. Hold() keeps the bytes from where it is called in memory
// until Release() (up to kHeldAtMost of them): an entry's head, written back
// once its records are done, then goes out with them, never by a seek.
// Flush() sends what is left; a sink destroyed without it drops the rest (the
// patch failed anyway).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "base/ByteSink.h"

namespace quenfrel {

class GatheringSink : public base::ByteSink {
public:
    static constexpr std::size_t kWriteSize = std::size_t{1} << 20;
    // Beyond this, what is held goes out too, and is written back beneath.
    static constexpr std::size_t kHeldAtMost = std::size_t{2} << 20;

    explicit GatheringSink(base::ByteSink& out) : out_(out), sent_(out.Position()) {
        gathered_.reserve(kWriteSize);
    }

    void Write(const void* buffer, std::size_t count) override {
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        if (gathered_.size() + count > kWriteSize) {
            SendBeforeHeld();
            if (!holding_ || gathered_.size() + count > kHeldAtMost) Flush();
            if (gathered_.empty() && count >= kWriteSize) {  // a large block goes straight through
                out_.Write(bytes, count);
                sent_ += count;
                return;
            }
        }
        gathered_.insert(gathered_.end(), bytes, bytes + count);
    }
    bool CanWriteBack() const override { return out_.CanWriteBack(); }
    std::uint64_t Position() const override { return sent_ + gathered_.size(); }
    void WriteBack(std::uint64_t offset, const void* buffer, std::size_t count) override {
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        if (offset < sent_) {  // the part already sent is written back beneath
            const std::size_t before =
                static_cast<std::size_t>(std::min<std::uint64_t>(count, sent_ - offset));
            out_.WriteBack(offset, bytes, before);
            offset += before;
            bytes += before;
            count -= before;
        }
        if (count == 0) return;
        if (offset + count > Position()) throw std::logic_error("written back past the end");
        std::memcpy(gathered_.data() + (offset - sent_), bytes, count);
    }

    void Hold() {
        holding_ = true;
        heldFrom_ = Position();
    }
    void Release() { holding_ = false; }

    void Flush() {
        if (gathered_.empty()) return;
        out_.Write(gathered_.data(), gathered_.size());
        sent_ += gathered_.size();
        gathered_.clear();
    }

private:
    // The bytes gathered before the held ones go out.
    void SendBeforeHeld() {
        if (!holding_) return Flush();
        const auto before = static_cast<std::size_t>(std::max(heldFrom_, sent_) - sent_);
        if (before == 0) return;
        out_.Write(gathered_.data(), before);
        sent_ += before;
        gathered_.erase(gathered_.begin(), gathered_.begin() + static_cast<std::ptrdiff_t>(before));
    }

    base::ByteSink& out_;
    std::uint64_t sent_;  // bytes written beneath
    std::vector<std::uint8_t> gathered_;
    bool holding_ = false;
    std::uint64_t heldFrom_ = 0;
};

}  // namespace quenfrel
