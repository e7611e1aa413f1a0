#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <vector>

#include "context/context.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::Path;
using test::Pixels;
using test::TestContext;

constexpr IntRect EmptyBox{0x7fffffff, 0x7fffffff, INT32_MIN, INT32_MIN};

MatrixRecord DefaultRecord(int32_t height) { return {0x4000, 0, 0, -0x4000, 0, int64_t{height} << 30, 0, 0}; }

void ExpectBox(const IntRect& box, const IntRect& expected) {
    EXPECT_EQ(box.x0, expected.x0);
    EXPECT_EQ(box.y0, expected.y0);
    EXPECT_EQ(box.x1, expected.x1);
    EXPECT_EQ(box.y1, expected.y1);
}

// A context with the default matrix of a 100-pixel-high bitmap.
class Geometry : public ::testing::Test {
protected:
    void SetUp() override { Install(DefaultRecord(100)); }
    void Install(const MatrixRecord& record) { ASSERT_EQ(SetMatrix(context, &record), 0); }
    TestContext context;
};

// --- Bounds ---

TEST(PointsBounds, CountsAndPointers) {
    const PathPoint points[3] = {{5, -7}, {-3, 12}, {8, 0}};
    IntRect box{1, 2, 3, 4};
    EXPECT_EQ(GetPointsBounds(points, 3, &box), 0);
    ExpectBox(box, {-3, -7, 8, 12});
    EXPECT_EQ(GetPointsBounds(points, 1, &box), 0);
    ExpectBox(box, {5, -7, 5, -7});

    EXPECT_EQ(GetPointsBounds(points, 0, &box), 0);
    ExpectBox(box, EmptyBox);
    box = {1, 2, 3, 4};
    EXPECT_EQ(GetPointsBounds(nullptr, 0, &box), 0);
    ExpectBox(box, EmptyBox);

    box = {1, 2, 3, 4};
    EXPECT_EQ(GetPointsBounds(points, -1, &box), -1);
    EXPECT_EQ(GetPointsBounds(nullptr, 1, &box), -1);
    ExpectBox(box, {1, 2, 3, 4});
    EXPECT_EQ(GetPointsBounds(points, 3, nullptr), -1);
}

TEST_F(Geometry, PathBoundsOfACurve) {
    Path path;
    path.moveTo(0, 0).curveTo(0, 100, 100, 100, 100, 0);
    IntRect box;
    ASSERT_EQ(GetPathBounds(context, path.points.data(), path.types.data(), path.count(), &box, 0), 0);
    ExpectBox(box, {0, 0, 100, 100});
    // Only the points are needed without exact.
    ASSERT_EQ(GetPathBounds(context, path.points.data(), nullptr, path.count(), &box, 0), 0);
    ExpectBox(box, {0, 0, 100, 100});
    ASSERT_EQ(GetPathBounds(context, path.points.data(), path.types.data(), path.count(), &box, 1), 0);
    ExpectBox(box, {0, 0, 100, 75});
}

// The exact bounds against a dense sampling of the curve, for curves with one extreme, two, and none outside.
TEST_F(Geometry, ExactBoundsMatchASampledCurve) {
    struct Curve {
        PathPoint p[4];
    };
    const Curve curves[] = {
        {{{0, 0}, {0, 300}, {300, -300}, {0, 0}}},           // an S: both roots inside on y, a loop on x
        {{{-50, 20}, {400, 900}, {-700, -100}, {30, 40}}},
        {{{0, 0}, {10, 5}, {20, 5}, {30, 0}}},
        {{{1000, 1000}, {-1000000, 3}, {2000000, 7}, {-5, 0}}},
        {{{0, 0}, {1, 1}, {2, 2}, {3, 3}}},                  // inside its end points' box: nothing added
    };
    for (const Curve& curve : curves) {
        Path path;
        path.moveTo(curve.p[0].x, curve.p[0].y).curveTo(curve.p[1].x, curve.p[1].y, curve.p[2].x, curve.p[2].y,
                                                         curve.p[3].x, curve.p[3].y);
        IntRect box;
        ASSERT_EQ(GetPathBounds(context, path.points.data(), path.types.data(), path.count(), &box, 1), 0);
        double low[2] = {1e300, 1e300}, high[2] = {-1e300, -1e300};
        for (int i = 0; i <= 400000; ++i) {
            const double t = i / 400000.0, s = 1 - t;
            const double w[4] = {s * s * s, 3 * s * s * t, 3 * s * t * t, t * t * t};
            const double x = w[0] * curve.p[0].x + w[1] * curve.p[1].x + w[2] * curve.p[2].x + w[3] * curve.p[3].x;
            const double y = w[0] * curve.p[0].y + w[1] * curve.p[1].y + w[2] * curve.p[2].y + w[3] * curve.p[3].y;
            low[0] = std::fmin(low[0], x), high[0] = std::fmax(high[0], x);
            low[1] = std::fmin(low[1], y), high[1] = std::fmax(high[1], y);
        }
        EXPECT_EQ(box.x0, std::lround(low[0]));
        EXPECT_EQ(box.y0, std::lround(low[1]));
        EXPECT_EQ(box.x1, std::lround(high[0]));
        EXPECT_EQ(box.y1, std::lround(high[1]));
    }
}

