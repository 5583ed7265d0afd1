/*
 * Builds run lists with MakeRunList, reads them back as records through test::RunsOf, also after
 * one list replaces another in the same frame, and checks that input whose counts disagree throws.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "model/RunArena.h"
#include "tests/support/TestPixels.h"

namespace quenfrel {
namespace {

struct ListCase {
    std::vector<std::uint32_t> headers;
    std::vector<std::uint32_t> lengths;
    // One flat sequence for all runs, cut up by the lengths: with lengths 2, 1 and 3, the indices
    // 1 to 6 become {1, 2}, {3} and {4, 5, 6}.
    std::vector<std::uint8_t> indices;
    std::vector<test::RunRecord> runs;
};

TEST(RunArena, MakesTheListWithExactLengthBuffersAndItsTerminator) {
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
        // Relies on a first node even when there are no runs. The walk ends at the node without a
        // next, so the terminator's own buffer is not measured.
        for (const RunNode* node = frame.runs.get(); node->next; node = node->next.get())
            EXPECT_EQ(node->pixels.capacity(), node->pixels.size());
        // A list made node by node takes the arena's place, and the other way round.
        frame.runs = std::make_unique<RunNode>();
        frame.runs = MakeRunList(c.headers, c.lengths, c.indices);
        EXPECT_EQ(test::RunsOf(frame), c.runs);
    }
}

TEST(RunArena, LengthsThatDontMatchAreRefused) {
    const std::vector<std::uint32_t> headers{1, 2};
    const std::vector<std::uint32_t> oneLength{1};
    const std::vector<std::uint32_t> lengths{1, 2};
    const std::vector<std::uint8_t> twoIndices{7, 8};
    EXPECT_THROW(MakeRunList(headers, oneLength, {}), std::logic_error);
    // The lengths add up to 3 but only two indices come with them; an empty list, as above, would
    // mean zeros instead.
    EXPECT_THROW(MakeRunList(headers, lengths, twoIndices), std::logic_error);
}

}  // namespace
}  // namespace quenfrel
