/*
 * Checks the per-byte weights, stored as four 16-bit words an entry, and the divisors that undo a
 * multiplication by opacity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "tables/weight_tables.h"

namespace gravure {
namespace {

TEST(WeightTables, ChannelAndPixelWeights) {
    for (int i = 0; i < 256; ++i) {
        for (int word = 0; word < 4; ++word) {
            // The fourth word is zero in both colour tables, so multiplying by them drops that
            // channel.
            const int colour = word < 3 ? 1 : 0;
            ASSERT_EQ(ColourWeightTable[i][word], colour * 257 * i) << i << " " << word;
            ASSERT_EQ(InverseColourWeightTable[i][word], colour * 257 * (255 - i)) << i << " " << word;
            // Times 257 stretches a byte over 16 bits: 255 becomes 65535.
            ASSERT_EQ(PixelWeightTable[i][word], 257 * i) << i << " " << word;
            ASSERT_EQ(InversePixelWeightTable[i][word], 257 * (255 - i)) << i << " " << word;
        }
    }
}

// Two entries fill one 16-byte vector.
TEST(WeightTables, EntriesArePackedPixels) {
    EXPECT_EQ(sizeof(PixelWeightTable[0]), 8u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&PixelWeightTable[0][0]) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&OpacityDivisorTable[0][0]) % 16, 0u);
}

TEST(WeightTables, OpacityDivisor) {
    for (int t = 0; t < 256; ++t) {
        // Opacity is 255 - t, so t = 255 would divide by zero and stores 0 instead. For t = 128
        // the quotient 16777216 / 32639 rounds to 514.
        const int k = t == 255 ? 0 : static_cast<int>(std::round(16777216.0 / (257.0 * (255 - t))));
        ASSERT_EQ(OpacityDivisorTable[t][0], k) << t;
        ASSERT_EQ(OpacityDivisorTable[t][1], k) << t;
        ASSERT_EQ(OpacityDivisorTable[t][2], k) << t;
        ASSERT_EQ(OpacityDivisorTable[t][3], 256) << t;
    }
    EXPECT_EQ(OpacityDivisorTable[0][0], 256);
    // The largest divisor, round(16777216 / 257), still fits an unsigned 16-bit word, but not a
    // signed one.
    EXPECT_EQ(OpacityDivisorTable[254][0], 65281);
    // A channel word 257 * 100 under opacity 127 (t = 128) comes back as the byte 201, about 100 * 255 / 127,
    // and the fourth word t * 257 as t.
    EXPECT_EQ((257u * 100 * OpacityDivisorTable[128][0]) >> 16, 201u);
    EXPECT_EQ((257u * 128 * OpacityDivisorTable[128][3]) >> 16, 128u);
}

}  // namespace
}  // namespace gravure
