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

// Written behind, on the sink's own thread, the bytes are those written
// inline: records, large blocks and heads written back both in memory and
// beneath, with the writer still busy on the write before.
TEST(GatheringSink, WrittenBehindGivesTheBytesWrittenInline) {
    for (const auto writes : {GatheringSink::Writes::kInline, GatheringSink::Writes::kBehind}) {
        std::mt19937 rng(9);
        base::MemorySink straight;
        CountingSink beneath;
        {
            GatheringSink gathered(beneath, writes);
            std::vector<std::uint8_t> block;
            for (int entry = 0; entry < 24; ++entry) {
                gathered.Hold();
                const std::uint64_t head = gathered.Position();
                const std::size_t entryBytes =
                    entry % 9 == 4 ? GatheringSink::kHeldAtMost * 2 : 100'000 + rng() % 400'000;
                for (std::size_t written = 0; written < entryBytes; written += block.size()) {
                    block.resize(entry % 13 == 6 && written == 0 ? GatheringSink::kWriteSize + 17
                                                                 : rng() % 9000);
                    const auto seed = static_cast<std::uint8_t>(rng());
                    for (std::size_t i = 0; i < block.size(); ++i)
                        block[i] = static_cast<std::uint8_t>(seed + 31 * i);
                    straight.Write(block.data(), block.size());
                    gathered.Write(block.data(), block.size());
                }
                block.assign(64, static_cast<std::uint8_t>(entry));
                straight.WriteBack(head, block.data(), block.size());
                gathered.WriteBack(head, block.data(), block.size());
                gathered.Release();
                ASSERT_EQ(gathered.Position(), straight.Position());
            }
            gathered.Flush();
        }
        EXPECT_EQ(beneath.data(), straight.data());
        EXPECT_GT(beneath.writeBacks, 0);
    }
}

// Accepts `writes` writes, then fails each one like a full disk.
class FailingSink : public base::MemorySink {
public:
    explicit FailingSink(int writes) : left_(writes) {}
    void Write(const void* buffer, std::size_t count) override {
        if (left_-- <= 0)
            throw base::WriteError(base::WriteError::Cause::DiskFull, "/x.uop", "disk full");
        base::MemorySink::Write(buffer, count);
    }

private:
    int left_;
};

// A write that fails behind is told by the calls after it that wait for the
// writer, and nothing is written after it.
TEST(GatheringSink, AWriteThatFailsBehindIsToldAndEndsTheWrites) {
    const std::vector<std::uint8_t> block(GatheringSink::kWriteSize / 2 + 1, 7);
    FailingSink beneath(1);
    GatheringSink gathered(beneath, GatheringSink::Writes::kBehind);
    gathered.Write(block.data(), block.size());
    gathered.Write(block.data(), block.size());  // the first write goes out
    gathered.Write(block.data(), block.size());  // the second, which fails
    EXPECT_THROW(gathered.CheckWritten(), base::WriteError);
    EXPECT_THROW(gathered.Write(block.data(), block.size()), base::WriteError);
    EXPECT_THROW(gathered.Flush(), base::WriteError);
    EXPECT_EQ(beneath.data().size(), block.size());
}

}  // namespace
}  // namespace quenfrel
