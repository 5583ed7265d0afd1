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

// Entries of records, each head written back once its records are written:
// held, the heads of entries up to the limit are filled in memory; a larger
// one is written back beneath. The bytes are the same either way.
TEST(GatheringSink, HeldBytesTakeTheirHeadsInMemoryUpToTheLimit) {
    for (const std::size_t entryBytes :
         {std::size_t{200'000}, GatheringSink::kWriteSize + 5000, GatheringSink::kHeldAtMost * 2}) {
        SCOPED_TRACE(entryBytes);
        std::mt19937 rng(5);
        base::MemorySink straight;
        CountingSink beneath;
        GatheringSink gathered(beneath);
        for (int entry = 0; entry < 6; ++entry) {
            gathered.Hold();
            const std::uint64_t head = gathered.Position();
            const std::vector<std::uint8_t> room(64);
            straight.Write(room.data(), room.size());
            gathered.Write(room.data(), room.size());
            std::vector<std::uint8_t> record;
            for (std::size_t written = 0; written < entryBytes; written += record.size()) {
                record.resize(1000 + rng() % 9000);
                for (std::uint8_t& byte : record) byte = static_cast<std::uint8_t>(rng());
                straight.Write(record.data(), record.size());
                gathered.Write(record.data(), record.size());
            }
            const std::vector<std::uint8_t> filled(64, static_cast<std::uint8_t>(entry + 1));
            straight.WriteBack(head, filled.data(), filled.size());
            gathered.WriteBack(head, filled.data(), filled.size());
            gathered.Release();
        }
        gathered.Flush();
        EXPECT_EQ(beneath.data(), straight.data());
        if (entryBytes < GatheringSink::kHeldAtMost) {
            EXPECT_EQ(beneath.writeBacks, 0);
        } else {
            EXPECT_GT(beneath.writeBacks, 0);
        }
    }
}

}  // namespace
}  // namespace quenfrel
