// Every road of the stored rows' conversion gives the codes, the transparency
// and the band counts of the one-pixel-at-a-time rules, for rows of any length,
// reading no byte past the row's pixels: stored bytes, colour table indexes
// and colours decoded already.
#include "model/StoredRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "model/Colour.h"

namespace quenfrel {
namespace {

struct Expected {
    std::vector<std::uint16_t> codes;
    BandCounts bands;
};

// The rule one code at a time.
Expected OneAtATime(const std::vector<std::uint16_t>& read, const BandRule& rule) {
    Expected expected;
    for (std::uint16_t code : read) {
        if (code == kTransparentBlack) {
            ++expected.bands.black;
            if (rule.keepBlack) code = kVisibleBlackCode;
        } else if (code == kTransparentWhite) {
            ++expected.bands.white;
            if (rule.keepWhite) code = kVisibleWhiteCode;
        }
        expected.codes.push_back(code);
    }
    return expected;
}

class StoredRows : public ::testing::TestWithParam<PixelRoad> {
protected:
    void SetUp() override { ChoosePixelRoad(GetParam()); }
    void TearDown() override { ChoosePixelRoad(widest_); }

    const PixelRoad widest_ = ActivePixelRoad();

    // A channel byte, often at or just past the edges of the bands.
    std::uint8_t Channel() {
        static constexpr std::uint8_t kEdges[] = {0, 7, 8, 0xF7, 0xF8, 0xFF};
        return random_() % 2 ? kEdges[random_() % 6] : static_cast<std::uint8_t>(random_());
    }

    // Checks what the conversion wrote against the rule taken one code at a time.
    static void Check(const std::vector<std::uint16_t>& read, const BandRule& rule,
                      const std::vector<std::uint16_t>& codes,
                      const std::vector<std::uint64_t>& opaque, const BandCounts& got) {
        const std::size_t width = read.size();
        const Expected expected = OneAtATime(read, rule);
        for (std::size_t x = 0; x < width; ++x) {
            ASSERT_EQ(codes[x], expected.codes[x]) << width << " " << x;
            ASSERT_EQ(opaque[x / 64] >> (x % 64) & 1, IsTransparent(expected.codes[x]) ? 0u : 1u)
                << width << " " << x;
        }
        if (width % 64 != 0) {
            EXPECT_EQ(opaque[MaskWords(width) - 1] >> (width % 64), 0u) << width;
        }
        EXPECT_EQ(codes[width], 0xABCD) << width;  // nothing written past the row
        EXPECT_EQ(opaque[MaskWords(width)], 0x5555555555555555u) << width;
        EXPECT_EQ(got.black, expected.bands.black) << width;
        EXPECT_EQ(got.white, expected.bands.white) << width;
    }

    std::mt19937 random_{11};
};

constexpr BandRule kRules[] = {{false, false}, {true, false}, {false, true}, {true, true}};

TEST_P(StoredRows, ConvertLikeOnePixelAtATime) {
    for (const StoredPixels layout : {StoredPixels::kBgr24, StoredPixels::kBgrx32}) {
        const std::size_t size = layout == StoredPixels::kBgr24 ? 3 : 4;
        for (const BandRule& rule : kRules) {
            for (std::size_t width = 0; width < 140; ++width) {
                // Exactly the row's bytes, so that a read past them is out of bounds.
                std::vector<std::uint8_t> row(width * size);
                std::vector<std::uint16_t> read;
                for (std::size_t x = 0; x < width; ++x) {
                    std::uint8_t* pixel = row.data() + x * size;
                    for (std::size_t c = 0; c < size; ++c) pixel[c] = Channel();
                    read.push_back(ColourToRgb555(std::uint32_t{pixel[2]} |
                                                  std::uint32_t{pixel[1]} << 8 |
                                                  std::uint32_t{pixel[0]} << 16));
                }
                std::vector<std::uint16_t> codes(width + 1, 0xABCD);
                std::vector<std::uint64_t> opaque(MaskWords(width) + 1, 0x5555555555555555u);
                const BandCounts got =
                    StoredRowToRgb555(layout, row.data(), width, codes.data(), opaque.data(), rule);
                Check(read, rule, codes, opaque, got);
            }
        }
    }
}

// Colour table indexes through the table's codes, and colours decoded already.
TEST_P(StoredRows, ConvertIndexesAndColoursLikeOnePixelAtATime) {
    IndexCodes table{};
    for (std::uint16_t& code : table) {
        const auto pick = static_cast<unsigned>(random_() % 4);
        code = pick == 0   ? kTransparentBlack
               : pick == 1 ? kTransparentWhite
                           : static_cast<std::uint16_t>(random_() & 0x7FFF);
    }
    for (const BandRule& rule : kRules) {
        for (std::size_t width = 0; width < 140; ++width) {
            std::vector<std::uint8_t> indices(width);
            std::vector<std::uint32_t> colours(width);
            std::vector<std::uint16_t> fromTable, fromColours;
            for (std::size_t x = 0; x < width; ++x) {
                indices[x] = static_cast<std::uint8_t>(random_());
                fromTable.push_back(table[indices[x]]);
                // Alpha bits set too, which the conversion does not read.
                colours[x] = std::uint32_t{Channel()} | std::uint32_t{Channel()} << 8 |
                             std::uint32_t{Channel()} << 16 | std::uint32_t{Channel()} << 24;
                fromColours.push_back(ColourToRgb555(colours[x]));
            }
            std::vector<std::uint16_t> codes(width + 1, 0xABCD);
            std::vector<std::uint64_t> opaque(MaskWords(width) + 1, 0x5555555555555555u);
            BandCounts got =
                IndexedRowToRgb555(indices.data(), width, table, codes.data(), opaque.data(), rule);
            Check(fromTable, rule, codes, opaque, got);
            std::fill(codes.begin(), codes.end(), 0xABCD);
            std::fill(opaque.begin(), opaque.end(), 0x5555555555555555u);
            got = ConvertToRgb555(colours, codes.data(), opaque.data(), rule);
            Check(fromColours, rule, codes, opaque, got);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, StoredRows,
                         ::testing::Values(PixelRoad::kOneByOne, PixelRoad::kSse2, PixelRoad::kAvx2,
                                           PixelRoad::kAvx512));

}  // namespace
}  // namespace quenfrel
