/*
 * Checks the built-in palettes, both their record layout and their colours. Expected colours are
 * mostly computed from the rule behind each palette, while the system colours are listed outright.
 * Entries are reduced to red, green and blue triples so that they can be compared and gathered in
 * sets; the flags byte is left out of these and checked with the headers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <tuple>

#include "tables/palette_tables.h"

namespace gravure {
namespace {

using Rgb = std::tuple<int, int, int>;

Rgb ColourOf(const PALETTEENTRY& entry) { return {entry.peRed, entry.peGreen, entry.peBlue}; }

template <uint16_t Count>
void ExpectHeaderAndFlags(const BuiltInPalette<Count>& palette) {
    EXPECT_EQ(palette.palVersion, 0x300);
    EXPECT_EQ(palette.palNumEntries, Count);
    for (const PALETTEENTRY& entry : palette.palPalEntry) EXPECT_EQ(entry.peFlags, 0);
    const LOGPALETTE* record = AsLogPalette(palette);
    // The palette is handed out as a LOGPALETTE without copying, so both the record's address and
    // the start of its entries must coincide with the original's.
    EXPECT_EQ(static_cast<const void*>(record), static_cast<const void*>(&palette));
    EXPECT_EQ(record->palNumEntries, Count);
    EXPECT_EQ(static_cast<const void*>(record->palPalEntry), static_cast<const void*>(palette.palPalEntry));
}

TEST(PaletteTables, Headers) {
    ExpectHeaderAndFlags(MonoPaletteTable);
    ExpectHeaderAndFlags(Standard16PaletteTable);
    ExpectHeaderAndFlags(Cube247PaletteTable);
    ExpectHeaderAndFlags(Default256PaletteTable);
    // Two 16-bit header fields and 256 entries of 4 bytes leave no room for padding.
    EXPECT_EQ(sizeof(Default256PaletteTable), 4u + 256 * 4);
}

TEST(PaletteTables, Mono) {
    EXPECT_EQ(ColourOf(MonoPaletteTable.palPalEntry[0]), Rgb(0, 0, 0));
    EXPECT_EQ(ColourOf(MonoPaletteTable.palPalEntry[1]), Rgb(255, 255, 255));
}

// Plane bits: 1 red, 2 green, 4 blue, 8 intensity; the two greys take the places of 7 and 8.
TEST(PaletteTables, Standard16FollowsItsPlanes) {
    for (int i = 0; i < 16; ++i) {
        Rgb expected;
        if (i == 7) {
            expected = {128, 128, 128};
        } else if (i == 8) {
            // The plane rule would make entry 8 black, as only its intensity bit is set, so light
            // grey stands there instead.
            expected = {192, 192, 192};
        } else {
            // Intensity only changes the strength of the planes that are on: entry 1 is (128, 0,
            // 0) and entry 9 is (255, 0, 0).
            const int on = i & 8 ? 255 : 128;
            expected = {i & 1 ? on : 0, i & 2 ? on : 0, i & 4 ? on : 0};
        }
        EXPECT_EQ(ColourOf(Standard16PaletteTable.palPalEntry[i]), expected) << i;
    }
}

TEST(PaletteTables, Cube247) {
    for (int b = 0; b < 6; ++b) {
        for (int g = 0; g < 6; ++g) {
            for (int r = 0; r < 6; ++r) {
                // Red varies fastest, then green, then blue, so entry 47 = 5 + 6 * 1 + 36 * 1 is
                // (255, 51, 51).
                EXPECT_EQ(ColourOf(Cube247PaletteTable.palPalEntry[r + 6 * g + 36 * b]), Rgb(51 * r, 51 * g, 51 * b));
            }
        }
    }
    for (int k = 0; k <= 30; ++k) {
        // The steps are 8.5 apart, so odd k falls on a half, which std::round takes upwards here:
        // 8.5 gives 9 and 127.5 gives 128.
        const int grey = static_cast<int>(std::round(255.0 * k / 30));
        EXPECT_EQ(ColourOf(Cube247PaletteTable.palPalEntry[216 + k]), Rgb(grey, grey, grey)) << k;
    }
    EXPECT_EQ(Cube247PaletteTable.palPalEntry[216 + 15].peRed, 128);
    EXPECT_EQ(Cube247PaletteTable.palPalEntry[216 + 1].peRed, 9);
}

TEST(PaletteTables, Default256SystemColoursInPlace) {
    const Rgb low[10] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
                         {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240}};
    const Rgb high[10] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},   {0, 255, 0},
                          {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255}};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(ColourOf(Default256PaletteTable.palPalEntry[i]), low[i]) << i;
        EXPECT_EQ(ColourOf(Default256PaletteTable.palPalEntry[246 + i]), high[i]) << 246 + i;
    }
}

TEST(PaletteTables, Default256MiddleHoldsTheCubeAndGreys) {
    std::set<Rgb> cube, all;
    // Takes k apart into its red, green and blue steps, the reverse of the index sum in the
    // Cube247 test. The set makes the check independent of the order in which the palette stores
    // the colours.
    for (int k = 0; k < 216; ++k) cube.insert({51 * (k % 6), 51 * (k / 6 % 6), 51 * (k / 36)});
    int cubeCount = 0, greyCount = 0;
    for (int i = 10; i < 246; ++i) {
        const Rgb colour = ColourOf(Default256PaletteTable.palPalEntry[i]);
        if (cube.count(colour) != 0) {
            ++cubeCount;
        } else {
            EXPECT_TRUE(std::get<0>(colour) == std::get<1>(colour) && std::get<1>(colour) == std::get<2>(colour))
                << "entry " << i << " is neither a cube colour nor a grey";
            ++greyCount;
        }
    }
    // Eight of the 216 cube colours, such as black, white and pure red, are already among the
    // system colours, which leaves 208. With 28 greys they fill the 236 entries from 10 to 245.
    EXPECT_EQ(cubeCount, 208);
    EXPECT_EQ(greyCount, 28);
    // No colour twice, and with the system colours the whole cube is there.
    for (const PALETTEENTRY& entry : Default256PaletteTable.palPalEntry) all.insert(ColourOf(entry));
    // A set drops duplicates, so 256 members prove that no two entries share a colour.
    EXPECT_EQ(all.size(), 256u);
    for (const Rgb& colour : cube) EXPECT_EQ(all.count(colour), 1u);
}

TEST(PaletteTables, GreyPalettes) {
    const auto value = [](const RGBQUAD& quad) {
        uint32_t v;
        // Reads the four bytes as one word, so the reserved byte is compared along with the colour
        // and must be 0.
        std::memcpy(&v, &quad, 4);
        return v;
    };
    EXPECT_EQ(value(GreyPaletteTable.entries2[0]), 0u);
    EXPECT_EQ(value(GreyPaletteTable.entries2[1]), 0xffffffu);
    // The factor repeats one hex digit six times: level 5 is 0x555555 and level 15 is 0xffffff.
    for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(value(GreyPaletteTable.entries16[k]), k * 0x111111u) << k;
    for (uint32_t k = 0; k < 256; ++k) EXPECT_EQ(value(GreyPaletteTable.entries256[k]), k * 0x10101u) << k;
}

// An ink level shows as its ink's colour on white.
TEST(PaletteTables, SeparationRamps) {
    const auto rgb = [](uint32_t pixel) { return Rgb(pixel >> 16 & 0xff, pixel >> 8 & 0xff, pixel & 0xff); };
    for (int i = 0; i < 256; ++i) {
        // Ink takes away light, so the level falls as the index rises. The first three ramps lower
        // one channel each and the fourth lowers all three: at index 255 the first is (0, 255,
        // 255) and the fourth is black.
        const int level = 255 - i;
        EXPECT_EQ(rgb(SeparationRampTable[0][i]), Rgb(level, 255, 255)) << i;
        EXPECT_EQ(rgb(SeparationRampTable[1][i]), Rgb(255, level, 255)) << i;
        EXPECT_EQ(rgb(SeparationRampTable[2][i]), Rgb(255, 255, level)) << i;
        EXPECT_EQ(rgb(SeparationRampTable[3][i]), Rgb(level, level, level)) << i;
        for (int ink = 0; ink < 4; ++ink) EXPECT_EQ(SeparationRampTable[ink][i] >> 24, 0u);
    }
}

}  // namespace
}  // namespace gravure
