#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "model/Colour.h"
#include "model/FrameColours.h"
#include "model/Palette.h"
#include "model/PaletteIndex.h"
#include "tests/support/TestPixels.h"

namespace quenfrel {
namespace {

using test::ListReporter;
using test::Picture;
using test::PictureReader;

struct ColourCase {
    std::uint32_t colour;
    std::uint16_t rgb555;
    bool transparent;
};

TEST(ColourToRgb555, ConvertsAndClassifiesEveryBand) {
    const ColourCase cases[] = {
        {0xFFFFFF, 0x7FFF, true},
        {0x000000, 0x0000, true},
        {0x0000FF, 0x7C00, false},
        {0x00FF00, 0x03E0, false},
        {0xFF0000, 0x001F, false},
        {0xF8F8F8, 0x7FFF, true},
        {0xF7F8F8, 0x7FFE, false},
        {0x070707, 0x0000, true},
        {0x080808, 0x0421, false},
        {0x123456, 0x28C2, false},
        {0xFFFFFFFF, 0x7FFF, true},
        {0xFFFF00, 0x03FF, false},  // red 0 with green and blue 255 lies in both bands
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour);
        EXPECT_EQ(ColourToRgb555(c.colour), c.rgb555);
        EXPECT_EQ(IsTransparent(ColourToRgb555(c.colour)), c.transparent);
    }
}

TEST(FindOrAddPaletteIndex, FillsSlotsInOrderOfFirstLookup) {
    Palette palette{};
    EXPECT_EQ(FindOrAddPaletteIndex(palette, 0x7C00), 0);
    EXPECT_EQ(FindOrAddPaletteIndex(palette, 0x001F), 1);
    EXPECT_EQ(FindOrAddPaletteIndex(palette, 0x7C00), 0);
    EXPECT_EQ(palette[0], 0x7C00);
    EXPECT_EQ(palette[1], 0x001F);
    EXPECT_EQ(std::count(palette.begin(), palette.end(), 0), 254);
}

Palette PaletteWith(int used) {
    Palette palette{};
    for (int slot = 0; slot < used; ++slot) palette[slot] = static_cast<std::uint16_t>(slot + 1);
    return palette;
}

// The reverse index must answer exactly like the scan of slots.
template <typename Lookup>
void CheckNearlyFullAndFull(Lookup lookup) {
    Palette palette = PaletteWith(255);
    EXPECT_EQ(lookup(palette, 0x5000), 255);  // the last free slot
    EXPECT_EQ(palette[255], 0x5000);
    const Palette full = palette;
    EXPECT_EQ(lookup(palette, 0x5001), 0);  // full: index 0, nothing stored
    EXPECT_EQ(palette, full);
    EXPECT_EQ(lookup(palette, 17), 16);  // present colours still found
    EXPECT_EQ(lookup(palette, 0x5000), 255);
}

TEST(FindOrAddPaletteIndex, FullPaletteAnswersZeroAndStaysUnchanged) {
    CheckNearlyFullAndFull(FindOrAddPaletteIndex);
}

TEST(PaletteIndex, FullPaletteAnswersZeroAndStaysUnchanged) {
    CheckNearlyFullAndFull([](Palette& palette, std::uint16_t colour) {
        return PaletteIndex(palette).FindOrAdd(colour);
    });
}

// A fresh index, and one index reindexed from round to round after it filled
// palettes and lost colours, as the encoder of a frame alone keeps it.
TEST(PaletteIndex, AgreesWithTheSlotScanOnRandomLookups) {
    for (const bool reindexed : {false, true}) {
        SCOPED_TRACE(reindexed ? "reindexed" : "fresh");
        std::uint32_t seed = 12345;
        auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        std::optional<PaletteIndex> kept;
        for (int round = 0; round < 20; ++round) {
            // Start from palettes with holes and repeats, which the scan handles by
            // its first-match and first-free rules.
            Palette scanned{};
            for (auto& slot : scanned)
                slot = static_cast<std::uint16_t>((next() >> 8) % 4 == 0 ? 0
                                                                         : (next() >> 8) % 300 + 1);
            Palette indexed = scanned;
            if (kept && reindexed) {
                kept->Reindex(indexed);
            } else {
                kept.emplace(indexed);
            }
            PaletteIndex& index = *kept;
            std::size_t lost = 0;  // lookups answered 0 with the colour not in slot 0
            for (int lookup = 0; lookup < 2000; ++lookup) {
                const auto colour = static_cast<std::uint16_t>((next() >> 8) % 600 + 1);
                const std::uint8_t slot = FindOrAddPaletteIndex(scanned, colour);
                lost += scanned[slot] != colour ? 1 : 0;
                ASSERT_EQ(index.FindOrAdd(colour), slot);
                ASSERT_EQ(indexed, scanned);
                ASSERT_EQ(index.Lost(), lost);
            }
            // The index holds exactly what the palette holds.
            for (std::uint16_t colour = 1; colour <= 600; ++colour)
                ASSERT_EQ(index.Holds(colour),
                          std::find(indexed.begin(), indexed.end(), colour) != indexed.end())
                    << colour;
        }
    }
}

// The encoder counts the pixels whose colour found the palette full as the
// index fills up, as many as took slot 0 in place of their own colour.
TEST(PaletteIndex, TheEncoderCountsThePixelsThatFoundThePaletteFull) {
    for (const int colours : {200, 256, 257, 300, 1000}) {
        Picture picture(40, 30);
        for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
            const auto c = static_cast<std::uint32_t>(i * 7 % colours);
            picture.pixels[i] = 0x400000 | (c % 32) << 3 | (c / 32 % 32) << 11;
        }
        FrameInfo frame = test::FrameOf(picture);
        Palette palette{};
        PaletteIndex index(palette);
        ListReporter reporter;
        PictureReader reader(picture);
        FrameColours own;
        EncodeFrameRuns(frame, reader, reporter, own);
        const std::size_t counted = AssignFrameColours(frame, own, index);
        std::size_t lost = 0;
        for (std::uint32_t pixel : picture.pixels)
            lost +=
                std::find(palette.begin(), palette.end(), ColourToRgb555(pixel)) == palette.end();
        EXPECT_EQ(counted, lost) << colours << " colours";
        EXPECT_EQ(lost == 0, colours <= 256) << colours << " colours";
    }
}

}  // namespace
}  // namespace quenfrel
