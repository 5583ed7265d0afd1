// A build's frames read whole into memory from wherever they are, for tests of
// the portable build pipeline (the command line opens them through the system).
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/Utf8Path.h"
#include "model/ByteSources.h"
#include "pipeline/FrameFiles.h"

namespace quenfrel::test {

class TestFrameFiles : public pipeline::FrameFiles {
public:
    std::unique_ptr<ByteSource> Open(const std::string& path,
                                     std::optional<base::Problem>& problem) override {
        std::ifstream in(base::PathFromUtf8(path), std::ios::binary);
        if (!in) {
            problem = base::Problem(base::Problem::Step::kOpen, path, "cannot be opened");
            return nullptr;
        }
        return std::make_unique<HeldFile>(
            std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
    }

private:
    class HeldFile : public ByteSource {
    public:
        explicit HeldFile(std::vector<std::uint8_t> bytes)
            : bytes_(std::move(bytes)), source_(bytes_) {}
        std::optional<std::uint64_t> Size() const override { return source_.Size(); }
        std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
            return source_.Read(buffer, count);
        }

    private:
        std::vector<std::uint8_t> bytes_;
        MemorySource source_;
    };
};

}  // namespace quenfrel::test