TEST_F(Geometry, ExactBoundsWalkTheTypes) {
    // Codes 0 and 1 (neither bit 1 nor bit 2) count as points; a closed line too.
    const PathPoint points[4] = {{0, 0}, {-5, 3}, {9, -4}, {2, 20}};
    const uint8_t types[4] = {PT_MOVETO, 0, PT_CLOSEFIGURE, PT_LINETO | PT_CLOSEFIGURE};
    IntRect box;
    ASSERT_EQ(GetPathBounds(context, points, types, 4, &box, 1), 0);
    ExpectBox(box, {-5, -4, 9, 20});
    ASSERT_EQ(GetPathBounds(context, points, types, 0, &box, 1), 0);
    ExpectBox(box, EmptyBox);

    // Coordinates at the ends of the range stay there.
    Path edge;
    edge.moveTo(INT32_MAX, INT32_MIN).curveTo(INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    ASSERT_EQ(GetPathBounds(context, edge.points.data(), edge.types.data(), edge.count(), &box, 1), 0);
    EXPECT_LE(box.x0, box.x1);
    EXPECT_LE(box.y0, box.y1);
    EXPECT_EQ(box.y0, INT32_MIN);
}

TEST_F(Geometry, PathBoundsErrors) {
    const PathPoint points[4] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    const uint8_t curveFirst[4] = {PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO, PT_LINETO};
    const uint8_t shortCurve[4] = {PT_MOVETO, PT_LINETO, PT_BEZIERTO, PT_BEZIERTO};
    const uint8_t good[4] = {PT_MOVETO, PT_LINETO, PT_LINETO, PT_LINETO};
    struct Case {
        const PathPoint* points;
        const uint8_t* types;
        int32_t count;
        bool withBox;
        uint32_t exact;
        ErrorCode error;
    };
    const Case cases[] = {
        {points, good, 4, false, 0, ErrorBadParameters},
        {points, good, -1, true, 0, ErrorBadParameters},
        {nullptr, good, 1, true, 0, ErrorBadParameters},
        {points, nullptr, 4, true, 1, ErrorBadParameters},
        {points, curveFirst, 4, true, 1, ErrorBadPath},
        {points, shortCurve, 4, true, 1, ErrorBadPath},
    };
    for (const Case& testCase : cases) {
        ClearError(context);
        IntRect box{1, 2, 3, 4};
        EXPECT_EQ(GetPathBounds(context, testCase.points, testCase.types, testCase.count,
                                testCase.withBox ? &box : nullptr, testCase.exact),
                  -1);
        EXPECT_EQ(context.error(), testCase.error);
        ExpectBox(box, {1, 2, 3, 4});
    }
    // Without exact the types are not examined.
    IntRect box;
    EXPECT_EQ(GetPathBounds(context, points, curveFirst, 4, &box, 0), 0);
    ExpectBox(box, {0, 0, 3, 3});
}

// --- TransformPoints ---

TEST_F(Geometry, TransformPointsUsesTheMatrix) {
    std::vector<PathPoint> points = {{0, 0}, {65536, 65536}, {10, 14}, {-10, -14}};
    std::vector<PathPoint> device(points.size());
    ASSERT_EQ(TransformPoints(context, points.data(), device.data(), 4), 0);
    const PathPoint expected[4] = {{0, 100 * 16384}, {16384, 99 * 16384}, {2, 100 * 16384 - 4}, {-2, 100 * 16384 + 4}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(device[i].x, expected[i].x) << i;
        EXPECT_EQ(device[i].y, expected[i].y) << i;
    }
    {
        const int saved = std::fegetround();
        std::fesetround(FE_DOWNWARD);
        ASSERT_EQ(TransformPoints(context, points.data(), device.data(), 4), 0);
        std::fesetround(saved);
        EXPECT_EQ(device[2].x, 2);
        EXPECT_EQ(device[3].x, -3);
        EXPECT_EQ(device[2].y, 100 * 16384 - 4);
    }
    // In place.
    ASSERT_EQ(TransformPoints(context, points.data(), points.data(), 4), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(points[i].x, expected[i].x) << i;
        EXPECT_EQ(points[i].y, expected[i].y) << i;
    }
}

TEST_F(Geometry, TransformPointsRefusesBadArguments) {
    PathPoint points[1] = {{1, 2}};
    PathPoint out[1] = {{7, 7}};
    EXPECT_EQ(TransformPoints(context, points, out, 0), -1);
    EXPECT_EQ(context.error(), ErrorBadParameters);
    EXPECT_EQ(TransformPoints(context, points, out, -3), -1);
    EXPECT_EQ(TransformPoints(context, nullptr, out, 1), -1);
    EXPECT_EQ(TransformPoints(context, points, nullptr, 1), -1);
    EXPECT_EQ(out[0].x, 7);
}

// --- Snapping ---

std::vector<PathPoint> InPixels(std::initializer_list<std::pair<double, double>> pixels) {
    std::vector<PathPoint> points;
    for (const auto& [x, y] : pixels) points.push_back({Pixels(x), Pixels(y)});
    return points;
}

void ExpectPoints(const std::vector<PathPoint>& points, const std::vector<PathPoint>& expected) {
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].x, expected[i].x) << "point " << i;
        EXPECT_EQ(points[i].y, expected[i].y) << "point " << i;
    }
}

