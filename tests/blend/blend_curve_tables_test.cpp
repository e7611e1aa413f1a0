/*
 * Checks the precomputed blend curves against given entries and against properties that hold over
 * whole tables, such as symmetry, order and peak.
 */
#include <gtest/gtest.h>

#include "blend/blend_curve_tables.h"

namespace gravure {
namespace {

// Opposite entries of a row add up to 255: in row 64, entries 127 and 128 are 116 and 139. Row 0
// is the identity and row 127 a hard step between 127 and 128.
TEST(ContrastCurveTable, GivenRowsAndSymmetry) {
    const int given[8][2] = {{32, 4}, {64, 17}, {96, 43}, {120, 84}, {127, 116}, {128, 139}, {160, 213}, {192, 239}};
    for (const auto& [i, value] : given) EXPECT_EQ(ContrastCurveTable[64][i], value) << i;
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(ContrastCurveTable[0][i], i);
        EXPECT_EQ(ContrastCurveTable[127][i], i < 128 ? 0 : 255);
    }
    for (int r = 0; r < 128; ++r) {
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(ContrastCurveTable[r][i] + ContrastCurveTable[r][255 - i], 255) << r << " " << i;
            if (i > 0) EXPECT_GE(ContrastCurveTable[r][i], ContrastCurveTable[r][i - 1]);
        }
    }
}

TEST(SoftLightCurveTable, PeakAndEnds) {
    EXPECT_EQ(SoftLightCurveTable[0], 0);
    EXPECT_EQ(SoftLightCurveTable[255], 0);
    EXPECT_EQ(SoftLightCurveTable[64], 16384);
    for (int i = 0; i < 256; ++i) EXPECT_LE(SoftLightCurveTable[i], 16384);
}

// The factor is a + b * t in units of 1 / 2^21. For luminance 0 it runs from 0 to 8224 * 255 =
// 2097120, almost exactly one.
TEST(SaturationFactorTable, GivenRows) {
    const int given[5][3] = {{0, 0, 8224}, {127, 2105376, 0}, {128, 2105376, 0}, {200, 3973634, -7298},
                             {255, 6316128, -16448}};
    for (const auto& [luminance, a, b] : given) {
        EXPECT_EQ(SaturationFactorTable[luminance].a, a) << luminance;
        EXPECT_EQ(SaturationFactorTable[luminance].b, b) << luminance;
    }
}

}  // namespace
}  // namespace gravure
