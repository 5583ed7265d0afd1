// Gathers what is written into large writes to the sink beneath (about 1 MB
// each), so that a patch of ten thousand small records takes a few dozen
// system calls, not ten thousand. A write back into bytes still gathered is
// made in memory. Hold() keeps the bytes from where it is called in memory
// until Release() (up to kHeldAtMost of them): an entry's head, written back
// once its records are done, then goes out with them, never by a seek.
// Flush() sends what is left; a sink destroyed without it drops the rest (the
// patch failed anyway).
//
// Written behind, each full write goes out on a thread of the sink's own while
// the next one gathers, so that the caller waits for the system only when a
// whole write's worth has gathered meanwhile. A write that failed throws from
// the next call that sends bytes, from Flush() or from CheckWritten().
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "base/ByteSink.h"

namespace quenfrel {

class GatheringSink : public base::ByteSink {
public:
    static constexpr std::size_t kWriteSize = std::size_t{1} << 20;
    // Beyond this, what is held goes out too, and is written back beneath.
    static constexpr std::size_t kHeldAtMost = std::size_t{2} << 20;

    enum class Writes { kInline, kBehind };

    // Written behind, the thread starts with the first full write; where the
    // system starts none, the writes are made inline.
    explicit GatheringSink(base::ByteSink& out, Writes writes = Writes::kInline)
        : out_(out), sent_(out.Position()), behind_(writes == Writes::kBehind) {
        gathered_.reserve(kWriteSize);
    }
    // The write in flight ends first: the sink beneath outlives it.
    ~GatheringSink() override {
        if (!writer_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        sendReady_.notify_one();
        writer_.join();
    }
    GatheringSink(const GatheringSink&) = delete;
    GatheringSink& operator=(const GatheringSink&) = delete;

    void Write(const void* buffer, std::size_t count) override {
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        if (gathered_.size() + count > kWriteSize) {
            SendBeforeHeld();
            if (!holding_ || gathered_.size() + count > kHeldAtMost) Send(gathered_.size());
            if (gathered_.empty() && count >= kWriteSize) {  // a large block goes straight through
                CheckWritten();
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
            CheckWritten();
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

    // Sends what is gathered and waits until all of it is written.
    void Flush() {
        Send(gathered_.size());
        CheckWritten();
    }

    // Waits for the write in flight; throws what made a write fail.
    void CheckWritten() {
        if (!writer_.joinable()) return;
        std::unique_lock lock(mutex_);
        writtenOut_.wait(lock, [&] { return !sending_; });
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    // The bytes gathered before the held ones go out.
    void SendBeforeHeld() {
        if (!holding_) return Send(gathered_.size());
        Send(static_cast<std::size_t>(std::max(heldFrom_, sent_) - sent_));
    }

    // Sends the first `count` bytes gathered; the rest stay.
    void Send(std::size_t count) {
        if (count == 0) return;
        if (!behind_ || !StartWriter()) {
            out_.Write(gathered_.data(), count);
            gathered_.erase(gathered_.begin(),
                            gathered_.begin() + static_cast<std::ptrdiff_t>(count));
            sent_ += count;
            return;
        }
        CheckWritten();
        // The buffer written last gathers what stays; the bytes sent go as they
        // are. Both keep their room from write to write: made anew each time,
        // they would leave the heap in pieces, and a long build's memory would
        // grow with them.
        sendingBytes_.reserve(kWriteSize);
        sendingBytes_.assign(gathered_.begin() + static_cast<std::ptrdiff_t>(count),
                             gathered_.end());
        gathered_.resize(count);
        {
            std::lock_guard lock(mutex_);
            std::swap(sendingBytes_, gathered_);
            sending_ = true;
        }
        sendReady_.notify_one();
        sent_ += count;
    }

    bool StartWriter() {
        if (writer_.joinable()) return true;
        try {
            writer_ = std::thread([this] { WriteSent(); });
        } catch (const std::system_error&) {
            behind_ = false;
        }
        return behind_;
    }

    // The writer's thread: each buffer sent, written beneath in turn.
    void WriteSent() {
        std::unique_lock lock(mutex_);
        for (;;) {
            sendReady_.wait(lock, [&] { return sending_ || closing_; });
            if (closing_) return;  // what was not waited for is dropped
            lock.unlock();
            std::exception_ptr failure;
            try {
                out_.Write(sendingBytes_.data(), sendingBytes_.size());
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            failure_ = failure;
            sending_ = false;
            writtenOut_.notify_one();
        }
    }

    base::ByteSink& out_;
    std::uint64_t sent_;  // bytes written beneath, or on their way
    std::vector<std::uint8_t> gathered_;
    bool holding_ = false;
    std::uint64_t heldFrom_ = 0;
    // Writing behind: the writer's thread, and the buffer on its way beneath.
    bool behind_;
    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable sendReady_;
    std::condition_variable writtenOut_;
    std::vector<std::uint8_t> sendingBytes_;  // while `sending_`, the writer's alone
    bool sending_ = false;
    bool closing_ = false;
    std::exception_ptr failure_;  // a write that failed: none is sent after it
};

}  // namespace quenfrel
