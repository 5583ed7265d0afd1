// Where a patch is written: every byte of a Write lands at the end of what was
// written before, or the Write throws. The window's sink is its file object; the
// command line writes a temporary file; tests write to memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quenfrel {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(const void* buffer, std::size_t count) = 0;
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
    const std::vector<std::uint8_t>& data() const { return data_; }

private:
    std::vector<std::uint8_t> data_;
};

}  // namespace quenfrel
