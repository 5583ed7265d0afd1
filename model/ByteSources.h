// Where a ByteCursor's bytes come from: bytes held in memory, or an open file
// read from where it stands. Both know their size; a file that fails to read
// throws base::ProblemError (kRead, the byte it stopped at, the system's words;
// the caller knows the path).
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "base/Problem.h"
#include "model/ByteCursor.h"

namespace quenfrel {

class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::optional<std::uint64_t> Size() const override { return bytes_.size(); }
    std::size_t Read(std::uint8_t* into, std::size_t count) override {
        const std::size_t taken = std::min(count, bytes_.size() - position_);
        if (taken > 0) std::memcpy(into, bytes_.data() + position_, taken);
        position_ += taken;
        return taken;
    }
    bool ReadsAt() const override { return true; }
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) override {
        if (offset >= bytes_.size()) return 0;
        const auto taken =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes_.size() - offset));
        std::memcpy(into, bytes_.data() + offset, taken);
        return taken;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// The caller opens and closes the file.
class FileSource : public ByteSource {
public:
    FileSource(std::FILE* file, std::uint64_t size) : file_(file), size_(size) {}
    std::optional<std::uint64_t> Size() const override { return size_; }
    std::size_t Read(std::uint8_t* into, std::size_t count) override {
        errno = 0;
        const std::size_t done = std::fread(into, 1, count, file_);
        read_ += done;
        if (done < count && std::ferror(file_)) {
            throw base::ProblemError(base::Problem(base::Problem::Step::kRead, {},
                                                   errno != 0 ? std::strerror(errno) : "read error",
                                                   read_));
        }
        return done;
    }

private:
    std::FILE* file_;
    std::uint64_t size_;
    std::uint64_t read_ = 0;  // bytes read so far
};

}  // namespace quenfrel