TEST_F(Geometry, SnapsASquareConsistently) {
    Path square;
    square.moveTo(Pixels(1.3), Pixels(1.2)).lineTo(Pixels(5.7), Pixels(1.2)).lineTo(Pixels(5.7), Pixels(4.6));
    square.lineTo(Pixels(1.3), Pixels(4.6));
    // Not closed by its types: SnapPathToPixels closes every figure.
    ASSERT_EQ(SnapPathToPixels(context, square.points.data(), square.types.data(), square.count()), 0);
    ExpectPoints(square.points, InPixels({{1, 1}, {6, 1}, {6, 5}, {1, 5}}));
    EXPECT_EQ(context.get()->closeFigures, 0xff);
}

// Each axis snaps to device pixels: offsets, scales and pre-offsets of the record all count.
TEST_F(Geometry, SnapsThroughTheRecord) {
    struct Case {
        MatrixRecord record;
        int32_t x, y;                 // a horizontal run from (x, y) to (x + 1000, y), then down to (x + 1000, y + 777)
        int32_t expectedX, expectedY; // the snapped x of the first point and the snapped y of the run
    };
    const int64_t pixel = int64_t{1} << 30;
    const Case cases[] = {
        // Identity in device units (16384 per pixel): y 5000 is 0.305 pixel, to 0.
        {{0x10000, 0, 0, 0x10000, 0, 0, 0, 0}, 100, 5000, 100, 0},
        // y 9000 is 0.549 pixel, to 1.
        {{0x10000, 0, 0, 0x10000, 0, 0, 0, 0}, 100, 9000, 100, 16384},
        // A quarter-pixel offset on y: 9000 + 4096 = 0.8 pixel, to 1 pixel = 16384 - 4096.
        {{0x10000, 0, 0, 0x10000, 0, pixel / 4, 0, 0}, 100, 9000, 100, 12288},
        // Doubled scale: y 5000 is 10000 device units, 0.61 pixel, to 1 pixel = 8192 user units.
        {{0x10000, 0, 0, 0x20000, 0, 0, 0, 0}, 100, 5000, 100, 8192},
        // A pre-offset of 3000: (5000 + 3000) is 0.488 pixel, to 0, back to -3000.
        {{0x10000, 0, 0, 0x10000, 0, 0, 0, 3000}, 100, 5000, 100, -3000},
        // A reversed axis: device y = -y + 100 pixels; 5000 is 99.69 pixels, to 100, back to 0.
        {{0x10000, 0, 0, -0x10000, 0, 100 * pixel, 0, 0}, 100, 5000, 100, 0},
        // A division that does not come out even truncates toward zero: d = 3 · 2^16, y = 5000 is 15000
        // device units, to 16384, back to 16384 / 3 = 5461.33 -> 5461.
        {{0x10000, 0, 0, 0x30000, 0, 0, 0, 0}, 100, 5000, 100, 5461},
        {{0x10000, 0, 0, 0x30000, 0, 0, 0, 0}, 100, -5000, 100, -5461},
    };
    for (const Case& testCase : cases) {
        Install(testCase.record);
        Path path;
        path.moveTo(testCase.x, testCase.y).lineTo(testCase.x + 1000, testCase.y);
        path.lineTo(testCase.x + 1000, testCase.y + 777);
        ASSERT_EQ(SnapPathToPixels(context, path.points.data(), path.types.data(), path.count()), 0);
        EXPECT_EQ(path.points[0].x, testCase.expectedX);
        EXPECT_EQ(path.points[0].y, testCase.expectedY);
        EXPECT_EQ(path.points[1].y, testCase.expectedY);
        EXPECT_EQ(path.points[2].y, testCase.y + 777);  // not in a run
    }
}

