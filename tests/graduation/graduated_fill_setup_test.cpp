#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "context/context.h"
#include "graduation/graduated_fill_setup.h"
#include "tables/arctangent_table.h"
#include "support/test_support.h"

namespace gravure {
namespace {

constexpr int32_t Px = 16384;

struct FillSetUp {
    test::TestContext context;
    test::TestBitmap bitmap{8, 8, 32};
    std::vector<uint32_t> table = std::vector<uint32_t>(3 + 2048);
    Context& c() { return *context.get(); }
    explicit FillSetUp(uint32_t entries = 256) {
        EXPECT_EQ(bitmap.attach(context), 0);
        test::SetDeviceMatrix(context);
        table[0] = entries;
    }
    GraduationTable* graduation() { return reinterpret_cast<GraduationTable*>(table.data()); }
};

// Axes (4, 0) and (0, 2) pixels: S = 4, B = 0, W = 8, D = 2^36.
TEST(GraduatedFillSetUp, RadialTerms) {
    const PathPoint p0{Px, Px}, p1{5 * Px, Px}, p2{Px, 3 * Px};
    FillSetUp clamped(2048);
    ASSERT_EQ(SetGraduatedFill(clamped.context, 1, clamped.graduation(), &p0, &p1, &p2), 0);
    const RadialTerms& r = clamped.c().graduation.radialFillTerms;
    EXPECT_EQ(r.rowScale, 8192.0);
    EXPECT_EQ(r.centreStep, 0);
    EXPECT_EQ(r.widthScale, 0x1p20);
    EXPECT_EQ(r.slopeScale, 0x1p13);
    EXPECT_EQ(r.secondDifference, (int64_t{1} << 45) + 1);
    EXPECT_EQ(clamped.c().spanIndex, 96u + 6 + 24);
    EXPECT_EQ(clamped.c().fillKind, 6u);

    FillSetUp repeating(2048);
    ASSERT_EQ(SetGraduatedFill(repeating.context, 0x81, repeating.graduation(), &p0, &p1, &p2), 0);
    const RadialTerms& q = repeating.c().graduation.radialFillTerms;
    EXPECT_EQ(q.rowScale, 1.0);
    EXPECT_EQ(q.slopeScale, 0x1p19 + 0x1p-32);
    EXPECT_EQ(repeating.c().spanIndex, 96u + 6 + 24 + 48);
    EXPECT_EQ(repeating.c().fillKind, 12u);
    const PathPoint corners[2] = {{0, 0}, {8 * Px, 8 * Px}};
    EXPECT_EQ(FillRectangle(repeating.context, corners), 0);

    // A sheared frame moves the centre B / S = (2 x 1 + 1 x 2) / (1 + 4) pixels per row.
    const PathPoint s1{3 * Px, 2 * Px}, s2{2 * Px, 3 * Px};
    ASSERT_EQ(SetGraduatedFill(repeating.context, 1, repeating.graduation(), &p0, &s1, &s2), 0);
    EXPECT_EQ(q.centreStep, static_cast<int64_t>(0.8 * 0x1p32 + 0.5));
}

TEST(GraduatedFillSetUp, KindsAndSpanIndices) {
    const PathPoint p0{0, 0}, p1{4 * Px, 0}, p2{0, 4 * Px}, p3{4 * Px, 4 * Px};
    const PathPoint wide{8 * Px, 8 * Px};  // no two sides parallel
    FillSetUp s;
    ASSERT_EQ(SetGraduatedFill(s.context, 0x83, s.graduation(), &p0, &p1, &p2), 0);
    EXPECT_EQ(s.c().spanIndex, 248u + 6);
    EXPECT_EQ(s.c().fillKind, FillSquare);
    EXPECT_EQ(s.c().fillStyle, 3u);
    // A square on four corners is a parallelogram: the per-row kind; a general quadrilateral the exact one.
    ASSERT_EQ(SetPerspectiveGraduatedFill(s.context, 0, s.graduation(), &p0, &p1, &p3, &p2), 0);
    EXPECT_EQ(s.c().fillKind, FillLinearApproximate);
    EXPECT_EQ(s.c().spanIndex, 6u + 8);
    ASSERT_EQ(SetPerspectiveGraduatedFill(s.context, 3, s.graduation(), &p0, &p1, &wide, &p2), 0);
    EXPECT_EQ(s.c().fillKind, FillSquareExact);
    EXPECT_EQ(s.c().spanIndex, 200u + 6 + 16);
    EXPECT_EQ(s.c().slots.mappingNumerators[SlotFill].termX[0], 256.0 * s.c().slots.mappingTerms.mapTermX[0]);

    // Transparency kinds: exact before per row, the long table by byte 1, repeat by byte 2.
    const uint8_t bytes[2048] = {};
    ASSERT_EQ(SetGraduatedTransparency(s.context, 0x010103, bytes, &p0, &p1, &p2), 0);
    EXPECT_EQ(s.c().transparencyKind, 25u + 3 + 6);
    ASSERT_EQ(SetPerspectiveGraduatedTransparency(s.context, 0x000100, bytes, &p0, &p1, &p3, &p2), 0);
    EXPECT_EQ(s.c().transparencyKind, 1u + 2 + 3);
    EXPECT_EQ(s.c().slots.mappingNumerators[SlotTransparency].termConst[1],
              2048.0 * s.c().slots.mappingTerms.mapTermConst[1]);
    ASSERT_EQ(SetPerspectiveGraduatedTransparency(s.context, 0x000101, bytes, &p0, &p1, &wide, &p2), 0);
    EXPECT_EQ(s.c().transparencyKind, 13u + 1 + 3);
    EXPECT_EQ(s.c().slots.mappingNumerators[SlotTransparency].termX[0], 256.0 * s.c().slots.mappingTerms.mapTermX[0]);
    // SetTransparencyGeometry after a four-point transparency has no frame to replace.
    EXPECT_EQ(SetTransparencyGeometry(s.context, &p0, &p1, &p2), -1);
    EXPECT_EQ(s.context.error(), ErrorBadGraduationStyle);
    // After a three-point square transparency of 2048 bytes the steps take 2048 entries.
    ASSERT_EQ(SetGraduatedTransparency(s.context, 0x000103, bytes, &p0, &p1, &p2), 0);
    ASSERT_EQ(SetTransparencyGeometry(s.context, &p0, &p3, &p2), 0);
    EXPECT_EQ(s.c().slots.slotSteps[SlotTransparency].duDx, int64_t{2048 / 4} << 32);
}

TEST(GraduatedFillSetUp, FailuresLeaveTheStatedState) {
    const PathPoint p0{0, 0}, p1{4 * Px, 0}, p2{0, 4 * Px};
    FillSetUp s(2048);
    ASSERT_EQ(SetGraduatedFill(s.context, 0, s.graduation(), &p0, &p1, &p2), 0);
    EXPECT_EQ(SetGraduatedFill(s.context, 0x84 | 5 << 8 | 77 << 16, s.graduation(), &p0, &p1, &p2), -1);
    EXPECT_EQ(s.c().fillStyle, 0u);
    EXPECT_EQ(s.c().transparencyStyle, 5u);  // stored before the style was refused
    EXPECT_EQ(s.c().transparencyValue, 77);
    EXPECT_EQ(s.c().graduation.graduationRepeats, 1);
    s.table[0] = 300;
    EXPECT_EQ(SetGraduatedFill(s.context, 0, s.graduation(), &p0, &p1, &p2), -1);
    EXPECT_EQ(s.c().graduation.graduationTableLong, 1);
    EXPECT_EQ(s.context.error(), ErrorBadGraduationTable);
}

TEST(GraduatedFillSetUp, ArctangentTableFollowsItsRule) {
    for (uint32_t k = 0; k < ArctangentTableCount; ++k) {
        ASSERT_EQ(ArctangentTable[k], static_cast<uint32_t>(std::lround(std::atan((2.0 * k + 1) / 2048) * 0x1p31 / M_PI)))
            << k;
    }
}

// Conical: the folded angular distance from p1's direction, 0 there and the last index opposite; the origin
// in whole pixels rounded half up.
TEST(GraduatedFillSetUp, ConicalAngleTables) {
    const PathPoint p0{10 * Px + Px / 2, 3 * Px}, p1{20 * Px, 3 * Px};
    FillSetUp s(2048);
    ASSERT_EQ(SetGraduatedFill(s.context, 0x82, s.graduation(), &p0, &p1, nullptr), -1);  // p2 is checked
    ASSERT_EQ(SetGraduatedFill(s.context, 0x82 | 4 << 8, s.graduation(), &p0, &p1, &p0), 0);
    EXPECT_EQ(s.c().fillKind, FillConical);
    EXPECT_EQ(s.c().spanIndex, 192u + 6);
    EXPECT_EQ(s.c().slots.slotOrigins[SlotFill][0], 11);
    EXPECT_EQ(s.c().slots.slotOrigins[SlotFill][1], 3);
    const uint32_t (&tables)[4][ConicalAngleEntries] = s.c().graduation.conicalAngleTables;
    // Table 1 holds the angles around the reference direction, table 3 those opposite it.
    EXPECT_EQ(tables[1][ConicalAngleMiddle], 0u);
    EXPECT_EQ(tables[1][ConicalAngleMiddle - 1], 0u);
    EXPECT_EQ(tables[3][ConicalAngleMiddle], 2047u);
    EXPECT_EQ(tables[3][ConicalAngleMiddle - 1], 2047u);
    for (uint32_t table = 0; table < 4; ++table) {
        for (uint32_t i = 0; i < ConicalAngleEntries; ++i) ASSERT_LT(tables[table][i], 2048u);
    }
    // A quarter turn away, half way through the table.
    EXPECT_NEAR(static_cast<double>(tables[0][ConicalAngleMiddle]), 1024.0, 2.0);

    // The transparency form holds the table's bytes at those indices.
    uint8_t bytes[256];
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(255 - i);
    ASSERT_EQ(SetGraduatedTransparency(s.context, 0x010002, bytes, &p0, &p1, &p0), 0);
    EXPECT_EQ(s.c().transparencyKind, 37u);
    EXPECT_EQ(s.c().graduation.conicalTransparencyAngleTables[1][ConicalAngleMiddle], 255);
    EXPECT_EQ(s.c().graduation.conicalTransparencyAngleTables[3][ConicalAngleMiddle], 0);
    // Replacing the frame turns the reference direction: p1 straight above p0 now.
    const PathPoint up{p0.x, 13 * Px};
    ASSERT_EQ(SetTransparencyGeometry(s.context, &p0, &up, &up), 0);
    EXPECT_NEAR(static_cast<double>(s.c().graduation.conicalTransparencyAngleTables[0][ConicalAngleMiddle]), 255.0, 1.0);
}

}  // namespace
}  // namespace gravure
