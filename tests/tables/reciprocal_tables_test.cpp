/*
 * Checks the reciprocal tables against truncating integer division, and the square table against i
 * * i.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "tables/reciprocal_tables.h"

namespace gravure {
namespace {

TEST(ReciprocalTables, Reciprocals) {
    EXPECT_EQ(ReciprocalTable[0], 0);
    // This table runs backwards, so the zero standing in for a division by zero is its last entry.
    EXPECT_EQ(InverseReciprocalTable[255], 0);
    EXPECT_EQ(Reciprocal24Table[0], 0u);
    for (int i = 1; i < 256; ++i) {
        ASSERT_EQ(ReciprocalTable[i], 65280 / i) << i;
        ASSERT_EQ(InverseReciprocalTable[255 - i], 65280 / i) << i;
        ASSERT_EQ(Reciprocal24Table[i], 16777215u / i) << i;
    }
    EXPECT_EQ(ReciprocalTable[1], 65280);
    EXPECT_EQ(Reciprocal24Table[1], 16777215u);
    EXPECT_EQ(Reciprocal24Table[255], 65793u);
}

TEST(ReciprocalTables, SquaresAroundTheCentre) {
    // Pointing at entry 256 makes the indices from -256 valid.
    EXPECT_EQ(SquareTable, &SquareTableEntries[256]);
    EXPECT_EQ(SquareTable[-256], 0u);
    for (int i = -255; i <= 255; ++i) ASSERT_EQ(SquareTable[i], static_cast<uint32_t>(i * i)) << i;
}

}  // namespace
}  // namespace gravure
