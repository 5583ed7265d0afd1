// Patches whose counts and lengths claim more than the file holds: each refused
// with a reason, and nothing the size of the claim is allocated on the way.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "patch/PatchReader.h"
#include "tests/picture/AllocationProbe.h"

namespace quenfrel {
namespace {

void Put32(std::vector<std::uint8_t>& file, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) file.push_back(std::uint8_t(value >> shift));
}

// A file header for `entries`, then an entry header with `bodyLength`, then
// `palette` bytes of palette and, when given, a frame count and more words.
std::vector<std::uint8_t> Patch(std::uint32_t entries, std::uint32_t bodyLength,
                                std::size_t palette, std::vector<std::uint32_t> words) {
    std::vector<std::uint8_t> file = {'U', 'O', 'P', 4};
    Put32(file, entries);
    Put32(file, 0);
    file.push_back(6);
    Put32(file, 1);  // block number
    Put32(file, bodyLength);
    Put32(file, 0);
    file.resize(file.size() + palette, 0x11);
    for (std::uint32_t word : words) Put32(file, word);
    return file;
}

TEST(HostilePatch, CountsAndLengthsPastTheEndAreRefusedWithoutAllocatingThem) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        const char* says;
    };
    const Case cases[] = {
        {"2^31-1 entries in 25 bytes", Patch(0x7FFFFFFF, 516, 0, {}), "palette of entry 1"},
        {"a body of 2^31-1 bytes", Patch(1, 0x7FFFFFFF, 512, {0}), "body of entry 1"},
        {"2^31-1 frames", Patch(1, 0x7FFFFFFF, 512, {0x7FFFFFFF, 8}), "frame offsets"},
        {"frames whose offsets point past the end", Patch(1, 532, 512, {2, 12, 0x7FFFFFF0, 0, 0}),
         "between"},
        {"a run of 4095 pixels in a short record",
         Patch(1, 540, 512, {1, 8, 0x00010001, 0x00010001, 0x00000FFF, 0}), "4095 index bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::AllocationProbe probe;
        const PatchContents contents = ReadPatch(c.file);
        ASSERT_FALSE(contents.valid());
        EXPECT_NE(contents.problem->reason.find(c.says), std::string::npos)
            << contents.problem->reason;
        EXPECT_LT(probe.Largest(), 64u * 1024u);
    }
}

}  // namespace
}  // namespace quenfrel
