/*
 * Checks how a bitmap fill's frame, given as three points or four corners, becomes texel steps or
 * perspective terms, and how rows and spans then walk over the texels. The tests call the setup
 * routines directly on a context and read the results back from its slots, without painting. Order
 * matters throughout: the device matrix and the slot's size come first, then the frame, then the
 * steps, then the row start and the span start. Expected values are worked out by hand where they
 * are exact, and otherwise come from a slower formula written out beside the test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "bitmapfill/fill_frames.h"
#include "bitmapfill/texture_stepping.h"
#include "context/context.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::TestContext;

constexpr int32_t Px = 16384;  // user units per pixel under the device matrix

// A context with the device matrix already installed, so that the tests can give points in pixels
// times Px. The helpers leave their results in the context, apart from the parallelogram's frame,
// which goes to the caller.
struct Frame {
    TestContext context;
    Context& c() { return *context.get(); }
    Frame() { test::SetDeviceMatrix(context); }
    bool parallelogram(PathPoint p0, PathPoint p1, PathPoint p2, ParallelogramFrame& frame) {
        const PathPoint* points[3] = {&p0, &p1, &p2};
        return SetUpParallelogram(c(), points, frame);
    }
    // Needs exactly four corners, in order round the outline: they become (0, 0), (1, 0), (1, 1)
    // and (0, 1) of the unit square. The arrays hold four entries and the loop has no bound of its
    // own.
    void quadrilateral(std::initializer_list<std::pair<double, double>> pixels) {
        PathPoint corners[4];
        const PathPoint* pointers[4];
        int i = 0;
        for (const auto& [x, y] : pixels) {
            corners[i] = {static_cast<int32_t>(x * Px), static_cast<int32_t>(y * Px)};
            pointers[i] = &corners[i];
            ++i;
        }
        // The mapping setup receives only the context, so the corners must be loaded before it
        // runs.
        LoadFillQuadrilateral(c(), pointers);
        SetUpPerspectiveMapping(c());
    }
    // The unit-square coordinates of a point in pixels under the stored terms.
    std::pair<double, double> map(double x, double y) {
        const MappingTerms& t = c().slots.mappingTerms;
        double result[2];
        for (int j = 0; j < 2; ++j) {
            // With the flag set the denominator depends on y alone, so u and v are linear in x
            // along a row. Otherwise the denominator's x factor is normalised to 1 and the x share
            // of the numerator is divided out into mapTermX, which is why that term stands outside
            // the quotient.
            result[j] = c().slots.fourPointApproximate != 0
                            ? (t.mapTermX[j] * x + t.mapTermY[j] * y + t.mapTermConst[j]) /
                                  (t.mapDenominatorY * y + t.mapDenominatorConst)
                            : t.mapTermX[j] + (t.mapTermY[j] * y + t.mapTermConst[j]) /
                                                  (x + t.mapDenominatorY * y + t.mapDenominatorConst);
        }
        return {result[0], result[1]};
    }
};

TEST(FillFrames, AxesOfOnePixelPerTexel) {
    Frame f;
    f.c().slots.sourceSlots[SlotFill].width = 64;
    f.c().slots.sourceSlots[SlotFill].height = 64;
    ParallelogramFrame frame;
    ASSERT_TRUE(f.parallelogram({0, 0}, {64 * Px, 0}, {0, 64 * Px}, frame));
    EXPECT_EQ(frame.determinant, 64.0 * 64.0);
    SetUpFillBitmapSteps(f.c(), frame);
    const SlotStep& steps = f.c().slots.slotSteps[SlotFill];
    // Steps are texels per pixel with 32 fraction bits: 64 texels over 64 pixels give 1, stored as
    // 2^32.
    EXPECT_EQ(steps.duDx, int64_t{1} << 32);
    EXPECT_EQ(steps.dvDx, 0);
    EXPECT_EQ(steps.duDy, 0);
    EXPECT_EQ(steps.dvDy, int64_t{1} << 32);
    EXPECT_EQ(f.c().slots.sourceSlots[SlotFill].lastColumn, 63);
    EXPECT_EQ(f.c().slots.sourceSlots[SlotFill].mirrorHeight, 128);
    EXPECT_EQ(f.c().slots.slotFilterScale[SlotFill], 4096.0);
}

TEST(FillFrames, DegenerateFrames) {
    Frame f;
    ParallelogramFrame frame;
    // The first two frames each have an axis of zero length, since p1 or p2 coincides with p0.
    EXPECT_FALSE(f.parallelogram({5, 5}, {5, 5}, {0, 64 * Px}, frame));
    EXPECT_FALSE(f.parallelogram({5, 5}, {64 * Px, 0}, {5, 5}, frame));
    EXPECT_FALSE(f.parallelogram({0, 0}, {64 * Px, 0}, {32 * Px, 0}, frame));  // parallel axes
    // Four equal coefficients give a determinant of zero, so even a good frame collapses onto a
    // line. SetMatrix accepts such a matrix and the frame setup is what refuses it. This case
    // comes last because the matrix stays in the context.
    const MatrixRecord singular{0x10000, 0x10000, 0x10000, 0x10000, 0, 0, 0, 0};
    ASSERT_EQ(SetMatrix(f.context, &singular), 0);
    EXPECT_FALSE(f.parallelogram({0, 0}, {64 * Px, 0}, {0, 64 * Px}, frame));
}

// A mirrored frame needs no special case: the origin is texel (0, 0) and p2 still (0, h).
TEST(FillFrames, ReversedSecondAxis) {
    Frame f;
    SourceSlot& slot = f.c().slots.sourceSlots[SlotFill];
    slot.width = 10;
    slot.height = 20;
    ParallelogramFrame frame;
    ASSERT_TRUE(f.parallelogram({4 * Px, 4 * Px}, {14 * Px, 4 * Px}, {4 * Px, -16 * Px}, frame));
    // The axes are (10, 0) and (0, -20) pixels, so the determinant has the sign of 10 x -20.
    EXPECT_LT(frame.determinant, 0.0);
    // Frame origins count 1/1024 pixel, that is 16 user units: 4 x 16384 / 16 = 4096.
    EXPECT_EQ(frame.origin[0], 4 * 1024);
    SetUpFillBitmapSteps(f.c(), frame);
    // The double steps are 2^32 texels per 1/1024 pixel, hence the factor 1024 on the pixel
    // distances below.
    const double (&d)[4] = f.c().slots.slotStepsDouble[SlotFill];
    // p2 lies 20 pixels from p0 straight down in y: u 0, v 20 texels.
    EXPECT_EQ(-20 * 1024 * d[StepDuDy], 0.0);
    EXPECT_EQ(-20 * 1024 * d[StepDvDy], 20.0 * 0x1p32);
    EXPECT_EQ(10 * 1024 * d[StepDuDx], 10.0 * 0x1p32);
}

TEST(FillFrames, TrapezoidWithHorizontalSidesTakesThePerRowForm) {
    Frame f;
    f.quadrilateral({{0, 0}, {4, 0}, {3, 2}, {1, 2}});
    EXPECT_EQ(f.c().slots.fourPointApproximate, 1);
    // The denominator follows the width of the trapezoid, 4 - y pixels, times 64: 256 at y = 0 and
    // 128 at y = 2. For corner (3, 2) that gives u = (3 - 2 / 2) / (4 - 2) = 1.
    EXPECT_EQ(f.c().slots.mappingTerms.mapDenominatorY, -64.0);
    EXPECT_EQ(f.c().slots.mappingTerms.mapDenominatorConst, 256.0);
    const std::pair<double, double> expected[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const std::pair<double, double> corners[4] = {{0, 0}, {4, 0}, {3, 2}, {1, 2}};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f.map(corners[i].first, corners[i].second), expected[i]) << i;
}

TEST(FillFrames, GeneralQuadrilateralsTakeThePerPixelForm) {
    const std::pair<double, double> expected[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The first shape has no parallel sides. The second has vertical ones of length 2 and 6, so
    // its denominator varies with x: v = y / (x + 2) and u = 1.5 - 3 / (x + 2), which gives (1, 1)
    // at (4, 6).
    for (const auto& corners : {std::vector<std::pair<double, double>>{{0, 0}, {4, 1}, {5, 5}, {-1, 3}},
                                std::vector<std::pair<double, double>>{{0, 0}, {4, 0}, {4, 6}, {0, 2}}}) {
        Frame f;
        f.quadrilateral({corners[0], corners[1], corners[2], corners[3]});
        EXPECT_EQ(f.c().slots.fourPointApproximate, 0);
        for (int i = 0; i < 4; ++i) {
            const auto [u, v] = f.map(corners[i].first, corners[i].second);
            EXPECT_NEAR(u, expected[i].first, 1e-12) << i;
            EXPECT_NEAR(v, expected[i].second, 1e-12) << i;
        }
    }
    // A rotated parallelogram as four corners: affine, no y term in the denominator.
    Frame f;
    // Opposite corners have equal sums, (1, 0) + (3, 5) = (4, 2) + (0, 3), which makes this a
    // parallelogram although no side is horizontal.
    f.quadrilateral({{1, 0}, {4, 2}, {3, 5}, {0, 3}});
    EXPECT_EQ(f.c().slots.fourPointApproximate, 1);
    EXPECT_EQ(f.c().slots.mappingTerms.mapDenominatorY, 0.0);
    const auto [u, v] = f.map(3, 5);
    EXPECT_NEAR(u, 1.0, 1e-12);
    EXPECT_NEAR(v, 1.0, 1e-12);
}

TEST(FillFrames, StoredPerspectiveIsScaled) {
    Frame f;
    f.quadrilateral({{0, 0}, {4, 0}, {3, 2}, {1, 2}});
    StoreTransparencyPerspective(f.c(), 256.0, 2048.0);
    const MappingBlock& block = f.c().slots.mappingNumerators[SlotTransparency];
    const MappingTerms& terms = f.c().slots.mappingTerms;
    // The first factor scales the u numerators and the second the v numerators. The denominator
    // stays as it was, since scaling it too would cancel the factor in the quotient.
    EXPECT_EQ(block.termX[0], terms.mapTermX[0] * 256.0);
    EXPECT_EQ(block.termConst[1], terms.mapTermConst[1] * 2048.0);
    EXPECT_EQ(block.denominator[0], -64.0);
    EXPECT_EQ(block.denominator[1], 256.0);
    EXPECT_EQ(f.c().slots.slotOrigins[SlotFill][0], 0);
}

// ---- Stepping ------------------------------------------------------------------------------------------

TEST(TextureStepping, RowStartAtTheOriginPixel) {
    Frame f;
    f.c().slots.sourceSlots[SlotFill].width = 8;
    f.c().slots.sourceSlots[SlotFill].height = 8;
    ParallelogramFrame frame;
    // The origin is the centre of pixel (10, 20). Pixels are sampled at their centres, so that
    // pixel must give texel (0, 0) exactly, however the two axes slant.
    ASSERT_TRUE(f.parallelogram({10 * Px + Px / 2, 20 * Px + Px / 2}, {30 * Px, 25 * Px}, {7 * Px, 40 * Px}, frame));
    EXPECT_EQ(frame.origin[0], 10 * 1024 + 512);
    EXPECT_EQ(frame.origin[1], 20 * 1024 + 512);
    SetUpFillBitmapSteps(f.c(), frame);
    // The fill begins at the top row of these bounds, so row 20 has to be set before the start
    // routine runs.
    f.c().fillBounds = {0, 20, 100, 40};
    StartAffineBitmapFill(f.c());
    const SpanStartTexel start = GetFillSpanStartTexel(f.c(), 10);
    EXPECT_EQ(start.u, 0);
    EXPECT_EQ(start.v, 0);
    // One row on, the texel moves by the y steps; the span start adds the x steps from one product.
    StepAffineBitmapFill(f.c(), {nullptr, 20});
    const SlotStep& s = f.c().slots.slotSteps[SlotFill];
    const SpanStartTexel next = GetFillSpanStartTexel(f.c(), 13);
    // Pixel 13 lies three pixels from the origin. Its x share is one product of the double step,
    // rounded once; three times the integer duDx would triple that step's rounding error.
    EXPECT_EQ(next.u, std::llrint(3 * 1024 * f.c().slots.slotStepsDouble[SlotFill][StepDuDx]) + s.duDy);
    EXPECT_EQ(next.column, static_cast<int32_t>(next.u >> 32));
    const SpanStartTexel horizontal = GetFillSpanStartTexelHorizontal(f.c(), 13);
    EXPECT_EQ(horizontal.u, next.u);
    // The horizontal form takes the row straight from rowV and adds no x share to v.
    EXPECT_EQ(horizontal.row, static_cast<int32_t>(s.rowV >> 32));
}

// The reduction as stated: d = P + 2s brought into [0, 2P) by whole 2P, then (d - P) >> 1.
int64_t ReduceByLoops(int64_t s, uint64_t period) {
    // The doubled step can exceed 64 bits for large inputs, so the sum is kept in 128.
    const __int128 p = static_cast<__int128>(period) << 32;
    __int128 d = p + 2 * static_cast<__int128>(s);
    while (d >= 0) d -= 2 * p;
    while (d < 0) d += 2 * p;
    // The result lies in [-P/2, P/2), so a step of exactly half a period becomes negative: P = 10
    // and s = 5 give d = 20, reduced to 0, and (0 - 10) / 2 = -5.
    return static_cast<int64_t>((d - p) >> 1);
}

TEST(TextureStepping, StepReduction) {
    constexpr double Unit = 0x1p32;
    struct Case {
        int32_t style;
        double step;
        double reduced;
    };
    // Repeat reduces by the side of 10, mirror by twice the side: 13.5 becomes 3.5 under repeat
    // but 13.5 - 20 = -6.5 under mirror. The fractions are halves and quarters, so the casts to
    // fixed point are exact.
    for (const Case k : {Case{TileRepeat, 13.5, 3.5}, Case{TileRepeat, -7.25, 2.75}, Case{TileRepeat, 5.0, -5.0},
                         Case{TileMirror, 13.5, -6.5}, Case{TileMirror, 25, 5}, Case{TileMirror, 10, -10}}) {
        TestContext context;
        SourceSlot& slot = context.get()->slots.sourceSlots[SlotFill];
        slot.width = 10;
        slot.height = 10;
        slot.tileStyle = k.style;
        context.get()->slots.slotSteps[SlotFill].duDx = static_cast<int64_t>(k.step * Unit);
        context.get()->slots.slotSteps[SlotFill].dvDy = static_cast<int64_t>(k.step * Unit);
        ReduceFillSteps(*context.get());
        EXPECT_EQ(context.get()->slots.slotSteps[SlotFill].duDx, static_cast<int64_t>(k.reduced * Unit)) << k.step;
        EXPECT_EQ(context.get()->slots.slotSteps[SlotFill].dvDy, static_cast<int64_t>(k.reduced * Unit)) << k.step;
    }
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        const uint64_t period = 1 + random() % 300;
        // Steps cover -2048 to just under 2048 texels, which keeps the subtraction loops to a few
        // thousand turns even for a period of 1.
        const int64_t step = static_cast<int64_t>(random() % (uint64_t{1} << 44)) - (int64_t{1} << 43);
        ASSERT_EQ(ReduceStep(step, period), ReduceByLoops(step, period)) << step << " " << period;
    }
}

TEST(TextureStepping, TileWraps) {
    TestContext context;
    SourceSlot& slot = context.get()->slots.sourceSlots[SlotFill];
    slot.width = 10;
    slot.height = 3;
    // The doubled sizes are set by hand because no step setup runs here.
    slot.mirrorWidth = 20;
    slot.mirrorHeight = 6;
    EXPECT_EQ(WrapFillTileRepeat(*context.get(), -1, 7).column, 9);
    EXPECT_EQ(WrapFillTileRepeat(*context.get(), 25, 7).column, 5);
    EXPECT_EQ(WrapFillTileRepeat(*context.get(), 25, 7).row, 1);
    // The mirror wrap works in the doubled tile and does not fold back: -1 gives column 19 of 20
    // and row 5 of 6.
    EXPECT_EQ(WrapFillTileMirror(*context.get(), -1, -1).column, 19);
    EXPECT_EQ(WrapFillTileMirror(*context.get(), -1, -1).row, 5);
    // The negation of INT32_MIN does not fit 32 bits, yet the remainder must still be right:
    // -2147483648 is 2 above a multiple of 10.
    EXPECT_EQ(WrapTexel(INT32_MIN, 10), 2);
}

// A row whose denominator is exactly 0 maps to texel (0, 0), for colour and transparency alike.
TEST(TextureStepping, PerRowSolveWithZeroDenominator) {
    TestContext context;
    Context& c = *context.get();
    for (uint32_t slot : {0u, 1u}) {
        MappingBlock& block = c.slots.mappingNumerators[slot];
        block = MappingBlock{{3, 4}, {5, 6}, {7, 8}, {-64, 224}, 0, {0, 0}};
        // Nonzero values beforehand, so that the zeros expected below must have been written by
        // the row setup.
        c.slots.slotSteps[slot] = SlotStep{1, 2, 3, 4, 5, 6};
        c.slots.slotStepsDouble[slot][StepDuDx] = 9.0;
    }
    // An empty routine serves as the saved line start, so a call through it changes nothing.
    c.savedLineStartRoutine = [](Context&, RowCursor) {};
    // Row 3: w = 3.5 x -64 + 224 = 0.
    SetUpApproximatedBitmapRow(c, {nullptr, 3});
    SetUpApproximatedTransparencyRow(c, {nullptr, 3});
    for (uint32_t slot : {0u, 1u}) {
        const SlotStep& s = c.slots.slotSteps[slot];
        EXPECT_EQ(s.duDx, 0);
        EXPECT_EQ(s.dvDx, 0);
        EXPECT_EQ(s.rowU, 0);
        EXPECT_EQ(s.rowV, 0);
        EXPECT_EQ(c.slots.slotStepsDouble[slot][StepDuDx], 0.0);
    }
    // Elsewhere the row is the per-row form: u = 2^32 (X.u (x + 0.5) + Y.u yc + K.u) / w.
    SetUpApproximatedBitmapRow(c, {nullptr, 1});
    // With the origin at 0, the span start measures pixel 2 from x = 0, at its centre 2.5.
    c.slots.slotOrigins[SlotFill][0] = 0;
    // Here w is 128, so u is 22 / 128 and v is 27 / 128 of a texel. The tolerance of 2 counts
    // units of 2^-32 texel and leaves room for rounding in the row start and the x step.
    const double w = 1.5 * -64 + 224;
    const SpanStartTexel t = GetFillSpanStartTexel(c, 2);
    EXPECT_NEAR(static_cast<double>(t.u), 0x1p32 * (3 * 2.5 + 5 * 1.5 + 7) / w, 2.0);
    EXPECT_NEAR(static_cast<double>(t.v), 0x1p32 * (4 * 2.5 + 6 * 1.5 + 8) / w, 2.0);
}

}  // namespace
}  // namespace gravure
