// The gathering sink gives the bytes written straight into the sink beneath,
// write backs included, in a few large writes.
#include "patch/GatheringSink.h"

#include <gtest/gtest.h>

#include <random>

namespace quenfrel {
namespace {

// Counts the writes that reach it.
class CountingSink : public base::MemorySink {
public:
    void Write(const void* buffer, std::size_t count) override {
        ++writes;
        base::MemorySink::Write(buffer, count);
    }
    void WriteBack(std::uint64_t offset, const void* buffer, std::size_t count) override {
        ++writeBacks;
        base::MemorySink::WriteBack(offset, buffer, count);
    }
    int writes = 0;
    int writeBacks = 0;
};

TEST(GatheringSink, GivesTheBytesOfWritesAndWriteBacksMadeStraightThrough) {
    std::mt19937 rng(3);
    base::MemorySink straight;
    CountingSink beneath;
    GatheringSink gathered(beneath);
    std::vector<std::uint8_t> block;
    int blocks = 0;
    // Small records, a few larger than a write, and heads written back from
    // just behind (in memory) to far behind (beneath), some across the line.
    for (int i = 0; i < 3000; ++i) {
        const std::size_t size =
            i % 500 == 7 ? GatheringSink::kWriteSize + rng() % 1000 : rng() % 3000;
        block.resize(size);
        for (std::uint8_t& byte : block) byte = static_cast<std::uint8_t>(rng());
        straight.Write(block.data(), block.size());
        gathered.Write(block.data(), block.size());
        ++blocks;
        ASSERT_EQ(gathered.Position(), straight.Position());
        if (i % 10 == 9) {
            const std::uint64_t back = rng() % 3 == 0 ? rng() % 3'000'000 : rng() % 20'000;
            const std::uint64_t at = gathered.Position() > back ? gathered.Position() - back : 0;
            const std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(gathered.Position() - at, 700));
            block.assign(count, static_cast<std::uint8_t>(i));
            straight.WriteBack(at, block.data(), count);
            gathered.WriteBack(at, block.data(), count);
        }
    }
    gathered.Flush();
    EXPECT_EQ(beneath.data(), straight.data());
    EXPECT_LT(beneath.writes, blocks / 50);
    EXPECT_GT(beneath.writeBacks, 0);
}

}  // namespace
}  // namespace quenfrel
