// The checksum against zlib's own, over the lengths where the vector steps
// start, end and reduce, carried on from the largest sums, and over bytes that
// push every sum to its largest.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "picture/Adler32.h"

namespace quenfrel::picture {
namespace {

TEST(Adler32, IsZlibsForEveryLengthAndStart) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> noise(3 << 20);
    for (std::uint8_t& byte : noise) byte = static_cast<std::uint8_t>(random());
    const std::vector<std::uint8_t> full(3 << 20, 0xFF);
    const std::size_t lengths[] = {0, 1, 15, 16, 17, 31, 5551, 5552, 5553, 5568, 65537, 3 << 20};
    const std::uint32_t starts[] = {kAdler32Start, 0xFFF0FFF0u};  // the largest sums allowed
    const std::vector<std::uint8_t>* const sets[] = {&noise, &full};
    for (const auto* bytes : sets) {
        for (const std::size_t length : lengths) {
            for (const std::uint32_t start : starts) {
                EXPECT_EQ(Adler32(start, bytes->data(), length),
                          adler32_z(start, bytes->data(), length))
                    << length << " bytes of " << (bytes == &full ? "0xFF" : "noise") << " from "
                    << start;
            }
        }
    }
}

}  // namespace
}  // namespace quenfrel::picture
