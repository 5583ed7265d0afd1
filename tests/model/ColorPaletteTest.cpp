/*
 * Checks the conversion of 24-bit colours to 15-bit ones and two ways of finding a colour's slot
 * in a 256-slot palette. Both ways return the slot that holds the colour, or store it in the first
 * free slot, where 0 marks a free one. The plain scan is the reference, and PaletteIndex must give
 * the same answers and leave the same palette.
 */
#include <gtest/gtest.h>

#include "model/Color.h"
#include "model/Palette.h"
#include "model/PaletteIndex.h"

namespace quenfrel {
namespace {

struct ColorCase {
    std::uint32_t color;
    std::uint16_t rgb555;
    bool transparent;
};

// Red is in the low byte and ends up in the top five bits. 0x123456 has red 0x56, green 0x34 and
// blue 0x12; shifted right by 3 they are 10, 6 and 2, which pack to 0x28C2. The topmost byte is
// ignored.
TEST(ColorToRgb555, ConvertsAndClassifiesEveryBand) {
    const ColorCase cases[] = {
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
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.color);
        EXPECT_EQ(ColorToRgb555(c.color), c.rgb555);
        EXPECT_EQ(IsTransparent(ColorToRgb555(c.color)), c.transparent);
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

// Slot n holds n + 1, since 0 would mean free; colour 17 is therefore in slot 16.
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
    // The answer 0 also means "found in slot 0", so only this comparison shows that nothing was
    // stored.
    EXPECT_EQ(palette, full);
    EXPECT_EQ(lookup(palette, 17), 16);  // present colours still found
    EXPECT_EQ(lookup(palette, 0x5000), 255);
}

TEST(FindOrAddPaletteIndex, FullPaletteAnswersZeroAndStaysUnchanged) {
    CheckNearlyFullAndFull(FindOrAddPaletteIndex);
}

TEST(PaletteIndex, FullPaletteAnswersZeroAndStaysUnchanged) {
    CheckNearlyFullAndFull([](Palette& palette, std::uint16_t color) {
        return PaletteIndex(palette).FindOrAdd(color);
    });
}

TEST(PaletteIndex, AgreesWithTheSlotScanOnRandomLookups) {
    std::uint32_t seed = 12345;
    // The fixed seed repeats the same sequence in each run. Callers drop the low 8 bits, which
    // have short periods in such a generator.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 20; ++round) {
        // Start from palettes with holes and repeats, which the scan handles by
        // its first-match and first-free rules.
        Palette scanned{};
        for (auto& slot : scanned)
            slot = static_cast<std::uint16_t>((next() >> 8) % 4 == 0 ? 0 : (next() >> 8) % 300 + 1);
        Palette indexed = scanned;
        PaletteIndex index(indexed);
        for (int lookup = 0; lookup < 2000; ++lookup) {
            // Colours run from 1 to 600, more than there are slots, so the palette fills up and
            // later lookups meet the full case.
            const auto color = static_cast<std::uint16_t>((next() >> 8) % 600 + 1);
            ASSERT_EQ(index.FindOrAdd(color), FindOrAddPaletteIndex(scanned, color));
            ASSERT_EQ(indexed, scanned);
        }
    }
}

}  // namespace
}  // namespace quenfrel
