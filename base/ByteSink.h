// Where a patch is written: every byte of a Write lands at the end of what was
// written before, or the Write throws. The window's sink is its file object; the
// command line writes a temporary file; tests write to memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quenfrel::base {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(const void* buffer, std::size_t count) = 0;

    // A file can also be written over where it was written before, so that an
    // entry's head may follow its records; a pipe or a device can't.
    virtual bool CanWriteBack() const { return false; }
    // Bytes written so far; where the next Write lands.
    virtual std::uint64_t Position() const { return 0; }
    // Writes over bytes written before, all of them or throws; the next Write
    // still lands at the end.
    virtual void WriteBack(std::uint64_t, const void*, std::size_t) {
        throw std::logic_error("this sink can't be written back");
    }
};

// A failed write: the cause and the full path of the file.
class WriteError : public std::runtime_error {
public:
    enum class Cause { DiskFull, AccessDenied, HardIo, SharingViolation, Generic };

    WriteError(Cause cause, std::string path, const std::string& what)
        : std::runtime_error(what), cause_(cause), path_(std::move(path)) {}

    Cause cause() const { return cause_; }
    const std::string& path() const { return path_; }

private:
    Cause cause_;
    std::string path_;
};

class MemorySink : public ByteSink {
public:
    void Write(const void* buffer, std::size_t count) override {
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        data_.insert(data_.end(), bytes, bytes + count);
    }
    bool CanWriteBack() const override { return true; }
    std::uint64_t Position() const override { return data_.size(); }
    void WriteBack(std::uint64_t offset, const void* buffer, std::size_t count) override {
        if (offset > data_.size() || count > data_.size() - offset)
            throw std::logic_error("written back past the end");
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        std::copy(bytes, bytes + count, data_.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    const std::vector<std::uint8_t>& data() const { return data_; }

private:
    std::vector<std::uint8_t> data_;
};

}  // namespace quenfrel::base
