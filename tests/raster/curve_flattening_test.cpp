#include "raster/curve_flattening.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "context/export_frame.h"
#include "raster/edge_store.h"
#include "support/test_support.h"

// PathPoint is the public C record; tests compare it whole.
static bool operator==(const PathPoint& a, const PathPoint& b) { return a.x == b.x && a.y == b.y; }

namespace gravure {
namespace {

using test::TestContext;

constexpr int32_t Row = 16384;

std::vector<PathPoint>* emitted = nullptr;

PathPoint RecordPoint(Context&, PathPoint point) {
    emitted->push_back(point);
    return point;
}

class CurveTest : public ::testing::Test {
protected:
    CurveTest() : c(*context_.get()) {
        const MatrixRecord identity = {0x10000, 0, 0, 0x10000, 0, 0, 0, 0};
        SetMatrix(context_, &identity);
        c.clipRectFixed = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
        c.shortEdgeRecords = 1;
        ResetEdgeStore(c);
        emitted = &points_;
    }
    ~CurveTest() override {
        ResetEdgeStore(c);
        emitted = nullptr;
    }

    // Flattens through the recording routine; returns the error code (0 on success).
    int32_t Flatten(const CubicCurve& curve, int32_t flatness) {
        points_.clear();
        c.curveFlatness = flatness;
        c.curvePointRoutine = RecordPoint;
        if (RunExport(context_.get(), [&curve](Context& inner) {
                FlattenCurve(inner, curve);
                return 0;
            }) == 0) {
            return 0;
        }
        return context_.error();
    }

    TestContext context_;
    Context& c;
    std::vector<PathPoint> points_;
};

// The test and the halving written plainly, in 64 bits, as an oracle.
int64_t Estimate(int64_t dx, int64_t dy) {
    dx = std::llabs(dx);
    dy = std::llabs(dy);
    return dx + dy + 2 * std::max(dx, dy);
}

void PlainFlatten(const PathPoint p[4], int64_t flatness, std::vector<PathPoint>& out) {
    const int64_t d1 = Estimate(3ll * p[1].x - 2ll * p[0].x - p[3].x, 3ll * p[1].y - 2ll * p[0].y - p[3].y);
    const int64_t d2 = Estimate(3ll * p[2].x - p[0].x - 2ll * p[3].x, 3ll * p[2].y - p[0].y - 2ll * p[3].y);
    if (d1 < flatness && d2 < flatness) {
        out.push_back(p[3]);
        return;
    }
    const auto floorShift = [](int64_t v, int s) { return static_cast<int32_t>(v >= 0 ? v >> s : -((-v + (1 << s) - 1) >> s)); };
    PathPoint m = {floorShift(int64_t{p[0].x} + 3ll * p[1].x + 3ll * p[2].x + p[3].x, 3),
                   floorShift(int64_t{p[0].y} + 3ll * p[1].y + 3ll * p[2].y + p[3].y, 3)};
    const PathPoint left[4] = {p[0],
                               {floorShift(int64_t{p[0].x} + p[1].x, 1), floorShift(int64_t{p[0].y} + p[1].y, 1)},
                               {floorShift(int64_t{p[0].x} + 2ll * p[1].x + p[2].x, 2),
                                floorShift(int64_t{p[0].y} + 2ll * p[1].y + p[2].y, 2)},
                               m};
    const PathPoint right[4] = {m,
                                {floorShift(int64_t{p[1].x} + 2ll * p[2].x + p[3].x, 2),
                                 floorShift(int64_t{p[1].y} + 2ll * p[2].y + p[3].y, 2)},
                                {floorShift(int64_t{p[2].x} + p[3].x, 1), floorShift(int64_t{p[2].y} + p[3].y, 1)},
                                p[3]};
    PlainFlatten(left, flatness, out);
    PlainFlatten(right, flatness, out);
}

void ExpectCurve(const CubicCurve& actual, const CubicCurve& expected) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(actual.points[i].x, expected.points[i].x) << i;
        EXPECT_EQ(actual.points[i].y, expected.points[i].y) << i;
    }
}

TEST(CurveSplit, TheWorkedExample) {
    const CubicCurve curve = {{{0, 0}, {0, 8}, {8, 8}, {8, 0}}};
    EXPECT_TRUE(CurveNeedsSplit(curve, 16));
    EXPECT_TRUE(CurveNeedsSplit(curve, 80));  // d1 = 8 + 24 + 48 = 80
    EXPECT_FALSE(CurveNeedsSplit(curve, 81));
    CubicCurve left, right;
    SplitCurve(curve, left, right);
    ExpectCurve(left, {{{0, 0}, {0, 4}, {2, 6}, {4, 6}}});
    ExpectCurve(right, {{{4, 6}, {6, 6}, {8, 4}, {8, 0}}});
}

