/*
 * Checks how a flat colour becomes the four 32-bit pattern rows kept in the context, and which
 * fill style goes with it. The lookup tables are tested first against dither rules written out per
 * pixel; the setters are then tested against the same rules for each destination depth. The
 * attached bitmap must come first, because its pixel format decides how the rows are built. The
 * stored colour, the rows, the fill style and the dither origin are shared state: setting the
 * colour already stored keeps the rows, so an origin change shows only after another colour has
 * been set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "blend/transparency_types.h"
#include "context/colour.h"
#include "context/context.h"
#include "raster/format_converters.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::TestBitmap;
using test::TestContext;

// The ordered dither thresholds as the library documents them, [row][column].
constexpr uint32_t Thresholds[4][4] = {{0, 12, 3, 15}, {8, 4, 11, 7}, {2, 14, 1, 13}, {10, 6, 9, 5}};

// Pixel x of a pattern row laid out as a destination row: bytes in memory order, the pixels of a byte from
// its most significant bits down.
uint32_t RowPixel(uint32_t row, uint32_t bitsPerPixel, uint32_t x) {
    // The word is viewed as bytes because the bit order runs within each byte, not across the
    // whole word. At 1 bit, x = 9 is bit 6 of the second byte.
    uint8_t bytes[4];
    std::memcpy(bytes, &row, 4);
    switch (bitsPerPixel) {
    case 1: return (bytes[x / 8] >> (7 - x % 8)) & 1;
    case 4: return (bytes[x / 2] >> (x % 2 ? 0 : 4)) & 15;
    case 8: return bytes[x];
    // At 16 bits the first pixel is the low half of the word, as it lies in little-endian memory.
    default: return x % 2 ? row >> 16 : row & 0xffff;
    }
}

// The three factors add up to 0x01010100, so white gives 0xffffff00 and the sum never leaves 32
// bits. The top byte is the luminance.
uint32_t DefaultGreySum(uint32_t r, uint32_t g, uint32_t b) { return r * 0x4d4d4d + g * 0x979797 + b * 0x1c1c1c; }

uint32_t Colour(uint32_t r, uint32_t g, uint32_t b, uint32_t t = 0) { return r | g << 8 | b << 16 | t << 24; }

// Pairs a context with an 8 x 8 bitmap attached to it, so a test chooses only depth, mode and
// compression. Many tests build a new one per case, which resets the stored colour and the rows.
struct Destination {
    TestContext context;
    TestBitmap bitmap;
    Destination(uint16_t bitCount, uint32_t mode = 0, uint32_t compression = 0) : bitmap(8, 8, bitCount, compression) {
        // EXPECT is used because the ASSERT macros return from the enclosing function, which a
        // constructor does not allow.
        EXPECT_EQ(bitmap.attach(context, mode), 0);
    }
    Context& c() { return *context.get(); }
    // A failed ASSERT leaves only this helper; the calling test carries on with its failure
    // recorded.
    void origin(int32_t x, int32_t y) { ASSERT_EQ(SetDitherOrigin(context, x, y), 0); }
};

// ---- Tables --------------------------------------------------------------------------------------------

TEST(ColourTables, OrderedDitherPatternsFollowTheMatrix) {
    // The thresholds are 0 to 15, each once, so a level lights exactly that many of 16 pixels:
    // none at 0 and all at 16.
    for (uint32_t level = 0; level <= 16; ++level) {
        for (uint32_t y = 0; y < 4; ++y) {
            for (uint32_t x = 0; x < 32; ++x) {
                ASSERT_EQ(RowPixel(OrderedDitherPatternTable[level][y], 1, x), Thresholds[y][x % 4] < level ? 1u : 0u)
                    << level << " " << y << " " << x;
            }
        }
    }
}

TEST(ColourTables, GreyDitherLevels) {
    const struct {
        // The table holds the level doubled, hence the factor 2 in the check. The level itself
        // rises by one per 8 values up to 128 and by one per 4 above: 160 gives 16 + 34 / 4 = 24.
        uint32_t value, level;
    } cases[] = {{0, 0}, {3, 0}, {4, 1}, {127, 16}, {128, 16}, {130, 17}, {160, 24}, {191, 32},
                 {192, 32}, {193, 32}, {194, 33}, {254, 48}, {255, 48}};
    for (const auto& entry : cases) EXPECT_EQ(GreyDitherLevelTable[entry.value], 2 * entry.level) << entry.value;
    for (uint32_t v = 1; v < 256; ++v) EXPECT_GE(GreyDitherLevelTable[v], GreyDitherLevelTable[v - 1]);
}

// The 4-bit tables are laid two columns over: pixel x of row y uses threshold [y][(x + 2) & 3].
TEST(ColourTables, FourBitPatternsAreBuiltTwoColumnsOver) {
    // These are palette indices from black to white. A level picks a neighbouring pair by its
    // sixteens, and the remainder decides how many pixels take the brighter one.
    const uint32_t greys[4] = {0, 7, 8, 15};
    for (uint32_t level = 0; level <= 48; ++level) {
        for (uint32_t y = 0; y < 4; ++y) {
            for (uint32_t x = 0; x < 8; ++x) {
                const uint32_t q = level / 16, r = level % 16;
                // At level 48 q is 3 and r is 0. No threshold is below 0, so the entry past the
                // end of greys is never read.
                const uint32_t expected = Thresholds[y][(x + 2) % 4] < r ? greys[q + 1] : greys[q];
                ASSERT_EQ(RowPixel(GreyDitherPatternTable[level][y], 4, x), expected) << level << " " << y << " " << x;
            }
        }
    }
    for (uint32_t plane = 0; plane < 4; ++plane) {
        for (uint32_t level = 0; level <= 16; ++level) {
            for (uint32_t y = 0; y < 4; ++y) {
                for (uint32_t x = 0; x < 8; ++x) {
                    // Each plane sets a single bit of the 4-bit pixel, so the patterns of several
                    // planes can be combined with a bitwise or.
                    const uint32_t expected = Thresholds[y][(x + 2) % 4] < level ? 1u << plane : 0;
                    ASSERT_EQ(RowPixel(PlaneDitherPatternTable[plane][level][y], 4, x), expected);
                }
            }
        }
    }
}

// The flat colour's cube levels equal those of the 8-bit span writer's dither offsets.
TEST(ColourTables, CubeDitherLevelsMatchTheSpanWriterOffsets) {
    for (uint32_t t = 0; t < 4; ++t) {
        for (uint32_t j = 0; j < 4; ++j) {
            // Threshold 0 gives the largest offset, 51 x 31 / 32 = 49, and threshold 15 the
            // smallest, 1. A value of 2 therefore reaches level 1 only at threshold 0, where 2 +
            // 49 = 51.
            const uint32_t offset = (51 * (2 * (15 - Thresholds[t][j]) + 1)) / 32;
            for (uint32_t v = 0; v < 256; ++v) {
                const uint32_t level = (v + offset) / 51;
                // The table is indexed by row, value, then column. The six levels lie 51 apart,
                // and even 255 + 49 = 304 gives no more than level 5.
                ASSERT_EQ(CubeDitherLevelTable[t][v][j], level < 5 ? level : 5) << t << " " << j << " " << v;
            }
        }
    }
}

// The four cells of sub-level q add up to q and differ by at most one.
TEST(ColourTables, Dither2x2Cells) {
    // The last sub-level, 252, is 4 x 63. Its remainder is 0, so all four cells hold 63 and none
    // passes the top 6-bit level.
    for (uint32_t q = 0; q < 253; ++q) {
        const uint16_t* cells = Dither2x2LevelTable[q];
        EXPECT_EQ(cells[0] + cells[1] + cells[2] + cells[3], q);
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(cells[i] == q / 4 || cells[i] == q / 4 + 1);
    }
    EXPECT_EQ(Dither2x2LevelTable[6][0], 2);  // q & 3 = 2: cells with thresholds 0 and 1 (cells 0 and 3) go up
    EXPECT_EQ(Dither2x2LevelTable[6][1], 1);
    EXPECT_EQ(Dither2x2LevelTable[6][2], 1);
    EXPECT_EQ(Dither2x2LevelTable[6][3], 2);
}

TEST(ColourTables, SubLevelQuantiseRuns) {
    const struct {
        // The tops are four times 15, 31 and 63, the largest 4-, 5- and 6-bit levels. The runs
        // must account for all 256 values: 61 x 4 + 12, 125 x 2 + 6 and 253 x 1 + 3.
        uint32_t top, shortRun;
        std::vector<uint32_t> longer;
    } widths[3] = {
        {60, 4, {0, 5, 11, 16, 22, 27, 33, 38, 44, 49, 55, 60}},
        {124, 2, {0, 24, 49, 74, 99, 124}},
        {252, 1, {0, 126, 252}},
    };
    for (int w = 0; w < 3; ++w) {
        std::vector<uint32_t> runs(widths[w].top + 1, 0);
        for (uint32_t v = 0; v < 256; ++v) {
            // Without this guard v - 1 would wrap around at 0 and index far outside the table.
            if (v > 0) {
                EXPECT_GE(SubLevelQuantiseTable[w][v], SubLevelQuantiseTable[w][v - 1]);
            }
            // This must stop the test before the next line, which would otherwise write past the
            // end of runs.
            ASSERT_LE(SubLevelQuantiseTable[w][v], widths[w].top);
            ++runs[SubLevelQuantiseTable[w][v]];
        }
        for (uint32_t q = 0; q <= widths[w].top; ++q) {
            bool longer = false;
            for (uint32_t l : widths[w].longer) longer = longer || l == q;
            EXPECT_EQ(runs[q], widths[w].shortRun + (longer ? 1 : 0)) << w << " " << q;
        }
    }
}

TEST(ColourTables, Colour16Thresholds) {
    // The table steps every 255 entries through 0, 1 and 8, and both sides of each step are
    // checked.
    EXPECT_EQ(Colour16ThresholdTable[0], 0);
    EXPECT_EQ(Colour16ThresholdTable[254], 0);
    EXPECT_EQ(Colour16ThresholdTable[255], 1);
    EXPECT_EQ(Colour16ThresholdTable[509], 1);
    EXPECT_EQ(Colour16ThresholdTable[510], 8);
    EXPECT_EQ(Colour16ThresholdTable[764], 8);
}

// The flag table read by its rules: types 1-9 in three forms of three kinds, 13-63 triples of plain,
// uniform and per-pixel forms, the mixed tone and histogram types internal, add, subtract and combine table
// refused.
TEST(TransparencyTypes, FlagsFollowTheTypeNumbering) {
    for (uint32_t type = 0; type < TransparencyTypeCount; ++type) {
        const bool internal = (type >= 40 && type <= 42) || type >= 64;
        const bool refused = type >= 10 && type <= 12;
        uint32_t form = 0;  // 0 plain, 1 uniform, 2 per pixel
        // Types 1 to 9 are grouped by form, three kinds to a form, while from 13 on the three
        // forms of one kind follow each other. Type 4 is thus uniform by division, and type 38 by
        // (38 - 13) % 3 = 1.
        if (type >= 1 && type <= 9) form = (type - 1) / 3;
        if (type >= 13 && type <= 63) form = (type - 13) % 3;
        uint8_t expected = 0;
        if (!internal && !refused) expected |= TransparencyFlagAccepted;
        if (type >= 1 && type <= 63 && !refused && form == 1) expected |= TransparencyFlagUniform;
        if (type >= 1 && type <= 63 && !refused && form == 2) expected |= TransparencyFlagPerPixel;
        if (type >= 37 && type <= 39) expected |= TransparencyFlagToneTriple;
        if (refused) expected |= TransparencyFlagUnread;
        // Refused types get no form from the rules above, yet 10 and 11 carry the uniform flag and
        // 12 does not.
        if (type == 10 || type == 11) expected |= TransparencyFlagUniform;
        EXPECT_EQ(TransparencyTypeFlagTable[type], expected) << type;
    }
    // Type 38 is accepted, uniform and in the tone triple. Types 41 and 42 are internal, so only
    // the flag for their form remains.
    EXPECT_EQ(TransparencyTypeFlagTable[38], 0x0b);
    EXPECT_EQ(TransparencyTypeFlagTable[41], 0x02);
    EXPECT_EQ(TransparencyTypeFlagTable[42], 0x04);
}

// The blend kinds of the flat styles 4-41 and the types that use each pair (plain, uniform / per pixel).
TEST(TransparencyTypes, FillStyleOfEveryType) {
    const struct {
        // The plain and uniform types of a kind share the even style, and the per-pixel type takes
        // the odd one after it: types 1 and 4 use style 4, type 7 uses style 5.
        uint32_t style;
        uint32_t even[2];
        uint32_t odd;
    } kinds[] = {
        {4, {1, 4}, 7},     {6, {2, 5}, 8},     {8, {3, 6}, 9},     {10, {13, 14}, 15}, {12, {16, 17}, 18},
        {14, {19, 20}, 21}, {16, {22, 23}, 24}, {18, {25, 26}, 27}, {20, {28, 29}, 30}, {22, {31, 32}, 33},
        {24, {34, 35}, 36}, {26, {37, 38}, 39}, {28, {43, 44}, 45}, {30, {46, 47}, 48}, {32, {49, 50}, 51},
        {34, {52, 53}, 54}, {36, {55, 56}, 57}, {38, {58, 59}, 60}, {40, {61, 62}, 63},
    };
    // The entries still at -1 after the loop are types 40 to 42 and 64 to 71, eleven in all.
    std::vector<int> expected(72, -1);
    // Type 0 uses style 2, the same as an opaque colour. Types 10 to 12 have styles of their own
    // although the flag table refuses them.
    expected[0] = 2;
    expected[10] = 42;
    expected[11] = 43;
    expected[12] = 44;
    for (const auto& kind : kinds) {
        expected[kind.even[0]] = kind.style;
        expected[kind.even[1]] = kind.style;
        expected[kind.odd] = kind.style + 1;
    }
    for (uint32_t type = 0; type < 72; ++type) {
        if (expected[type] < 0) {
            EXPECT_EQ(TransparencyTypeFlagTable[type] & TransparencyFlagAccepted, 0) << type;  // never looked up
        } else {
            EXPECT_EQ(TransparencyFillStyleTable[type], expected[type]) << type;
        }
    }
}

// ---- The 16-colour choice ------------------------------------------------------------------------------

TEST(FindNearestColour16, Cases) {
    const struct {
        // The offset shifts the switching point. In the cases up to 128 a channel comes on once
        // twice its value plus the offset reaches 255: 127 needs offset 1 and 100 needs 55. Index
        // bits 1, 2 and 4 are red, green and blue, and 8 marks the bright half; the greys are 0,
        // 7, 8 and 15.
        uint32_t r, g, b, offset, index;
    } cases[] = {
        {0, 0, 0, 128, 0},       {60, 60, 60, 128, 0},    {64, 64, 64, 128, 7},   {127, 127, 127, 0, 0},
        {127, 127, 127, 1, 7},   {128, 128, 128, 128, 7}, {192, 192, 192, 128, 8}, {255, 255, 255, 128, 15},
        {191, 191, 191, 2, 7},   {191, 191, 191, 3, 8},   {255, 255, 255, 0, 8},  {255, 255, 255, 2, 15},
        {255, 0, 0, 128, 9},     {128, 0, 0, 128, 1},     {0, 128, 0, 128, 2},    {0, 0, 128, 128, 4},
        {255, 255, 0, 128, 11},  {255, 0, 255, 128, 13},  {0, 255, 255, 128, 14}, {100, 0, 100, 128, 5},
        {0, 0, 100, 7, 0},       {0, 0, 100, 55, 4},      {0, 0, 100, 54, 0},     {200, 100, 0, 128, 9},
        {200, 180, 0, 128, 11},  {200, 180, 0, 7, 1},     {200, 200, 0, 128, 11}, {0, 200, 200, 128, 14},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(FindNearestColour16(entry.r, entry.g, entry.b, entry.offset), entry.index)
            << entry.r << " " << entry.g << " " << entry.b << " " << entry.offset;
    }
}

// ---- SetColour ---------------------------------------------------------------------------------------

TEST(SetColour, ThirtyTwoBitsExchangesRedAndBlue) {
    for (uint32_t compression : {0u, uint32_t{CompressionTransparency}}) {
        Destination d(32, 0, compression);
        ASSERT_EQ(SetColour(d.context, 0x80332211), 0);
        // Red 0x11 moves up to bits 16 to 23 and blue 0x33 down to the low byte, while the top
        // byte 0x80 stays. The stored colour keeps the caller's order.
        for (uint32_t row : d.c().colourPixels) EXPECT_EQ(row, 0x80112233u);
        EXPECT_EQ(d.c().colour, 0x80332211u);
        EXPECT_EQ(d.c().fillStyle, 2u);
    }
}

// After SetDestinationBitmap colour 0 counts as unchanged: the rows are already 0.
TEST(SetColour, SameColourKeepsRows) {
    Destination d(4);
    ASSERT_EQ(SetColour(d.context, 0), 0);
    EXPECT_EQ(d.c().fillStyle, 2u);
    // Grey 160 is dithered, so its rows depend on the origin. A solid grey would look the same at
    // every origin and hide a rebuild.
    const uint32_t grey160 = Colour(160, 160, 160);
    ASSERT_EQ(SetColour(d.context, grey160), 0);
    uint32_t before[4];
    std::memcpy(before, d.c().colourPixels, sizeof(before));
    d.origin(1, 2);
    // Cleared by hand to show that the fill style is set again even when the rows are left alone.
    d.c().fillStyle = 0;
    ASSERT_EQ(SetColour(d.context, grey160), 0);
    EXPECT_EQ(std::memcmp(before, d.c().colourPixels, sizeof(before)), 0);
    EXPECT_EQ(d.c().fillStyle, 2u);
    // A different colour in between breaks the match, so the second call rebuilds the rows, this
    // time with the new origin.
    ASSERT_EQ(SetColour(d.context, Colour(161, 160, 160)), 0);
    ASSERT_EQ(SetColour(d.context, grey160), 0);
    EXPECT_NE(std::memcmp(before, d.c().colourPixels, sizeof(before)), 0);
}

TEST(SetColour, OneBitDithersTheLuminance) {
    const uint32_t colours[] = {Colour(0, 0, 0), Colour(255, 255, 255), Colour(128, 128, 128), Colour(10, 200, 90),
                                Colour(255, 0, 0)};
    const int32_t origins[][2] = {{0, 0}, {1, 0}, {0, 3}, {-5, 7}};
    for (uint32_t colour : colours) {
        for (const auto& origin : origins) {
            // A new destination for each pair keeps the unchanged-colour rule from returning rows
            // built for an earlier origin.
            Destination d(1);
            d.origin(origin[0], origin[1]);
            ASSERT_EQ(SetColour(d.context, colour), 0);
            // The shift by 8 makes room for the factor 17 in 32 bits. White gives 0xffffff x 17,
            // whose top byte is 16, so every pixel is lit; grey 128 gives 8, half of them.
            const uint32_t level = ((DefaultGreySum(colour & 0xff, (colour >> 8) & 0xff, colour >> 16) >> 8) * 17) >> 24;
            for (uint32_t y = 0; y < 4; ++y) {
                for (uint32_t x = 0; x < 32; ++x) {
                    // The origin is subtracted from the column but added to the row. Masking with
                    // 3 also works for negative origins, because the unsigned wrap-around is a
                    // multiple of 4.
                    const uint32_t threshold = Thresholds[(y + origin[1]) & 3][(x - origin[0]) & 3];
                    ASSERT_EQ(RowPixel(d.c().colourPixels[y], 1, x), threshold < level ? 1u : 0u)
                        << std::hex << colour << std::dec << " " << origin[0] << "," << origin[1] << " " << x << "," << y;
                }
            }
        }
    }
}

// The standard 16-colour palette's rules written per pixel: threshold k at column (x + 2 - ox) & 3, row
// (y + oy) & 3.
uint32_t Expected4BppPixel(uint32_t r, uint32_t g, uint32_t b, uint32_t k) {
    // Three slopes meet at 128 and 192, giving levels 0 to 16, 16 to 32 and 32 to 48. These are
    // the undoubled levels of GreyDitherLevelTable.
    auto level = [](uint32_t v) { return v < 128 ? (v + 4) / 8 : v < 192 ? 16 + (v - 126) / 4 : 32 + (v - 190) / 4; };
    // The threshold k is at most 15, so a level of 16 or more is on at every pixel.
    auto on = [&](uint32_t v) { return k < level(v); };
    // Greys choose between neighbouring grey indices. For 160 the level is 24: index 1 with
    // remainder 8, so 8 where k is below 8 and 7 elsewhere.
    if (r == g && g == b) {
        const uint32_t greys[5] = {0, 7, 8, 15, 15};
        return greys[level(r) / 16 + (k < level(r) % 16 ? 1 : 0)];
    }
    const uint32_t c[3] = {r, g, b};
    const uint32_t m = std::max({r, g, b});
    uint32_t pixel = 0;
    // Dark colours never need the bright bit, so each channel is dithered in its own plane, and a
    // channel of 128 is solid.
    if (m <= 128) {
        for (int i = 0; i < 3; ++i) pixel |= on(c[i]) ? 1u << i : 0;
        return pixel;
    }
    // Ties go to red, then green. The chosen channel's bit is set in every pixel, and the amount
    // above 128 only dithers the bright bit.
    const int top = r == m ? 0 : g == m ? 1 : 2;
    const int32_t d = static_cast<int32_t>(m) - 128;
    pixel = (1u << top) | (on(d) ? 8 : 0);
    for (int i = 0; i < 3; ++i) {
        if (i == top) continue;
        const int32_t v = static_cast<int32_t>(c[i]);
        // Example with (200, 150, 10): d is 72, green has 78 left, which is above 72 and is kept,
        // giving level 10; blue would be negative, so half of it, 5, is used, giving level 1.
        // Neither choice can be negative, which makes the unsigned cast below valid.
        const int32_t reduced = v - d <= d ? v / 2 : v - d;
        pixel |= on(static_cast<uint32_t>(reduced)) ? 1u << i : 0;
    }
    return pixel;
}

TEST(SetColour, FourBitsByPlanes) {
    const uint32_t colours[] = {Colour(128, 128, 128), Colour(160, 160, 160), Colour(255, 0, 0), Colour(64, 0, 128),
                                Colour(100, 30, 5),    Colour(200, 150, 10),  Colour(0, 255, 255), Colour(130, 130, 250),
                                Colour(250, 250, 30),  Colour(90, 90, 90),    Colour(220, 220, 220)};
    const int32_t origins[][2] = {{0, 0}, {1, 0}, {2, 1}, {0, -1}, {7, 5}};
    for (uint32_t colour : colours) {
        for (const auto& origin : origins) {
            Destination d(4);
            d.origin(origin[0], origin[1]);
            ASSERT_EQ(SetColour(d.context, colour), 0);
            for (uint32_t y = 0; y < 4; ++y) {
                for (uint32_t x = 0; x < 8; ++x) {
                    // The extra 2 matches the 4-bit tables, which are laid two columns over; the
                    // 1-bit test has no such shift.
                    const uint32_t k = Thresholds[(y + origin[1]) & 3][(x + 2 - origin[0]) & 3];
                    ASSERT_EQ(RowPixel(d.c().colourPixels[y], 4, x),
                              Expected4BppPixel(colour & 0xff, (colour >> 8) & 0xff, colour >> 16, k))
                        << std::hex << colour << std::dec << " " << origin[0] << "," << origin[1] << " " << x << "," << y;
                }
            }
        }
    }
}

TEST(SetColour, FourBitEdgeCases) {
    Destination d(4);
    ASSERT_EQ(SetColour(d.context, Colour(128, 128, 128)), 0);
    // Grey 128 is level 16, exactly the second grey with no remainder, so the pattern is solid.
    for (uint32_t row : d.c().colourPixels) EXPECT_EQ(row, 0x77777777u);
    ASSERT_EQ(SetColour(d.context, Colour(255, 0, 0)), 0);
    for (uint32_t row : d.c().colourPixels) EXPECT_EQ(row, 0x99999999u);
    ASSERT_EQ(SetColour(d.context, Colour(160, 160, 160)), 0);  // level 24: grey 192 where the threshold is below 8
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            EXPECT_EQ(RowPixel(d.c().colourPixels[y], 4, x), Thresholds[y][(x + 2) & 3] < 8 ? 8u : 7u);
        }
    }
}

TEST(SetColour, EightBitGreyIsTheLuminanceByte) {
    Destination d(8, 1);
    ASSERT_EQ(d.c().pixelFormat, PixelFormat8BitGrey);
    ASSERT_EQ(SetColour(d.context, Colour(255, 0, 0)), 0);
    // 255 x 0x4d4d4d is just under 77 x 2^24, and the top byte is cut, not rounded, which gives
    // 0x4c, or 76.
    for (uint32_t row : d.c().colourPixels) EXPECT_EQ(row, 0x4c4c4c4cu);
    ASSERT_EQ(SetColour(d.context, Colour(10, 200, 90)), 0);
    const uint32_t grey = DefaultGreySum(10, 200, 90) >> 24;
    for (uint32_t row : d.c().colourPixels) EXPECT_EQ(row, grey * 0x01010101u);
}

// Hand-worked 16-bit cells: 128 is sub-level 62 of 124 at 5 bits (cells 16, 15, 15, 16) and 126 of 252 at
// 6 bits (32, 31, 31, 32).
TEST(SetColour, SixteenBitsDithersTwoByTwo) {
    Destination d(16, 0);
    ASSERT_EQ(SetColour(d.context, Colour(128, 128, 128)), 0);
    const uint32_t up = 16 << 11 | 32 << 5 | 16, down = 15 << 11 | 31 << 5 | 15;
    // The first pixel is the low half of the word, so this row reads up, down and the next one
    // down, up: a checkerboard that repeats every two rows.
    EXPECT_EQ(d.c().colourPixels[0], down << 16 | up);
    EXPECT_EQ(d.c().colourPixels[1], up << 16 | down);
    EXPECT_EQ(d.c().colourPixels[2], d.c().colourPixels[0]);
    EXPECT_EQ(d.c().colourPixels[3], d.c().colourPixels[1]);

    d.origin(1, 0);
    // Blue changes from 128 to 127 only to make the colour a new one, since the same colour would
    // keep the old rows despite the new origin. The pattern itself is equal.
    ASSERT_EQ(SetColour(d.context, Colour(128, 128, 127)), 0);  // blue 127 is also sub-level 62
    EXPECT_EQ(d.c().colourPixels[0], up << 16 | down);
    EXPECT_EQ(d.c().colourPixels[1], down << 16 | up);
    // Odd shifts in both directions cancel on a checkerboard, so the rows return to those of
    // origin (0, 0).
    d.origin(1, 3);
    ASSERT_EQ(SetColour(d.context, Colour(128, 128, 128)), 0);
    EXPECT_EQ(d.c().colourPixels[0], down << 16 | up);
    EXPECT_EQ(d.c().colourPixels[1], up << 16 | down);
    EXPECT_EQ(d.c().colourPixels[2], down << 16 | up);
    d.origin(2, 2);
    ASSERT_EQ(SetColour(d.context, Colour(128, 128, 127)), 0);
    EXPECT_EQ(d.c().colourPixels[0], down << 16 | up);
}

TEST(SetColour, SixteenBitLayouts) {
    const struct {
        // The red and white values show the field widths: 0xf800 is five red bits at the top,
        // 0xfc00 is six, and modes 2 and 7 leave the top bit clear.
        uint32_t mode;
        uint32_t white;
        uint32_t red;  // (255, 0, 0)
        uint32_t blueMid;  // (0, 0, 128) in cell 0: 5 bits 16, 4 bits 8 (sub-level 30 of 60, 30 & 3 = 2)
    } layouts[] = {
        {0, 0xffff, 0xf800, 16},
        {1, 0xffff, 0xfc00, 16},
        {2, 0x7fff, 0x7c00, 16},
        {3, 0xffff, 0xfc00, 8},
        {7, 0x7fff, 0x7c00, 16},  // above 3: 5-5-5
    };
    for (const auto& layout : layouts) {
        Destination d(16, layout.mode);
        ASSERT_EQ(SetColour(d.context, Colour(255, 255, 255)), 0);
        // Full and zero channels have no sub-level remainder, so both pixels of the word are
        // equal; multiplying by 0x10001 copies the pixel into both halves.
        for (uint32_t row : d.c().colourPixels) EXPECT_EQ(row, layout.white * 0x10001u) << layout.mode;
        ASSERT_EQ(SetColour(d.context, Colour(255, 0, 0)), 0);
        for (uint32_t row : d.c().colourPixels) EXPECT_EQ(row, layout.red * 0x10001u) << layout.mode;
        ASSERT_EQ(SetColour(d.context, Colour(0, 0, 128)), 0);
        EXPECT_EQ(d.c().colourPixels[0] & 0xffff, layout.blueMid) << layout.mode;
    }
}

TEST(SetColour, TwoBitsIsRefusedAfterStoringTheColour) {
    Destination d(2);
    EXPECT_EQ(SetColour(d.context, 0x123456), -1);
    EXPECT_EQ(d.context.error(), ErrorInvalidBitmapDepth);
    // The failed call has already replaced the stored colour, but the fill style is untouched.
    // SetUnditheredColour, tested next, fails without storing anything.
    EXPECT_EQ(d.c().colour, 0x123456u);
    EXPECT_EQ(d.c().fillStyle, 0u);
    EXPECT_EQ(SetUnditheredColour(d.context, 0x654321, 0, 0), -1);
    EXPECT_EQ(d.c().colour, 0x123456u);
    // A pattern given directly paints at 2 bits.
    EXPECT_EQ(SetPixelValue(d.context, 0x1b1b1b1b), 0);
    for (uint32_t row : d.c().colourPixels) EXPECT_EQ(row, 0x1b1b1b1bu);
    EXPECT_EQ(d.c().colour, UnditheredColourMarker);
    EXPECT_EQ(d.c().fillStyle, 2u);
}

// ---- SetUnditheredColour -----------------------------------------------------------------------------

TEST(SetUnditheredColour, ThirtyTwoBitsByDepth) {
    const struct {
        // At depth 1 the grey sum is compared with 2^31: grey 128 gives 0x80808000 and passes, 127
        // does not. At depth 16, 100 becomes 12 of 31, 25 of 63 or 6 of 15 and comes back as 99,
        // 101 or 102 depending on the layout. The depths 0, 17 and 0xffffffff leave the colour
        // unreduced. The fourth byte is dropped in each of these cases.
        uint32_t colour, depth;
        uint64_t layout;
        uint32_t pixel;
    } cases[] = {
        {Colour(255, 255, 255), 1, 0, 0xffffff},
        {Colour(0, 0, 0), 1, 0, 0},
        {Colour(128, 128, 128), 1, 0, 0xffffff},  // the sum reaches 2^31
        {Colour(127, 127, 127), 1, 0, 0},
        {Colour(255, 0, 0), 4, 0, 0xff0000},
        {Colour(128, 0, 0, 9), 4, 0, 0x800000},
        {Colour(150, 150, 170), 4, 0, 0x808080},  // sum 470
        {Colour(200, 200, 200), 4, 0, 0xc0c0c0},
        {Colour(230, 230, 230), 4, 0, 0xffffff},
        {Colour(0, 60, 200), 4, 0, 0x0000ff},
        {Colour(100, 100, 100), 16, 0, 99 << 16 | 101 << 8 | 99},
        {Colour(100, 100, 100), 16, 3, 101 << 16 | 101 << 8 | 102},
        {Colour(100, 100, 100), 16, 9, 99 << 16 | 99 << 8 | 99},
        {Colour(1, 2, 3, 4), 0, 0, 0x010203},
        {Colour(1, 2, 3, 4), 17, 0, 0x010203},
        {Colour(1, 2, 3, 4), 0xffffffff, 0, 0x010203},
    };
    for (const auto& entry : cases) {
        Destination d(32);
        ASSERT_EQ(SetUnditheredColour(d.context, entry.colour, entry.depth, entry.layout), 0);
        for (uint32_t row : d.c().colourPixels) {
            EXPECT_EQ(row, entry.pixel) << std::hex << entry.colour << std::dec << " depth " << entry.depth;
        }
        EXPECT_EQ(d.c().colour, UnditheredColourMarker);
        EXPECT_EQ(d.c().fillStyle, 2u);
    }
}

TEST(SetUnditheredColour, ThirtyTwoBitsAtEightBitsTakesThePaletteEntry) {
    Destination d(32);
    // LOGPALETTE declares a single entry, so this struct repeats its header with room for three
    // and is cast when passed. The colour (240, 0, 0) lies closest to the second entry.
    struct {
        uint16_t version, count;
        PALETTEENTRY entries[3];
    } palette = {0x300, 3, {{0, 0, 0, 0}, {250, 10, 20, 0x05}, {255, 255, 255, 0}}};
    ASSERT_EQ(SetPalette(d.context, reinterpret_cast<const LOGPALETTE*>(&palette)), 0);
    ASSERT_EQ(SetUnditheredColour(d.context, Colour(240, 0, 0), 8, 0), 0);
    EXPECT_EQ(d.c().colourPixels[0], 0x05fa0a14u);  // red and blue exchanged, the flags byte fourth
}

TEST(SetUnditheredColour, BelowThirtyTwoBits) {
    {
        Destination d(1);
        ASSERT_EQ(SetUnditheredColour(d.context, Colour(200, 200, 200), 0, 0), 0);
        EXPECT_EQ(d.c().colourPixels[2], 0xffffffffu);
        ASSERT_EQ(SetUnditheredColour(d.context, Colour(100, 100, 100), 0, 0), 0);
        EXPECT_EQ(d.c().colourPixels[2], 0u);
    }
    {
        Destination d(4);
        ASSERT_EQ(SetUnditheredColour(d.context, Colour(255, 0, 0), 0, 0), 0);
        for (uint32_t row : d.c().colourPixels) EXPECT_EQ(row, 0x99999999u);
        ASSERT_EQ(SetUnditheredColour(d.context, Colour(200, 200, 200), 0, 0), 0);
        for (uint32_t row : d.c().colourPixels) EXPECT_EQ(row, 0x88888888u);
        ASSERT_EQ(SetUnditheredColour(d.context, Colour(150, 150, 170), 0, 0), 0);
        // The same colour gave 0x808080 on a 32-bit destination at depth 4; here the palette index
        // of that grey, 7, fills the row.
        EXPECT_EQ(d.c().colourPixels[0], 0x77777777u);
    }
    {
        Destination d(8, 1);
        ASSERT_EQ(SetUnditheredColour(d.context, Colour(255, 0, 0), 0, 0), 0);
        for (uint32_t row : d.c().colourPixels) EXPECT_EQ(row, 0x4c4c4c4cu);
    }
    {
        Destination d(16, 0);
        // The odd origin would move a dithered pattern. The rows must still be one plain value,
        // because this path does not dither. Green 200 is 49.4 of 63 and is stored as 49.
        d.origin(1, 1);
        ASSERT_EQ(SetUnditheredColour(d.context, Colour(100, 200, 255), 0, 0), 0);  // 12, 49, 31
        for (uint32_t row : d.c().colourPixels) EXPECT_EQ(row, (12u << 11 | 49 << 5 | 31) * 0x10001u);
    }
}

// The marker makes the next SetColour rebuild, whatever colour it is given.
TEST(SetUnditheredColour, NextSetColourRebuilds) {
    Destination d(32);
    ASSERT_EQ(SetColour(d.context, Colour(1, 2, 3)), 0);
    // Reducing to one bit turns this dark colour black. The marker replaces the stored colour, so
    // the next call does not take the same colour as unchanged.
    ASSERT_EQ(SetUnditheredColour(d.context, Colour(1, 2, 3), 1, 0), 0);
    EXPECT_EQ(d.c().colourPixels[0], 0u);
    ASSERT_EQ(SetColour(d.context, Colour(1, 2, 3)), 0);
    EXPECT_EQ(d.c().colourPixels[0], 0x010203u);
}

// ---- SetTransparentColour ----------------------------------------------------------------------------

TEST(SetTransparentColour, UniformTypeTakesTheValueRowsKeepTheColour) {
    Destination d(32);
    // The low byte of the style is the type and the next byte its value: 0x8004 is type 4 with
    // 0x80. The value replaces the fourth byte of the stored colour, while the rows keep the 0x05
    // that was passed in.
    ASSERT_EQ(SetTransparentColour(d.context, Colour(0x11, 0x22, 0x33, 0x05), 0x8004), 0);
    EXPECT_EQ(GetColourTransparency(d.c()), 0x80);
    EXPECT_EQ(d.c().colour, Colour(0x11, 0x22, 0x33, 0x80));
    for (uint32_t row : d.c().colourPixels) EXPECT_EQ(row, 0x05112233u);
    EXPECT_EQ(d.c().transparencyStyle, 4u);
    EXPECT_EQ(d.c().fillStyle, 4u);
    // Plain and per-pixel types ignore the value byte.
    for (uint32_t type : {1u, 7u, 60u}) {
        // The value byte is 0xff here, so a transparency that stays 0x40 shows it was not used.
        ASSERT_EQ(SetTransparentColour(d.context, Colour(1, 2, 3, 0x40), 0xff00 | type), 0);
        EXPECT_EQ(GetColourTransparency(d.c()), 0x40) << type;
        EXPECT_EQ(d.c().transparencyStyle, type);
    }
    // The last type in the loop was 60, the per-pixel form of the kind with style 38.
    EXPECT_EQ(d.c().fillStyle, 39u);
    ASSERT_EQ(SetTransparentColour(d.context, Colour(1, 2, 3), 0), 0);
    EXPECT_EQ(d.c().fillStyle, 2u);
    ASSERT_EQ(SetTransparentColour(d.context, Colour(1, 2, 3), 39), 0);
    EXPECT_EQ(d.c().fillStyle, 27u);
    ASSERT_EQ(SetTransparentColour(d.context, Colour(1, 2, 3), 43), 0);
    EXPECT_EQ(d.c().fillStyle, 28u);
}

TEST(SetTransparentColour, RefusedTypesChangeNothing) {
    Destination d(32, 0, CompressionTransparency);
    // Sets a known state with type 5 and value 0x33. Every refusal below must leave this colour,
    // its rows and both styles as they are.
    ASSERT_EQ(SetTransparentColour(d.context, Colour(9, 8, 7, 6), 0x3305), 0);
    // These cover the refused and internal types as well as numbers above 71, the last type in the
    // tables checked earlier.
    std::vector<uint32_t> refused = {10, 11, 12, 40, 41, 42, 72, 200, 255};
    for (uint32_t type = 64; type < 72; ++type) refused.push_back(type);
    for (uint32_t type : refused) {
        EXPECT_EQ(SetTransparentColour(d.context, Colour(1, 2, 3, 4), 0x7700 | type), -1) << type;
        EXPECT_EQ(d.context.error(), ErrorBadTransparencyStyle);
        EXPECT_EQ(d.c().colour, Colour(9, 8, 7, 0x33));
        EXPECT_EQ(d.c().colourPixels[3], 0x06090807u);
        EXPECT_EQ(d.c().transparencyStyle, 5u);
        EXPECT_EQ(d.c().fillStyle, 6u);
    }
}

// Below 32 bits the style is ignored: it is SetColour.
TEST(SetTransparentColour, BelowThirtyTwoBitsActsAsSetColour) {
    Destination d(4);
    // Set by hand so that the later check can tell an untouched style from one that was cleared.
    d.c().transparencyStyle = 9;
    ASSERT_EQ(SetTransparentColour(d.context, Colour(255, 0, 0, 0x20), 0x8004), 0);
    for (uint32_t row : d.c().colourPixels) EXPECT_EQ(row, 0x99999999u);
    EXPECT_EQ(d.c().colour, Colour(255, 0, 0, 0x20));
    EXPECT_EQ(d.c().transparencyStyle, 9u);
    EXPECT_EQ(d.c().fillStyle, 2u);
    // Type 10 is refused at 32 bits, but at this depth the type is not examined and the call
    // succeeds.
    EXPECT_EQ(SetTransparentColour(d.context, Colour(1, 1, 1), 10), 0);
    Destination two(2);
    EXPECT_EQ(SetTransparentColour(two.context, Colour(1, 1, 1), 4), -1);
    EXPECT_EQ(two.context.error(), ErrorInvalidBitmapDepth);
}

// ---- XOR plotting, combine table ---------------------------------------------------------------------

TEST(SetXorPlotting, KeepsTheRowsOfTheColourBefore) {
    Destination d(8, 1);
    ASSERT_EQ(SetColour(d.context, Colour(255, 0, 0)), 0);
    // Stores the new colour and selects fill style 1 but leaves the rows alone, so the colour and
    // the rows no longer belong together.
    ASSERT_EQ(SetXorPlotting(d.context, Colour(0, 0, 255)), 0);
    EXPECT_EQ(d.c().fillStyle, 1u);
    EXPECT_EQ(d.c().colour, Colour(0, 0, 255));
    for (uint32_t row : d.c().colourPixels) EXPECT_EQ(row, 0x4c4c4c4cu);
    ASSERT_EQ(SetColour(d.context, Colour(0, 0, 255)), 0);  // taken as unchanged
    for (uint32_t row : d.c().colourPixels) EXPECT_EQ(row, 0x4c4c4c4cu);
    EXPECT_EQ(d.c().fillStyle, 2u);
}

TEST(SetCombineTable, StoresThePointer) {
    TestContext context;
    const uint8_t table[4] = {};
    EXPECT_EQ(SetCombineTable(context, table), 0);
    // The context holds the caller's pointer, not a copy, so the table has to live as long as it
    // is in use.
    EXPECT_EQ(context.get()->combineTable, table);
    EXPECT_EQ(SetCombineTable(context, nullptr), 0);
    EXPECT_EQ(context.get()->combineTable, nullptr);
}

// ---- GetColourPattern --------------------------------------------------------------------------------

TEST(GetColourPattern, BlockPerFormat) {
    const struct {
        uint16_t bitCount;
        uint32_t mode;
        // The block has eight rows, so its size is 8 x 4 x wordsPerRow bytes: 32 at 1 and 4 bits,
        // up to 256 at 32 bits.
        size_t size;
        uint32_t wordsPerRow;
        uint32_t mask;
    } formats[] = {
        {1, 0, 32, 1, 0xffffffff}, {4, 0, 32, 1, 0xffffffff},  {8, 0, 64, 2, 0xffffffff},
        {8, 1, 64, 2, 0xffffffff}, {16, 0, 128, 4, 0xffffffff}, {32, 0, 256, 8, 0x00ffffff},
    };
    for (const auto& format : formats) {
        Destination d(format.bitCount, format.mode);
        // Every row has its top bit set, so the mask at 32 bits visibly clears the fourth byte:
        // 0x81020304 comes out as 0x00020304.
        const uint32_t rows[4] = {0x81020304, 0x85060708, 0x890a0b0c, 0x8d0e0f10};
        std::memcpy(d.c().colourPixels, rows, sizeof(rows));
        // The filler byte 0xee lies before and after the block, so a write outside the expected
        // size is noticed. The largest block ends at byte 256, well inside the 300.
        std::vector<uint8_t> block(300, 0xee);
        ASSERT_EQ(GetColourPattern(d.context, block.data() + 1), 0);  // any alignment
        EXPECT_EQ(block[0], 0xee);
        for (size_t i = format.size + 1; i < block.size(); ++i) ASSERT_EQ(block[i], 0xee) << format.bitCount;
        for (uint32_t row = 0; row < 8; ++row) {
            for (uint32_t word = 0; word < format.wordsPerRow; ++word) {
                uint32_t value;
                // The block starts at an odd offset, so each word is copied out instead of being
                // read through a cast pointer.
                std::memcpy(&value, block.data() + 1 + 4 * (row * format.wordsPerRow + word), 4);
                // The four rows are used twice to fill eight, and within a row the same word
                // repeats across the width.
                EXPECT_EQ(value, rows[row % 4] & format.mask) << format.bitCount << " " << row << " " << word;
            }
        }
    }
}

TEST(GetColourPattern, Failures) {
    uint8_t block[256];
    Destination d(32);
    EXPECT_EQ(GetColourPattern(d.context, nullptr), -1);
    EXPECT_EQ(d.context.error(), ErrorBadParameters);
    TestBitmap bitmap(4, 4, 32);
    // Attaching a header with null bits succeeds, but the pattern call then reports that there is
    // no bitmap.
    ASSERT_EQ(SetDestinationBitmap(d.context, &bitmap.header, nullptr, 0), 0);
    EXPECT_EQ(GetColourPattern(d.context, block), -1);
    EXPECT_EQ(d.context.error(), ErrorNoBitmap);
    Destination two(2);
    EXPECT_EQ(GetColourPattern(two.context, block), -1);
    EXPECT_EQ(two.context.error(), ErrorInvalidBitmapDepth);
}

}  // namespace
}  // namespace gravure
