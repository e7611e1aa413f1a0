/*
 * Checks the lookup tables for blending, clamping, inverting and averaging against the arithmetic
 * they replace. Tables are compared entry by entry with a computed value, and addresses are
 * compared too, because the row pointers, the invert table and the clamp table are views into
 * larger arrays and are read at negative or overlong indices.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "tables/interpolation_tables.h"

namespace gravure {
namespace {

int ByteOf(int value) { return value & 0xff; }

TEST(InterpolationTables, EveryRowIsTheRoundedProduct) {
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(InterpolationTable[i][0], 0) << "row " << i;
        for (int d = -255; d <= 255; ++d) {
            const int expected = static_cast<int>(std::round(d * i / 255.0));
            // Only the low byte is compared, so a stored -128 matches an expected 128. Ties cannot
            // occur: 2 * d * i is even, while a half would need an odd multiple of 255.
            ASSERT_EQ(ByteOf(InterpolationTable[i][256 + d]), ByteOf(expected)) << "row " << i << " d " << d;
        }
    }
}

TEST(InterpolationTables, RowPointersReachRowCentres) {
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(InterpolationRowTable[v], &InterpolationTable[v][256]);
        EXPECT_EQ(InverseInterpolationRowTable[v], &InterpolationTable[255 - v][256]);
    }
    // Mixing c towards m by v / 255.
    EXPECT_EQ(40 + InterpolationRowTable[51][200 - 40], 72);
    // Inverse row 204 is row 51, a fifth: -160 / 5 = -32, and 200 - 32 = 168.
    EXPECT_EQ(200 + InverseInterpolationRowTable[204][40 - 200], 168);
}

TEST(InterpolationTables, QuotedValues) {
    EXPECT_EQ(InterpolationRowTable[128][-255], -128);
    EXPECT_EQ(ByteOf(InterpolationRowTable[128][255]), 0x80);
    // Offset -256 lands on column 0, which lies outside the differences -255 to 255 and holds 0 in
    // each row.
    EXPECT_EQ(InterpolationRowTable[128][-256], 0);
    EXPECT_EQ(ByteOf(InterpolationRowTable[255][255]), 255);
    EXPECT_EQ(InterpolationRowTable[0][255], 0);
}

TEST(InterpolationTables, ClampCoversItsWholeRange) {
    for (int i = -1024; i <= 1279; ++i) {
        const int expected = i < 0 ? 0 : i > 255 ? 255 : i;
        ASSERT_EQ(ClampTable[i], expected) << i;
    }
    EXPECT_EQ(ClampTable[-1024], 0);
    EXPECT_EQ(ClampTable[1279], 255);
    // The clamp's last entry is also the last byte of the shared array: 256 + 1024 + 1279 = 2559.
    EXPECT_EQ(ClampTable + 1279, &InvertAndClampBytes[sizeof(InvertAndClampBytes) - 1]);
}

// The separation wrappers read the invert table on into the clamp's zeros.
TEST(InterpolationTables, InvertRunsOnIntoClampZeros) {
    EXPECT_EQ(InvertTable, &InvertAndClampBytes[0]);
    EXPECT_EQ(InvertTable + 256 + 1024, ClampTable);
    for (int i = 0; i <= 510; ++i) ASSERT_EQ(InvertTable[i], i <= 255 ? 255 - i : 0) << i;
}

TEST(InterpolationTables, ChannelAverage) {
    EXPECT_EQ(sizeof(ChannelAverageTable), 768u);
    for (int s = 0; s <= 765; ++s) ASSERT_EQ(ChannelAverageTable[s], static_cast<int>(std::round(s / 3.0))) << s;
    EXPECT_EQ(ChannelAverageTable[1], 0);
    EXPECT_EQ(ChannelAverageTable[2], 1);
    EXPECT_EQ(ChannelAverageTable[765], 255);
    // Sums of three bytes end at 765; the last two entries fill the table up to 768 and are 0.
    EXPECT_EQ(ChannelAverageTable[766], 0);
    EXPECT_EQ(ChannelAverageTable[767], 0);
}

}  // namespace
}  // namespace gravure