// Halving rounds towards minus infinity, also for the sums of eight.
TEST(CurveSplit, HalvingFloors) {
    CubicCurve left, right;
    SplitCurve({{{-3, -3}, {0, 0}, {0, 0}, {0, 0}}}, left, right);
    EXPECT_EQ(left.points[1].x, -2);
    EXPECT_EQ(left.points[2].x, -1);  // -3 / 4
    EXPECT_EQ(left.points[3].x, -1);  // -3 / 8
    EXPECT_EQ(right.points[2].x, 0);
}

// Coordinates past 2^28, where 32-bit sums of eight would wrap: the halves stay exact.
TEST(CurveSplit, LargeCoordinatesHalveExactly) {
    const CubicCurve same = {{{INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MIN}}};
    CubicCurve left, right;
    SplitCurve(same, left, right);
    ExpectCurve(left, same);
    ExpectCurve(right, same);

    const CubicCurve wide = {{{-(1 << 30), 1 << 30}, {1 << 30, 1 << 30}, {1 << 30, -(1 << 30)}, {INT32_MIN, INT32_MAX}}};
    SplitCurve(wide, left, right);
    EXPECT_EQ(left.points[3].x, static_cast<int32_t>((-(1ll << 30) + 3 * (1ll << 30) + 3 * (1ll << 30) - (1ll << 31)) >> 3));
    EXPECT_EQ(left.points[3].y, static_cast<int32_t>(((1ll << 30) + 3 * (1ll << 30) - 3 * (1ll << 30) + INT32_MAX) >> 3));
    EXPECT_EQ(right.points[1].x, static_cast<int32_t>(((1ll << 30) + 2 * (1ll << 30) - (1ll << 31)) >> 2));
    EXPECT_EQ(right.points[2].y, static_cast<int32_t>((-(1ll << 30) + INT32_MAX) >> 1));
}

// The test keeps its 32-bit arithmetic: the tolerance compares unsigned, and deviations wrap.
TEST(CurveSplit, FlatnessTestInThirtyTwoBits) {
    const CubicCurve curve = {{{0, 0}, {0, 8}, {8, 8}, {8, 0}}};
    EXPECT_FALSE(CurveNeedsSplit(curve, -1));  // 0xffffffff: nothing is that far
    EXPECT_TRUE(CurveNeedsSplit(curve, 0));
    // 3 * 2^30 wraps to -2^30, so both deviations are 2^30 and the estimate 2^32 wraps to 0.
    const CubicCurve wrapped = {{{0, 0}, {1 << 30, 1 << 30}, {0, 0}, {0, 0}}};
    EXPECT_FALSE(CurveNeedsSplit(wrapped, 1));
}

TEST_F(CurveTest, WorkedExampleEmitsTheOraclePoints) {
    const CubicCurve curve = {{{0, 0}, {0, 8}, {8, 8}, {8, 0}}};
    ASSERT_EQ(Flatten(curve, 23), 0);  // the halves (d 22 and 20) are flat
    EXPECT_EQ(points_, (std::vector<PathPoint>{{4, 6}, {8, 0}}));
    ASSERT_EQ(Flatten(curve, 16), 0);
    std::vector<PathPoint> expected;
    PlainFlatten(curve.points, 16, expected);
    EXPECT_EQ(points_, expected);
    EXPECT_GT(points_.size(), 2u);
}

// Random curves against the plain oracle: same points, in path order, ending exactly at P3.
TEST_F(CurveTest, RandomCurvesMatchTheOracle) {
    std::mt19937 random(9);
    std::uniform_int_distribution<int32_t> coordinate(-(1 << 24), 1 << 24);
    for (int trial = 0; trial < 300; ++trial) {
        CubicCurve curve;
        for (PathPoint& p : curve.points) p = {coordinate(random), coordinate(random)};
        const int32_t flatness = 16 << (trial % 12);
        ASSERT_EQ(Flatten(curve, flatness), 0);
        std::vector<PathPoint> expected;
        PlainFlatten(curve.points, flatness, expected);
        ASSERT_EQ(points_, expected) << trial;
        EXPECT_TRUE(points_.back() == curve.points[3]);
    }
}

TEST_F(CurveTest, FlatCurvesEmitTheirEndOnce) {
    ASSERT_EQ(Flatten({{{0, 0}, {30, 60}, {60, 120}, {90, 180}}}, 16), 0);  // controls at the thirds
    EXPECT_EQ(points_, (std::vector<PathPoint>{{90, 180}}));
    ASSERT_EQ(Flatten({{{7, -7}, {7, -7}, {7, -7}, {7, -7}}}, 1), 0);
    EXPECT_EQ(points_, (std::vector<PathPoint>{{7, -7}}));
}