TEST_F(Geometry, SnappingNeedsAnAxisAlignedMatrix) {
    const double angle = 0.5;
    const int32_t cosine = static_cast<int32_t>(std::lround(std::cos(angle) * 0x4000));
    const int32_t sine = static_cast<int32_t>(std::lround(std::sin(angle) * 0x4000));
    const MatrixRecord records[] = {
        {cosine, sine, -sine, cosine, 0, 0, 0, 0},  // rotated
        {0, 0x4000, 0x4000, 0, 0, 0, 0, 0},         // axes swapped
        {0x4000, 0, 0, 0, 0, 0, 0, 0},              // singular
        {0x4000, 0, 0x10, -0x4000, 0, 0, 0, 0},     // a shear of 1/4096 still moves M(0, u) by 4 device units
    };
    for (const MatrixRecord& record : records) {
        Install(record);
        Path path;
        path.moveTo(Pixels(1.3), Pixels(1.2)).lineTo(Pixels(5.7), Pixels(1.2)).lineTo(Pixels(5.7), Pixels(4.6));
        const std::vector<PathPoint> before = path.points;
        EXPECT_EQ(SnapPathToPixels(context, path.points.data(), path.types.data(), path.count()), 0);
        ExpectPoints(path.points, before);
        EXPECT_EQ(SnapStrokePathToPixels(context, path.points.data(), path.types.data(), path.count(), 0,
                                         Pixels(1)),
                  0);
        ExpectPoints(path.points, before);
    }
}

// A vertical line at x = 10.3 pixels: odd widths put it on the pixel centre, even widths on the boundary.
TEST_F(Geometry, StrokeSnappingByWidth) {
    struct Case {
        double widthInPixels;
        double expectedX;
    };
    const Case cases[] = {
        {1, 10.5}, {2, 10}, {3, 10.5}, {0.25, 10.5}, {0.5, 10.5}, {1.5, 10}, {2.4, 10}, {2.6, 10.5}, {-1, 10.5},
    };
    for (const Case& testCase : cases) {
        Path line;
        line.moveTo(Pixels(10.3), Pixels(5)).lineTo(Pixels(10.3), Pixels(20.25));
        ASSERT_EQ(SnapStrokePathToPixels(context, line.points.data(), line.types.data(), line.count(), 0,
                                         Pixels(testCase.widthInPixels)),
                  0);
        EXPECT_EQ(line.points[0].x, Pixels(testCase.expectedX)) << testCase.widthInPixels;
        EXPECT_EQ(line.points[1].x, Pixels(testCase.expectedX)) << testCase.widthInPixels;
        EXPECT_EQ(line.points[1].y, Pixels(20.25));  // no run on y, and the figure is open
    }

    // A width of 0 changes nothing.
    Path line;
    line.moveTo(Pixels(10.3), Pixels(5)).lineTo(Pixels(10.3), Pixels(20));
    ASSERT_EQ(SnapStrokePathToPixels(context, line.points.data(), line.types.data(), line.count(), 0, 0), 0);
    EXPECT_EQ(line.points[0].x, Pixels(10.3));
}

