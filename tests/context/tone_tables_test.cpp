/*
 * Checks the two tone curves and the adjustment built on them. The curves are compared with quoted
 * values and with the cubics they follow, and then serve as input to ExpectedTone, a plain
 * reference for each pair of k and c. ExpectStrength compares that reference with the library for
 * one darkening and one lightening strength, which the setters can change together or singly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "context/tone_tables.h"
#include "gravure/gravure.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::TestContext;

TEST(ToneCurves, QuotedValues) {
    // The cubic is c * c * c / 65025. At 40 it gives 0.98 but the table holds 0, while at 192 it
    // gives 108.85 and the table holds 109, so a formula with one fixed rounding does not replace
    // these values.
    for (int c = 0; c <= 40; ++c) EXPECT_EQ(ConvexToneTable[c], 0) << c;
    EXPECT_EQ(ConvexToneTable[41], 1);
    EXPECT_EQ(ConvexToneTable[64], 4);
    EXPECT_EQ(ConvexToneTable[128], 32);
    EXPECT_EQ(ConvexToneTable[192], 109);
    EXPECT_EQ(ConvexToneTable[224], 173);
    EXPECT_EQ(ConvexToneTable[255], 255);
    EXPECT_EQ(ConcaveToneTable[0], 0);
    EXPECT_EQ(ConcaveToneTable[1], 2);
    EXPECT_EQ(ConcaveToneTable[32], 84);
    EXPECT_EQ(ConcaveToneTable[128], 224);
    EXPECT_EQ(ConcaveToneTable[255], 255);
}

TEST(ToneCurves, NearTheCubicsAndAroundTheDiagonal) {
    // Cleared by the first entry that breaks the symmetry; the two tables must not be exact mirror
    // images.
    bool mirror = true;
    for (int c = 0; c < 256; ++c) {
        const double x = c / 255.0;
        EXPECT_LE(std::fabs(ConvexToneTable[c] - 255.0 * x * x * x), 1.0) << c;
        EXPECT_LE(std::fabs(ConcaveToneTable[c] - 255.0 * (1.0 - (1.0 - x) * (1.0 - x) * (1.0 - x))), 1.0) << c;
        EXPECT_LE(ConvexToneTable[c], c);
        EXPECT_GE(ConcaveToneTable[c], c);
        if (c > 0) {
            EXPECT_GE(ConvexToneTable[c], ConvexToneTable[c - 1]) << c;
            EXPECT_GE(ConcaveToneTable[c], ConcaveToneTable[c - 1]) << c;
        }
        mirror = mirror && ConcaveToneTable[c] == 255 - ConvexToneTable[255 - c];
    }
    EXPECT_FALSE(mirror);
}

int Round(double x) { return static_cast<int>(std::round(x)); }

// The adjustment of every (k, c) for tables of strength p, computed from the curves with plain arithmetic.
int ExpectedTone(int p, int k, int c) {
    // Below 128 the result moves from c towards the scaled convex curve, with full weight at k = 0
    // and weight 1 / 255 at k = 127. For p = 128, k = 0, c = 255 the curve gives 127, so darken is
    // 128 and the result 127.
    if (k < 128) {
        const int darken = c - Round(ConvexToneTable[c] * (255 - p) / 255.0);
        return c - Round((255 - 2 * k) * darken / 255.0);
    }
    // From 128 up the weight grows from 1 / 255 to 1 at k = 255. For p = 128, k = 255, c = 0 the
    // result is 128.
    const int lighten = p + Round(ConcaveToneTable[c] * (255 - p) / 255.0) - c;
    return c + Round((2 * k - 255) * lighten / 255.0);
}

std::vector<int> AllAdjustments(Context* context) {
    std::vector<int> results;
    for (int k = 0; k < 256; ++k) {
        for (int c = 0; c < 256; ++c) {
            results.push_back(static_cast<int>(ApplyToneAdjustment(context, static_cast<uint8_t>(k), static_cast<uint8_t>(c))));
        }
    }
    return results;
}

void ExpectStrength(Context* context, int darkenP, int lightenP) {
    const std::vector<int> results = AllAdjustments(context);
    for (int k = 0; k < 256; ++k) {
        const int p = k < 128 ? darkenP : lightenP;
        for (int c = 0; c < 256; ++c) {
            const int expected = ExpectedTone(p, k, c);
            // Guards the reference itself. A failed ASSERT leaves only this helper, so the calling
            // test goes on.
            ASSERT_GE(expected, 0);
            ASSERT_LE(expected, 255);
            ASSERT_EQ(results[k * 256 + c], expected) << "p " << p << " k " << k << " c " << c;
        }
    }
}

TEST(ToneTables, InitialTablesHaveStrength128) {
    TestContext context;
    EXPECT_EQ(ApplyToneAdjustment(context, 0, 255), 127);
    ExpectStrength(context, 128, 128);
    for (int c = 0; c < 256; ++c) {
        EXPECT_LE(std::abs(ApplyToneAdjustment(context, 127, static_cast<uint8_t>(c)) - c), 1) << c;
        EXPECT_GE(ApplyToneAdjustment(context, 128, static_cast<uint8_t>(c)), c) << c;
    }
}

TEST(ToneTables, EveryStrengthStaysInRange) {
    TestContext context;
    for (const int p : {0, 1, 64, 200, 254, 255}) {
        ASSERT_EQ(SetToneTables(context, static_cast<uint64_t>(p)), 0);
        ExpectStrength(context, p, p);
    }
}

TEST(ToneTables, StrengthsFrom256TakeTheDefault) {
    TestContext context;
    const std::vector<int> defaults = AllAdjustments(context);
    for (const uint64_t strength : {uint64_t{256}, uint64_t{300}, uint64_t{0x100000000}, UINT64_MAX}) {
        // Strength 0 goes first, so the default must really be put back. 0x100000000 has a low
        // half of zero and would pass for strength 0 if it were cut to 32 bits.
        ASSERT_EQ(SetToneTables(context, 0), 0);
        ASSERT_EQ(SetToneTables(context, strength), 0);
        EXPECT_EQ(AllAdjustments(context), defaults) << strength;
    }
}

TEST(ToneTables, FullStrengthAt255) {
    TestContext context;
    ASSERT_EQ(SetToneTables(context, 255), 0);
    for (int c = 0; c < 256; ++c) {
        // At 255 the curve's share, 255 - p, is zero, so the ends of k reach plain 0 and 255 for
        // each c.
        EXPECT_EQ(ApplyToneAdjustment(context, 0, static_cast<uint8_t>(c)), 0) << c;
        EXPECT_EQ(ApplyToneAdjustment(context, 255, static_cast<uint8_t>(c)), 255) << c;
    }
}

TEST(ToneTables, SingleTableSettersLeaveTheOther) {
    TestContext context;
    ASSERT_EQ(SetLightenToneTable(context, 255), 0);
    ExpectStrength(context, 128, 255);
    ASSERT_EQ(SetDarkenToneTable(context, 0), 0);
    ExpectStrength(context, 0, 255);
    ASSERT_EQ(SetDarkenToneTable(context, 1000), 0);
    ExpectStrength(context, 128, 255);
}

// The rows point into constant data, so a copy adjusts as its original does.
TEST(ToneTables, CopiesKeepTheirRows) {
    TestContext original, copy;
    // 40 differs from the initial 128, so a copy that kept its own tables would be noticed.
    ASSERT_EQ(SetToneTables(original, 40), 0);
    ASSERT_EQ(CopyContext(original, copy), 0);
    EXPECT_EQ(AllAdjustments(copy), AllAdjustments(original));
}

TEST(ToneTables, RefusesAMissingContext) {
    EXPECT_EQ(SetToneTables(nullptr, 128), -1);
    EXPECT_EQ(SetLightenToneTable(nullptr, 128), -1);
    EXPECT_EQ(SetDarkenToneTable(nullptr, 128), -1);
    EXPECT_EQ(ApplyToneAdjustment(nullptr, 0, 0), -1);
}

}  // namespace
}  // namespace gravure
