#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "model/RunList.h"
#include "tests/support/TestPixels.h"

namespace quenfrel {
namespace {

struct ListCase {
    std::vector<std::uint32_t> headers;
    std::vector<std::uint32_t> lengths;
    std::vector<std::uint8_t> indices;
    std::vector<test::RunRecord> runs;
};

TEST(RunList, HoldsEachRunsHeaderAndIndicesAndItsTerminatorInOneBuffer) {
    const ListCase cases[] = {
        {{}, {}, {}, {}},
        {{0xFFFFF002}, {2}, {4, 5}, {{0xFFFFF002, {4, 5}}}},
        {{0xFFFFF002, 0xFF800001, 0x00000003},
         {2, 1, 3},
         {1, 2, 3, 4, 5, 6},
         {{0xFFFFF002, {1, 2}}, {0xFF800001, {3}}, {0x00000003, {4, 5, 6}}}},
        // Without indices the buffers hold zeros, to be filled in later.
        {{0x00000002, 0x00001001}, {2, 1}, {}, {{0x00000002, {0, 0}}, {0x00001001, {0}}}},
    };
    for (const ListCase& c : cases) {
        FrameInfo frame;
        frame.runs = MakeRunList(c.headers, c.lengths, c.indices);
        EXPECT_EQ(test::RunsOf(frame), c.runs);
        std::size_t pixels = 0;
        for (std::uint32_t length : c.lengths) pixels += length;
        EXPECT_EQ(frame.runs.Bytes().size(), 4 * c.headers.size() + pixels + 4);
        // A list takes another's place.
        frame.runs = MakeRunList({}, {}, {});
        frame.runs = MakeRunList(c.headers, c.lengths, c.indices);
        EXPECT_EQ(test::RunsOf(frame), c.runs);
    }
}

TEST(RunList, LengthsThatDontMatchAreRefused) {
    const std::vector<std::uint32_t> headers{1, 2};
    const std::vector<std::uint32_t> oneLength{1};
    const std::vector<std::uint32_t> lengths{1, 2};
    const std::vector<std::uint8_t> twoIndices{7, 8};
    EXPECT_THROW(MakeRunList(headers, oneLength, {}), std::logic_error);
    EXPECT_THROW(MakeRunList(headers, lengths, twoIndices), std::logic_error);
    // A length is its header's.
    const std::vector<std::uint32_t> otherLengths{2, 2};
    EXPECT_THROW(MakeRunList(headers, otherLengths, {}), std::logic_error);
}

// Bytes that end before a run's indices do, or without the terminator, or
// with bytes after it, are walked no further than they reach.
TEST(RunList, AWalkRefusesBytesThatAreNotAList) {
    const std::vector<std::vector<std::uint8_t>> broken = {
        {0x03, 0x00, 0x00, 0x00, 7, 8},           // 3 pixels, 2 there
        {0x01, 0x00, 0x00, 0x00, 7},              // no terminator
        {0xFF, 0x7F, 0xFF, 0x7F, 0},              // a byte after it
        {0x01, 0x00, 0x00, 0x00, 7, 0xFF, 0x7F},  // half a terminator
    };
    for (const std::vector<std::uint8_t>& bytes : broken) {
        RunList list;
        list.Assign(bytes);
        EXPECT_THROW(list.ForEach([](std::uint32_t, std::span<const std::uint8_t>) {}),
                     std::logic_error);
    }
}

}  // namespace
}  // namespace quenfrel