// The width is judged after the matrix, per axis: here x keeps the scale and y doubles it.
TEST_F(Geometry, StrokeSnappingJudgesEachAxis) {
    Install({0x4000, 0, 0, -0x8000, 0, int64_t{200} << 30, 0, 0});
    Path path;  // a right angle: a vertical run at x = 10.3, then a horizontal one at user y = 30.2
    path.moveTo(Pixels(10.3), Pixels(5)).lineTo(Pixels(10.3), Pixels(30.2)).lineTo(Pixels(40), Pixels(30.2));
    ASSERT_EQ(SnapStrokePathToPixels(context, path.points.data(), path.types.data(), path.count(), 0, Pixels(1)),
              0);
    EXPECT_EQ(path.points[0].x, Pixels(10.5));  // one device pixel wide: centre
    EXPECT_EQ(path.points[1].x, Pixels(10.5));
    // Two device pixels tall: boundary. Device y = 200 - 2 · 30.2 = 139.6 -> 140 -> user 30.
    EXPECT_EQ(path.points[1].y, Pixels(30));
    EXPECT_EQ(path.points[2].y, Pixels(30));
    EXPECT_EQ(path.points[2].x, Pixels(40));
    EXPECT_EQ(context.get()->closeFigures, 0);
}

TEST_F(Geometry, CurvesJoinRunsAtTheirEnds) {
    Path path;
    path.moveTo(Pixels(1.3), Pixels(50.5))
        .curveTo(Pixels(1.3), Pixels(60.1), Pixels(7.2), Pixels(70.1), Pixels(7.2), Pixels(80.1))
        .lineTo(Pixels(7.2), Pixels(90.7))
        .curveTo(Pixels(8.4), Pixels(90.7), Pixels(8.4), Pixels(91.3), Pixels(12.6), Pixels(92.2));
    ASSERT_EQ(SnapPathToPixels(context, path.points.data(), path.types.data(), path.count()), 0);
    // x: the start and the first control point; the second control point, the end and the line after it.
    // y: the line's end and the next curve's first control point. The second curve's control points share
    // x, but control points never run together; 12.6 ends in no run.
    ExpectPoints(path.points, InPixels({{1, 50.5}, {1, 60.1}, {7, 70.1}, {7, 80.1}, {7, 91}, {8.4, 91},
                                        {8.4, 91.3}, {12.6, 92.2}}));
}

// The closing segment: only when the figure is closed and its two ends share the coordinate.
TEST_F(Geometry, ClosingSegments) {
    struct Case {
        std::vector<PathPoint> points;
        std::vector<uint8_t> types;
        uint8_t closeFigures;
        std::vector<PathPoint> expected;
    };
    const std::vector<uint8_t> three = {PT_MOVETO, PT_LINETO, PT_LINETO};
    const std::vector<uint8_t> threeClosed = {PT_MOVETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE};
    const std::vector<PathPoint> triangle = InPixels({{1.3, 1.2}, {5.7, 3.1}, {1.3, 4.6}});
    const Case cases[] = {
        // Open: the ends share x but no segment runs along it.
        {triangle, three, 0, triangle},
        // Closed by the flag, or by the close bit: the closing side snaps, both ends together.
        {triangle, three, 1, InPixels({{1, 1.2}, {5.7, 3.1}, {1, 4.6}})},
        {triangle, threeClosed, 0, InPixels({{1, 1.2}, {5.7, 3.1}, {1, 4.6}})},
        // The last point coincides with the first: the closing side has no length and nothing snaps.
        {InPixels({{1.3, 1.2}, {5.7, 3.1}, {1.3, 1.2}}), three, 1, InPixels({{1.3, 1.2}, {5.7, 3.1}, {1.3, 1.2}})},
        // The last point's run reaches the first point across the closing side.
        {InPixels({{2.3, 1.2}, {5.6, 2.7}, {2.3, 3.9}, {2.3, 4.4}}), {PT_MOVETO, PT_LINETO, PT_LINETO, PT_LINETO}, 1,
         InPixels({{2, 1.2}, {5.6, 2.7}, {2, 3.9}, {2, 4.4}})},
        // Two figures, each closed at its own move.
        {InPixels({{1.3, 1.2}, {5.7, 3.1}, {1.3, 4.6}, {20.2, 1.2}, {25.7, 3.1}, {20.2, 4.6}}),
         {PT_MOVETO, PT_LINETO, PT_LINETO, PT_MOVETO, PT_LINETO, PT_LINETO}, 1,
         InPixels({{1, 1.2}, {5.7, 3.1}, {1, 4.6}, {20, 1.2}, {25.7, 3.1}, {20, 4.6}})},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& testCase = cases[i];
        std::vector<PathPoint> points = testCase.points;
        ASSERT_EQ(SnapStrokePathToPixels(context, points.data(), testCase.types.data(),
                                         static_cast<int32_t>(points.size()), testCase.closeFigures, Pixels(2)),
                  0);
        SCOPED_TRACE(i);
        ExpectPoints(points, testCase.expected);
    }
}

