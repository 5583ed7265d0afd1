// A file's bytes, read front to back in pieces: a file on disk or bytes in
// memory. The decoder reads through one, so a picture's file is never held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace quenfrel::bmp {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The file's size when it was opened; the header's claims are checked against it.
    virtual std::uint64_t Size() const = 0;
    // Reads up to `count` bytes; fewer only at the end of the file or on a failure,
    // which Error() then tells.
    virtual std::size_t Read(std::uint8_t* buffer, std::size_t count) = 0;
    virtual std::string Error() const { return {}; }
};

class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override;

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// An open file, read from where it stands; the caller opens and closes it.
class FileSource : public ByteSource {
public:
    FileSource(std::FILE* file, std::uint64_t size) : file_(file), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override;
    std::string Error() const override { return error_; }

private:
    std::FILE* file_;
    std::uint64_t size_;
    std::string error_;
};

}  // namespace quenfrel::bmp
