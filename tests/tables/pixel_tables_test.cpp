/*
 * Recomputes lookup table entries from plain arithmetic and compares them with the stored ones.
 * The loops run over the byte range, or up to 305 for the cube tables, and end the test at the
 * first mismatch. The single values after them pin sums formed by adding one entry from each of
 * three tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "tables/dither_tables.h"
#include "tables/pixel_tables.h"

namespace gravure {
namespace {

// Rounds to the nearest level: 128 with top 31 is 15.56, so 16. An exact half cannot occur,
// because 255 is odd.
int Quantise(int v, int top) { return static_cast<int>(std::round(top * v / 255.0)); }

TEST(PixelTables, GreyPixels) {
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(GreyPixelTable[i], i << 16 | i << 8 | i) << i;
}

TEST(PixelTables, Quantisers) {
    for (int v = 0; v < 256; ++v) {
        ASSERT_EQ(Quantise4Table[v], Quantise(v, 15)) << v;
        ASSERT_EQ(Quantise5Table[v], Quantise(v, 31)) << v;
        ASSERT_EQ(Quantise6Table[v], Quantise(v, 63)) << v;
        // The shifted tables hold the level already in its bit field, so three lookups add up
        // without carries: 8 gives level 1, stored as 1024 in the third.
        ASSERT_EQ(Quantise5Shift5Table[v], static_cast<uint32_t>(Quantise(v, 31)) << 5) << v;
        ASSERT_EQ(Quantise5Shift10Table[v], static_cast<uint32_t>(Quantise(v, 31)) << 10) << v;
    }
    // The 15-bit key of a colour.
    EXPECT_EQ(Quantise5Table[255] + Quantise5Shift5Table[128] + Quantise5Shift10Table[8], 31u + 32u * 16 + 1024u);
}

// A quantised level read back as 8 bits: the level's top bits repeated into the low bits.
TEST(PixelTables, LevelsAndExpansion) {
    for (int level = 0; level < 32; ++level) {
        ASSERT_EQ(Expand5Table[level], level * 8 + level / 4) << level;
    }
    EXPECT_EQ(Expand5Table[31], 255);
    EXPECT_EQ(Expand5Table[16], 132);
    for (int v = 0; v < 256; ++v) {
        const int five = Quantise(v, 31), six = Quantise(v, 63), four = Quantise(v, 15);
        ASSERT_EQ(Level5Table[v], five * 8 + five / 4) << v;
        ASSERT_EQ(Level6Table[v], six * 4 + six / 16) << v;
        // Times 17 copies four bits into both halves of the byte: 15 becomes 255.
        ASSERT_EQ(Grey16LevelTable[v], four * 17) << v;
    }
}

TEST(PixelTables, CubeQuantiseAddsUpToCubeIndices) {
    for (int v = 0; v < 306; ++v) {
        const uint32_t level = v >= 255 ? 5 : static_cast<uint32_t>(v / 51);
        // The scales 1, 6 and 36 give each triple of levels its own sum.
        ASSERT_EQ(CubeQuantiseTable[0][v], level) << v;
        ASSERT_EQ(CubeQuantiseTable[1][v], 6 * level) << v;
        ASSERT_EQ(CubeQuantiseTable[2][v], 36 * level) << v;
    }
    // 255 plus the largest dither offset still reads level 5: the last cube colour.
    EXPECT_EQ(CubeQuantiseTable[0][305] + CubeQuantiseTable[1][305] + CubeQuantiseTable[2][305], 215u);
    // 50 is the last value of level 0, 51 the first of level 1 and 102 the first of level 2.
    EXPECT_EQ(CubeQuantiseTable[0][50] + CubeQuantiseTable[1][51] + CubeQuantiseTable[2][102], 0u + 6 + 72);
}

TEST(PixelTables, OrderedDitherMatrix) {
    const uint8_t rows[4][4] = {{0, 12, 3, 15}, {8, 4, 11, 7}, {2, 14, 1, 13}, {10, 6, 9, 5}};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(OrderedDitherMatrix[y][x], rows[y][x]) << y << " " << x;
    }
}

}  // namespace
}  // namespace gravure