// Through the path walk: a curve flat at once is one edge from P0 to P3, a curve of equal points none.
TEST_F(CurveTest, PathWalkCurves) {
    const PathPoint points[] = {{0, 0}, {Row, 3 * Row}, {2 * Row, 6 * Row}, {3 * Row, 9 * Row},
                                {3 * Row, 9 * Row}, {3 * Row, 9 * Row}, {3 * Row, 9 * Row}};
    const uint8_t types[] = {PT_MOVETO, PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO};
    int32_t edges = 0;
    ASSERT_EQ(RunExport(context_.get(), [&](Context& inner) {
                  edges = BuildEdgesFromPath(inner, points, types, 7);
                  return 0;
              }), 0);
    ASSERT_EQ(edges, 1);
    const EdgeRecord& edge = *c.edgePointerList[1];
    EXPECT_EQ(edge.firstRow, 0);
    EXPECT_EQ(LastRow(edge), 8);
    EXPECT_EQ(edge.step, 5461);  // 16384 / 3 rounded
    EXPECT_EQ(Direction(edge), -1);     // drawn downward along the path
    EXPECT_EQ(c.curveFlatness, c.flatness);
}

// A curve after a close starts its geometry at the point before it, its first edge at the figure's start.
TEST_F(CurveTest, CurveAfterACloseStartsAtTheFigure) {
    test::Path path;
    path.moveTo(0, 0).lineTo(4 * Row, 8 * Row).close();
    // Flat from (4 Row, 8 Row) on; the only emitted point is its end.
    path.curveTo(5 * Row, 8 * Row, 6 * Row, 8 * Row, 7 * Row, 8 * Row);
    c.curvePointRoutine = RecordPoint;
    int32_t edges = 0;
    ASSERT_EQ(RunExport(context_.get(), [&](Context& inner) {
                  edges = BuildEdgesFromPath(inner, path.points.data(), path.types.data(), path.count());
                  return 0;
              }), 0);
    EXPECT_EQ(c.curvePointRoutine, &RecordPoint);  // restored after the curve
    ASSERT_EQ(edges, 3);
    const EdgeRecord& fromFigure = *c.edgePointerList[3];  // (0, 0) to (7 Row, 8 Row)
    EXPECT_EQ(fromFigure.firstRow, 0);
    EXPECT_EQ(LastRow(fromFigure), 7);
    EXPECT_EQ(fromFigure.step, 14336);  // 7/8 of a row
}

// The guard trips at the first split when the limit is above the stack position, and not for a flat curve.
TEST_F(CurveTest, StackLimit) {
    const CubicCurve bent = {{{0, 0}, {0, 1 << 20}, {1 << 20, 1 << 20}, {1 << 20, 0}}};
    const CubicCurve flat = {{{0, 0}, {1, 1}, {2, 2}, {3, 3}}};
    ASSERT_EQ(Flatten(bent, 16), 0);  // the default budget is plenty
    EXPECT_GT(points_.size(), 100u);

    ASSERT_EQ(SetStackLimit(context_, CurrentStackPosition()), 0);
    EXPECT_EQ(c.stackLimitAddress, CurrentStackPosition() + 64);
    EXPECT_EQ(Flatten(bent, 16), ErrorStackOverflow);
    EXPECT_TRUE(points_.empty());
    EXPECT_EQ(Flatten(flat, 16), 0);
    EXPECT_EQ(c.stackLimit, c.stackLimitAddress);

    ASSERT_EQ(SetStackLimit(context_, 0), 0);
    EXPECT_EQ(Flatten(bent, 16), 0);

    ASSERT_EQ(SetStackSize(context_, 64), 0);  // no room below the curve's start
    EXPECT_EQ(Flatten(bent, 16), ErrorStackOverflow);
    ASSERT_EQ(SetStackSize(context_, 1 << 20), 0);
    EXPECT_EQ(Flatten(bent, 16), 0);
}

// A failing curve in the path walk fails the walk; the failure exit releases the host blocks.
TEST_F(CurveTest, StackOverflowInThePathWalkReleasesBlocks) {
    test::ResetCounts();
    std::vector<PathPoint> points;
    std::vector<uint8_t> types;
    for (int32_t i = 0; i < 2100; ++i) {
        points.push_back({i, (i % 2) * Row});
        types.push_back(i == 0 ? PT_MOVETO : PT_LINETO);
    }
    for (const PathPoint p : {PathPoint{0, 1 << 20}, PathPoint{1 << 20, 1 << 20}, PathPoint{1 << 20, 0}}) {
        points.push_back(p);
        types.push_back(PT_BEZIERTO);
    }
    ASSERT_EQ(SetStackLimit(context_, CurrentStackPosition()), 0);
    EXPECT_EQ(RunExport(context_.get(), [&](Context& inner) {
                  return BuildEdgesFromPath(inner, points.data(), types.data(), static_cast<int32_t>(points.size()));
              }), -1);
    EXPECT_EQ(context_.error(), ErrorStackOverflow);
    EXPECT_EQ(test::Counts().outstanding(), 0);
    EXPECT_EQ(c.edgeStore.next, nullptr);
}

}  // namespace
}  // namespace gravure