TEST_F(Geometry, CurvesRunningPastTheCount) {
    // The second control point is missing: a bad path.
    Path path;
    path.moveTo(Pixels(1.3), Pixels(1.2)).lineTo(Pixels(1.3), Pixels(4.6));
    path.points.push_back({Pixels(3), Pixels(3)});
    path.types.push_back(PT_BEZIERTO);
    EXPECT_EQ(SnapPathToPixels(context, path.points.data(), path.types.data(), path.count()), -1);
    EXPECT_EQ(context.error(), ErrorBadPath);

    // Only the end point is missing: the pass ends there and what came before it stays snapped.
    ClearError(context);
    path.points.push_back({Pixels(1.3), Pixels(7.7)});
    path.types.push_back(PT_BEZIERTO);
    EXPECT_EQ(SnapPathToPixels(context, path.points.data(), path.types.data(), path.count()), 0);
    EXPECT_EQ(context.error(), ErrorNone);
    ExpectPoints(path.points, InPixels({{1, 1.2}, {1, 4.6}, {3, 3}, {1.3, 7.7}}));
}

TEST_F(Geometry, SnappingRefusesBadArguments) {
    PathPoint points[2] = {{1, 2}, {1, 3}};
    const uint8_t types[2] = {PT_MOVETO, PT_LINETO};
    EXPECT_EQ(SnapPathToPixels(context, points, types, 0), -1);
    EXPECT_EQ(context.error(), ErrorBadParameters);
    EXPECT_EQ(SnapPathToPixels(context, nullptr, types, 2), -1);
    EXPECT_EQ(SnapPathToPixels(context, points, nullptr, 2), -1);
    EXPECT_EQ(SnapStrokePathToPixels(context, points, types, -1, 0, 65536), -1);
    EXPECT_EQ(SnapStrokePathToPixels(context, nullptr, types, 2, 0, 65536), -1);
    EXPECT_EQ(SnapStrokePathToPixels(context, points, nullptr, 2, 0, 65536), -1);
    EXPECT_EQ(context.error(), ErrorBadParameters);
}

// Extreme records: the snapping arithmetic wraps or saturates but never traps, and a value past the top of the
// range stays at the top.
TEST_F(Geometry, SnappingWithExtremeRecords) {
    Install({1, 0, 0, 1, 0, 0, 0, 0});  // 2^30 user units per pixel
    Path path;
    path.moveTo(INT32_MAX, 0).lineTo(INT32_MAX, 100).lineTo(INT32_MIN, 100);
    ASSERT_EQ(SnapPathToPixels(context, path.points.data(), path.types.data(), path.count()), 0);
    EXPECT_EQ(path.points[0].x, INT32_MAX);  // 2^31 - 1 rounds to 2^31, held at 2^31 - 1
    EXPECT_EQ(path.points[1].x, INT32_MAX);
    EXPECT_EQ(path.points[1].y, 0);
    EXPECT_EQ(path.points[2].y, 0);

    const MatrixRecord records[] = {
        {INT32_MIN, 0, 0, INT32_MIN, INT64_MAX, INT64_MIN, INT32_MIN, INT32_MAX},
        {-1, 0, 0, -1, INT64_MAX, INT64_MAX, INT32_MAX, INT32_MIN},
        {INT32_MAX, 0, 0, INT32_MAX, INT64_MIN, INT64_MAX, INT32_MAX, INT32_MAX},
    };
    for (const MatrixRecord& record : records) {
        Install(record);
        for (const int32_t width : {0x10000, INT32_MIN, 1}) {
            Path extreme;
            extreme.moveTo(INT32_MIN, INT32_MIN).lineTo(INT32_MIN, INT32_MAX).lineTo(INT32_MAX, INT32_MAX);
            extreme.curveTo(INT32_MAX, 0, -1, 0, -1, INT32_MIN);
            EXPECT_EQ(SnapPathToPixels(context, extreme.points.data(), extreme.types.data(), extreme.count()), 0);
            EXPECT_EQ(SnapStrokePathToPixels(context, extreme.points.data(), extreme.types.data(), extreme.count(),
                                             1, width),
                      0);
        }
    }
}

}  // namespace
}  // namespace gravure
