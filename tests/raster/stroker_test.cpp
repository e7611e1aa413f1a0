#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "raster/stroker.h"
#include "support/test_support.h"
#include "tables/stroke_arc_table.h"

namespace gravure {
namespace {

using test::Path;
using test::TestContext;

struct Point {
    int32_t x, y;
    bool operator==(const Point&) const = default;
};

// One figure of an outline: its points and their types.
struct Figure {
    std::vector<Point> points;
    std::vector<uint8_t> types;
};

std::ostream& operator<<(std::ostream& out, const Point& p) { return out << "(" << p.x << ", " << p.y << ")"; }

struct Stroke {
    uint32_t cap = CapButt;
    uint32_t join = JoinMitre;
    int32_t width = 8;
    uint32_t closeFigures = 0;
};

// The outline split into figures; every figure must start with a move and end with the close flag (width 0:
// a move and a line, no close flag).
std::vector<Figure> Outline(Context* context, const Path& path, const Stroke& stroke) {
    std::vector<PathPoint> points(4096);
    std::vector<uint8_t> types(4096);
    const int32_t written =
        StrokePathToOutline(context, path.points.data(), path.types.data(), path.count(), points.data(), types.data(),
                            4096, stroke.closeFigures, stroke.width, stroke.cap, stroke.join, nullptr);
    EXPECT_GE(written, 0) << GetErrorText(context);
    std::vector<Figure> figures;
    for (int32_t i = 0; i < written; ++i) {
        if (types[i] == PT_MOVETO) figures.emplace_back();
        EXPECT_FALSE(figures.empty()) << "outline does not start with a move";
        if (figures.empty()) return figures;
        figures.back().points.push_back({points[i].x, points[i].y});
        figures.back().types.push_back(types[i]);
    }
    for (const Figure& figure : figures) {
        for (size_t i = 1; i + 1 < figure.types.size(); ++i) EXPECT_EQ(figure.types[i] & PT_CLOSEFIGURE, 0);
        if (stroke.width != 0) {
            EXPECT_NE(figure.types.back() & PT_CLOSEFIGURE, 0);
        }
    }
    EXPECT_EQ(GetStrokeOutlineSize(context, path.points.data(), path.types.data(), path.count(), stroke.closeFigures,
                                   stroke.width, stroke.cap, stroke.join, nullptr),
              written);
    return figures;
}

// The exported address, as a host holds it: a pointer to entry k = 0.
const int32_t* ExportedArcTable() {
    const int32_t* volatile table = StrokeArcTable;
    return table;
}

TEST(StrokeArcTable, ExportedEntriesAroundTheMiddle) {
    // Entry k = 0 of one array: both ends are read through it.
    const int32_t* table = ExportedArcTable();
    EXPECT_EQ(table[-256], 0x1516ea82);
    EXPECT_EQ(table[-128], 0x0c4b274e);
    EXPECT_EQ(table[0], 0x08d4ded4);
    EXPECT_EQ(table[128], 0x05b7333d);
    EXPECT_EQ(table[255], 0x0078bd11);
    EXPECT_EQ(table[256], 0);
    EXPECT_EQ(table, StrokeArcFactors);
}

TEST(StrokeArcTable, FallsBelowTheMidpointRule) {
    // Decreasing with the cosine, and between 98.8 % and 100 % of 4/3 tan(theta / 4), closest for small turns.
    const int32_t* table = ExportedArcTable();
    for (int k = -256; k < 256; ++k) {
        EXPECT_GT(table[k], table[k + 1]) << k;
        const double theta = std::acos(k / 256.0);
        const double midpoint = 4.0 / 3.0 * std::tan(theta / 4.0) * 268435456.0;
        EXPECT_LE(table[k], midpoint + 0.5) << k;
        EXPECT_GE(table[k], midpoint * 0.988) << k;
    }
}

TEST(Stroker, ButtLineIsOneFigureOfFourPoints) {
    TestContext context;
    const auto figures = Outline(context, Path().moveTo(0, 0).lineTo(100, 0), {});
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(figures[0].points, (std::vector<Point>{{0, -4}, {0, 4}, {100, 4}, {100, -4}}));
    EXPECT_EQ(figures[0].types, (std::vector<uint8_t>{PT_MOVETO, PT_LINETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE}));
}

TEST(Stroker, SquareCapsReachHalfTheWidthBeyondTheEnds) {
    TestContext context;
    const auto figures = Outline(context, Path().moveTo(0, 0).lineTo(100, 0), {.cap = CapSquare});
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(figures[0].points, (std::vector<Point>{{-4, -4}, {-4, 4}, {104, 4}, {104, -4}}));
}

TEST(Stroker, RoundCapsAreTwoQuarterArcsAtEachEnd) {
    TestContext context;
    const auto figures = Outline(context, Path().moveTo(0, 0).lineTo(100, 0), {.cap = CapRound});
    ASSERT_EQ(figures.size(), 1u);
    // 0.552 of the radius 4 rounds to 2.
    EXPECT_EQ(figures[0].points,
              (std::vector<Point>{{0, -4}, {-2, -4}, {-4, -2}, {-4, 0}, {-4, 2}, {-2, 4}, {0, 4},
                                  {100, 4}, {102, 4}, {104, 2}, {104, 0}, {104, -2}, {102, -4}, {100, -4}}));
    const uint8_t c = PT_BEZIERTO;
    EXPECT_EQ(figures[0].types,
              (std::vector<uint8_t>{PT_MOVETO, c, c, c, c, c, c, PT_LINETO, c, c, c, c, c, c | PT_CLOSEFIGURE}));
}

TEST(Stroker, LoneMoveIsACircleOnlyWithRoundCaps) {
    TestContext context;
    const Path dot = Path().moveTo(50, 50);
    const auto round = Outline(context, dot, {.cap = CapRound, .width = 10});
    ASSERT_EQ(round.size(), 1u);
    ASSERT_EQ(round[0].points.size(), 14u);
    EXPECT_EQ(round[0].points[0], (Point{50, 45}));
    EXPECT_EQ(round[0].points[3], (Point{45, 50}));
    EXPECT_EQ(round[0].points[6], (Point{50, 55}));
    EXPECT_EQ(round[0].points[10], (Point{55, 50}));
    EXPECT_TRUE(Outline(context, dot, {.cap = CapButt, .width = 10}).empty());
    EXPECT_TRUE(Outline(context, dot, {.cap = CapSquare, .width = 10}).empty());
    // Zero-length segments are no segments.
    EXPECT_EQ(Outline(context, Path().moveTo(50, 50).lineTo(50, 50), {.cap = CapRound, .width = 10}).size(), 1u);
}

TEST(Stroker, RightAngleMitreSharesTheMitreLine) {
    TestContext context;
    const auto figures = Outline(context, Path().moveTo(0, 0).lineTo(100, 0).lineTo(100, 100), {});
    ASSERT_EQ(figures.size(), 2u);
    // The second segment is emitted first, when the open end is reached.
    EXPECT_EQ(figures[1].points, (std::vector<Point>{{0, -4}, {0, 4}, {96, 4}, {104, -4}}));
    EXPECT_EQ(figures[0].points, (std::vector<Point>{{104, -4}, {96, 4}, {96, 100}, {104, 100}}));
}

TEST(Stroker, MitreBeyondTheLimitFallsBackToABevelThroughTheVertex) {
    TestContext context;
    ASSERT_EQ(SetMitreLimit(context, 0x10000), 0);
    const Path corner = Path().moveTo(0, 0).lineTo(100, 0).lineTo(100, 100);
    const auto figures = Outline(context, corner, {});
    ASSERT_EQ(figures.size(), 2u);
    EXPECT_EQ(figures[1].points, (std::vector<Point>{{0, -4}, {0, 4}, {100, 4}, {100, 0}, {104, 0}, {100, -4}}));
    EXPECT_EQ(figures[0].points, (std::vector<Point>{{104, 0}, {100, 0}, {96, 0}, {96, 100}, {104, 100}}));
    // An explicit bevel within the limit cuts the inner side at the offset lines' crossing instead.
    ASSERT_EQ(SetMitreLimit(context, 0xa0000), 0);
    const auto bevel = Outline(context, corner, {.join = JoinBevel});
    ASSERT_EQ(bevel.size(), 2u);
    EXPECT_EQ(bevel[1].points, (std::vector<Point>{{0, -4}, {0, 4}, {96, 4}, {104, 0}, {100, -4}}));
    EXPECT_EQ(bevel[0].points, (std::vector<Point>{{104, 0}, {96, 4}, {96, 100}, {104, 100}}));
}

TEST(Stroker, MitreLimitOfZeroBevelsEveryJoin) {
    TestContext context;
    const Path corner = Path().moveTo(0, 0).lineTo(100, 0).lineTo(100, 100);
    ASSERT_EQ(SetMitreLimit(context, 0x10000), 0);
    const auto one = Outline(context, corner, {});
    for (int32_t limit : {0, -0x10000}) {
        ASSERT_EQ(SetMitreLimit(context, limit), 0);
        const auto figures = Outline(context, corner, {});
        ASSERT_EQ(figures.size(), 2u) << limit;
        EXPECT_EQ(figures[0].points, one[0].points) << limit;
        EXPECT_EQ(figures[1].points, one[1].points) << limit;
    }
}

TEST(Stroker, RoundJoinArcsAroundTheOuterSide) {
    TestContext context;
    const auto figures = Outline(context, Path().moveTo(0, 0).lineTo(100, 0).lineTo(100, 100), {.join = JoinRound});
    ASSERT_EQ(figures.size(), 2u);
    // Turn < 0: inner crossing, the next segment's offset point, then the arc back to this one's.
    const Figure& first = figures[1];
    ASSERT_EQ(first.points.size(), 7u);
    EXPECT_EQ(first.points[2], (Point{96, 4}));
    EXPECT_EQ(first.points[3], (Point{104, 0}));
    EXPECT_EQ(first.points[6], (Point{100, -4}));
    EXPECT_EQ(first.types[4], PT_BEZIERTO);
    // The quarter turn's controls at 0.552 of the radius.
    EXPECT_EQ(first.points[4], (Point{104, -2}));
    EXPECT_EQ(first.points[5], (Point{102, -4}));
}

TEST(Stroker, ClosedSquareStrokesFourJoinedFigures) {
    TestContext context;
    const Path square = Path().moveTo(0, 0).lineTo(100, 0).lineTo(100, 100).lineTo(0, 100).close();
    const auto closed = Outline(context, square, {.cap = CapRound});
    ASSERT_EQ(closed.size(), 4u);
    // Mitred at every corner: no cap material, four points each, the tips on the outer corners.
    for (const Figure& figure : closed) EXPECT_EQ(figure.points.size(), 4u);
    std::vector<Point> tips;
    for (const Figure& figure : closed)
        for (const Point& p : figure.points)
            if (std::abs(p.x - 50) == 54 && std::abs(p.y - 50) == 54) tips.push_back(p);
    EXPECT_EQ(tips.size(), 8u);  // each tip shared by two figures

    // Open, the same points stroke three segments with round caps at the two free ends.
    Path open = Path().moveTo(0, 0).lineTo(100, 0).lineTo(100, 100).lineTo(0, 100);
    const auto figures = Outline(context, open, {.cap = CapRound});
    ASSERT_EQ(figures.size(), 3u);
    size_t capped = 0;
    for (const Figure& figure : figures) capped += figure.points.size() > 4 ? 1 : 0;
    EXPECT_EQ(capped, 2u);
    // closeFigures closes the open path the same way.
    EXPECT_EQ(Outline(context, open, {.cap = CapRound, .closeFigures = 1}).size(), 4u);
}

TEST(Stroker, ReversalHasNoMitre) {
    TestContext context;
    const auto figures = Outline(context, Path().moveTo(0, 0).lineTo(100, 0).lineTo(50, 0), {});
    ASSERT_EQ(figures.size(), 2u);
    // Both figures pass through the vertex on the overrun road.
    for (const Figure& figure : figures) {
        bool throughVertex = false;
        for (const Point& p : figure.points) throughVertex |= p == Point{100, 0};
        EXPECT_TRUE(throughVertex);
    }
}

TEST(Stroker, HairlineOutlineIsAMoveAndALinePerSegment) {
    TestContext context;
    const auto figures = Outline(context, Path().moveTo(0, 0).lineTo(100, 0).lineTo(100, 100).close(), {.width = 0});
    ASSERT_EQ(figures.size(), 3u);
    for (const Figure& figure : figures) EXPECT_EQ(figure.types, (std::vector<uint8_t>{PT_MOVETO, PT_LINETO}));
    EXPECT_EQ(figures[0].points, (std::vector<Point>{{100, 0}, {100, 100}}));
    EXPECT_EQ(figures[1].points, (std::vector<Point>{{100, 100}, {0, 0}}));
    EXPECT_EQ(figures[2].points, (std::vector<Point>{{0, 0}, {100, 0}}));
}

TEST(Stroker, CurvesAreStrokedAsJoinedPieces) {
    TestContext context;
    ASSERT_EQ(SetFlatness(context, 4), 0);
    const Path arc = Path().moveTo(0, 0).curveTo(0, 5523, 4477, 10000, 10000, 10000);
    const auto figures = Outline(context, arc, {.width = 400});
    ASSERT_GT(figures.size(), 4u);
    // Every outline point stays within the half width (plus a mitre's share) of the quarter circle.
    for (const Figure& figure : figures) {
        for (const Point& p : figure.points) {
            const double radius = std::hypot(p.x - 10000.0, p.y);
            EXPECT_NEAR(radius, 10000.0, 260.0) << p;
        }
    }
    // A curve whose four points coincide adds nothing.
    EXPECT_TRUE(Outline(context, Path().moveTo(5, 5).curveTo(5, 5, 5, 5, 5, 5).lineTo(5, 5), {}).empty());
}

TEST(Stroker, BadPaths) {
    TestContext context;
    PathPoint out[64];
    uint8_t outTypes[64];
    const auto stroke = [&](const Path& path) {
        return StrokePathToOutline(context, path.points.data(), path.types.data(), path.count(), out, outTypes, 64, 0, 8,
                                   CapButt, JoinMitre, nullptr);
    };
    // A close followed by a line, a first point that is no move, a curve short of its points.
    Path shortCurve = Path().moveTo(0, 0).lineTo(10, 0).curveTo(1, 1, 2, 2, 3, 3);
    shortCurve.points.pop_back();
    shortCurve.types.pop_back();
    for (const Path& path : {Path().moveTo(0, 0).lineTo(10, 0).close().lineTo(10, 10), Path().lineTo(0, 0).lineTo(10, 0),
                             shortCurve}) {
        EXPECT_EQ(stroke(path), -1);
        EXPECT_EQ(GetErrorCode(context), ErrorBadPath);
    }
    EXPECT_EQ(StrokePathToOutline(context, out, outTypes, 0, out, outTypes, 64, 0, 8, CapButt, JoinMitre, nullptr), -1);
    EXPECT_EQ(GetErrorCode(context), ErrorBadPath);
    // A close followed by a move is fine: the closed figure's two segments reverse at both ends (7 points
    // each), then the open line.
    EXPECT_EQ(stroke(Path().moveTo(0, 0).lineTo(10, 0).close().moveTo(20, 20).lineTo(30, 20)), 18);
}

TEST(Stroker, CurveSubdivisionHonoursTheStackGuard) {
    TestContext context;
    ASSERT_EQ(SetStackLimit(context, ~uint64_t{0} - 4096), 0);
    const Path arc = Path().moveTo(0, 0).curveTo(0, 50000, 50000, 100000, 100000, 100000);
    EXPECT_EQ(GetStrokeOutlineSize(context, arc.points.data(), arc.types.data(), arc.count(), 0, 100, CapButt, JoinRound,
                                   nullptr),
              -1);
    EXPECT_EQ(GetErrorCode(context), ErrorStackOverflow);
}

}  // namespace
}  // namespace gravure
