// Curve pieces whose edges the edge builder would drop whole (above the clip's top or at or below its
// bottom) stand as their end point alone on the edge road. Against the plain road: the same edges, bounds,
// current point and errors for random curves crossing, touching and outside the rows that are sampled,
// under odd matrices and a near stack guard; and through the exports the same pixels, changed box, regions
// and hit-test answers, with far fewer points flattened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "context/export_frame.h"
#include "raster/curve_flattening.h"
#include "raster/edge_store.h"
#include "raster/matrix.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::Path;
using test::TestBitmap;
using test::TestContext;

constexpr int32_t Row = 16384;

uint64_t pointsSeen = 0;

// The edge builder's own point routine, counted.
PathPoint CountedEdgePoint(Context& context, PathPoint point) {
    ++pointsSeen;
    return CurveEdgePoint(context, point);
}

// What the flattening of one curve leaves behind.
struct Outcome {
    int32_t result = 0;
    int32_t error = 0;
    uint64_t points = 0;
    std::vector<uint8_t> records;
    IntRect bounds{};
    int32_t previous[2] = {};
};

enum RecordKind { Pixels, SubRows, FineSubRows, Hairlines };
constexpr const char* RecordKindNames[] = {"pixel rows", "sub-rows", "fine sub-rows", "hairlines"};

struct Setting {
    DoubleMatrix matrix;
    IntRect clip;  // device units
    int32_t flatness;
    RecordKind kind;
    uint32_t stackSize;  // 0: the default guard
};

Outcome FlattenOnRoad(const Setting& setting, const CubicCurve& curve, PathPoint start, CurveRoad road) {
    TestContext context;
    Context& c = *context.get();
    c.matrix = setting.matrix;
    c.clipRectFixed = setting.clip;
    c.shortEdgeRecords = setting.kind != Hairlines;
    c.antialiasActive = setting.kind == SubRows || setting.kind == FineSubRows;
    c.fineAntialias = setting.kind == FineSubRows;
    if (setting.stackSize != 0) SetStackSize(context, setting.stackSize);
    Outcome outcome;
    pointsSeen = 0;
    outcome.result = RunExport(context.get(), [&](Context& inner) {
        ResetEdgeStore(inner);
        inner.curveFlatness = setting.flatness;
        inner.curvePointRoutine = CountedEdgePoint;
        inner.curvePreviousPoint[0] = start.x;
        inner.curvePreviousPoint[1] = start.y;
        FlattenCurve(inner, curve, road);
        outcome.bounds = inner.fillBounds;
        outcome.previous[0] = inner.curvePreviousPoint[0];
        outcome.previous[1] = inner.curvePreviousPoint[1];
        const int32_t count = BuildEdgePointerList(inner);
        const size_t bytes = inner.shortEdgeRecords != 0 ? sizeof(EdgeRecord) : sizeof(HairlineEdgeRecord);
        for (int32_t i = 1; i <= count; ++i) {
            const uint8_t* record = reinterpret_cast<const uint8_t*>(inner.edgePointerList[i]);
            outcome.records.insert(outcome.records.end(), record, record + bytes);
            // A hairline record's right end is first written when the edge joins the scan.
            if (inner.shortEdgeRecords == 0) {
                std::memset(&outcome.records[outcome.records.size() - bytes + offsetof(HairlineEdgeRecord, right)], 0,
                            sizeof(int32_t));
            }
        }
        return 0;
    });
    outcome.error = outcome.result == 0 ? 0 : context.error();
    outcome.points = pointsSeen;
    return outcome;
}

// Runs both roads; the edge road must leave everything as the plain one and flatten no more points.
Outcome ExpectSameEdges(const Setting& setting, const CubicCurve& curve, PathPoint start, const std::string& what) {
    const Outcome plain = FlattenOnRoad(setting, curve, start, CurveRoadPlain);
    const Outcome edges = FlattenOnRoad(setting, curve, start, CurveRoadEdges);
    EXPECT_EQ(edges.result, plain.result) << what;
    EXPECT_EQ(edges.error, plain.error) << what;
    EXPECT_EQ(edges.records, plain.records) << what << ": " << plain.records.size() / 16 << " record words";
    EXPECT_EQ(std::memcmp(&edges.bounds, &plain.bounds, sizeof(IntRect)), 0) << what;
    EXPECT_EQ(edges.previous[0], plain.previous[0]) << what;
    EXPECT_EQ(edges.previous[1], plain.previous[1]) << what;
    EXPECT_LE(edges.points, plain.points) << what;
    return edges;
}

DoubleMatrix Matrix(double a, double b, double c, double d, double e, double f, double preX = 0, double preY = 0) {
    return DoubleMatrix{{a, c}, {b, d}, {e, f}, {preX, preY}};
}

int32_t RandomIn(std::mt19937& random, int64_t low, int64_t high) {
    return static_cast<int32_t>(low + static_cast<int64_t>(random() % static_cast<uint64_t>(high - low + 1)));
}

enum Placement { Above, Below, Crossing, TouchingTop, TouchingBottom, Anywhere };
constexpr const char* PlacementNames[] = {"above", "below", "crossing", "touching the top", "touching the bottom",
                                          "anywhere"};

// Control points in device units for the identity-like matrices, placed against the clip rows [top, bottom).
CubicCurve RandomCurve(std::mt19937& random, Placement placement, int64_t top, int64_t bottom, int64_t reach) {
    CubicCurve curve;
    const int64_t far = reach;
    for (int i = 0; i < 4; ++i) {
        PathPoint& p = curve.points[i];
        p.x = RandomIn(random, -far, far);
        switch (placement) {
        case Above: p.y = RandomIn(random, top - far, top - 1); break;
        case Below: p.y = RandomIn(random, bottom, bottom + far); break;
        case Crossing: p.y = RandomIn(random, top - far, bottom + far); break;
        case TouchingTop: p.y = RandomIn(random, top - far, top - 1); break;
        case TouchingBottom: p.y = RandomIn(random, bottom, bottom + far); break;
        case Anywhere: p.y = RandomIn(random, INT32_MIN, INT32_MAX); p.x = RandomIn(random, INT32_MIN, INT32_MAX); break;
        }
    }
    // One point on the last row of device units outside, or on the first inside.
    PathPoint& touching = curve.points[random() % 4];
    if (placement == TouchingTop) touching.y = static_cast<int32_t>(top - static_cast<int64_t>(random() % 2));
    if (placement == TouchingBottom) touching.y = static_cast<int32_t>(bottom - static_cast<int64_t>(random() % 2));
    return curve;
}

TEST(CurveCull, EdgesAsThePlainRoad) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct MatrixCase {
        const char* name;
        DoubleMatrix matrix;
    };
    const MatrixCase matrices[] = {
        {"identity", Matrix(1, 0, 0, 1, 0, 0)},
        {"flipped with offsets", Matrix(0.25, 0, 0, -0.25, 1000.5, 40 * Row, 3, -7)},
        {"rotated and sheared", Matrix(0.6, -0.8, 0.8, 0.6, -123.25, 777.75)},
        {"x into y", Matrix(0, 1, 1, 0, 0, 0)},
        {"huge", Matrix(2147483647.0 / 65536, 0, 0, 2147483647.0 / 65536, 0, 0)},
        {"NaN", Matrix(1, nan, 0, 1, 0, 0)},
        {"infinite", Matrix(1, 0, 0, inf, 0, 0)},
        {"infinite x", Matrix(inf, 0, 0, 1, 0, 0)},
    };
    const IntRect clips[] = {{0, 0, 40 * Row, 30 * Row}, {-5 * Row, 7 * Row + 3, 12 * Row, 9 * Row - 5}};
    const int32_t flatnesses[] = {25, 32, 200, 0x20000, 24, 16, 13, 12};
    std::mt19937 random(2203);
    int skipped = 0;
    for (const MatrixCase& matrix : matrices) {
        for (const IntRect& clip : clips) {
            for (const int32_t flatness : flatnesses) {
                for (int kind = Pixels; kind <= Hairlines; ++kind) {
                    const Setting setting{matrix.matrix, clip, flatness, static_cast<RecordKind>(kind), 0};
                    for (int placement = Above; placement <= Anywhere; ++placement) {
                        // Curves anywhere in the i32 plane take millions of points at the finest tolerances.
                        if (placement == Anywhere && flatness < 200) continue;
                        for (int n = 0; n < 3; ++n) {
                            const int64_t reach = n == 0 ? 64 * Row : n == 1 ? 4 * Row : 1 << 28;
                            const CubicCurve curve =
                                RandomCurve(random, static_cast<Placement>(placement), clip.y0, clip.y1, reach);
                            // The first edge starts at the curve's start, or at a figure's start elsewhere.
                            const PathPoint start =
                                random() % 3 == 0 ? PathPoint{RandomIn(random, -Row, Row), RandomIn(random, clip.y0 - Row, clip.y1)}
                                                  : ConvertPairToPoint(ApplyMatrix(matrix.matrix, LoadPointPair(curve.points[0])));
                            const std::string what = std::string(matrix.name) + ", flatness " +
                                                     std::to_string(flatness) + ", " + RecordKindNames[kind] + ", " +
                                                     PlacementNames[placement] + " " + std::to_string(n);
                            const Outcome edges = ExpectSameEdges(setting, curve, start, what);
                            // Wholly outside and started outside: split once, then each half at once.
                            if (matrix.name == matrices[0].name && flatness >= 13 && start.y < clip.y0 &&
                                placement == Above) {
                                EXPECT_LE(edges.points, 2u) << what;
                                ++skipped;
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(skipped, 20);
}

// A curve far above the clip rows, 2^30 units across, at the tolerances that bound the halving: the plain
// road flattens it into many thousands of points, the edge road into a handful, with the same (no) edges.
// Below the bound nothing is skipped.
TEST(CurveCull, AHugeCurveOutsideFlattensIntoFewPoints) {
    const CubicCurve curve = {{{-(1 << 29), -(1 << 28)}, {-(1 << 29), -(1 << 30)}, {1 << 29, -(1 << 30)}, {1 << 29, -(1 << 28)}}};
    const Setting setting{Matrix(1, 0, 0, 1, 0, 0), {0, 0, 40 * Row, 30 * Row}, 25, Pixels, 0};
    const Outcome plain = FlattenOnRoad(setting, curve, curve.points[0], CurveRoadPlain);
    const Outcome edges = ExpectSameEdges(setting, curve, curve.points[0], "huge above");
    EXPECT_GT(plain.points, 10000u);
    EXPECT_LE(edges.points, 4u);  // split once, then each half at once
    EXPECT_TRUE(edges.records.empty());

    Setting fine = setting;
    for (const int32_t flatness : {24, 16, 13}) {
        fine.flatness = flatness;
        EXPECT_LE(ExpectSameEdges(fine, curve, curve.points[0], "fine").points, 4u) << flatness;
    }
    fine.flatness = 12;
    const Outcome unbounded = ExpectSameEdges(fine, curve, curve.points[0], "below the bound");
    EXPECT_EQ(unbounded.points, FlattenOnRoad(fine, curve, curve.points[0], CurveRoadPlain).points);

    // The same curve crossing into the clip keeps its inside pieces point for point.
    const CubicCurve crossing = {{{-(1 << 22), -(1 << 22)}, {0, 1 << 23}, {20 * Row, 1 << 23}, {1 << 22, -(1 << 22)}}};
    const Outcome crossed = ExpectSameEdges(setting, crossing, crossing.points[0], "crossing");
    EXPECT_FALSE(crossed.records.empty());
    EXPECT_LT(crossed.points, FlattenOnRoad(setting, crossing, crossing.points[0], CurveRoadPlain).points);
}

// The depth bound the skipping rests on, against the halving itself: for random curves, small ones where
// the rounding rules and large ones, no split lies deeper below a curve than the levels at which its second
// differences m reach 2 (4^levels >= 3 m), plus two at tolerances from 13 to 24.
int32_t DeepestSplit(const CubicCurve& curve, int32_t flatness, int32_t depth) {
    if (!CurveNeedsSplit(curve, flatness)) return -1;
    if (depth > 80) return depth;  // unbounded: fails the expectation below
    CubicCurve left, right;
    SplitCurve(curve, left, right);
    return std::max({depth, DeepestSplit(left, flatness, depth + 1), DeepestSplit(right, flatness, depth + 1)});
}

TEST(CurveCull, TheHalvingDepthStaysWithinItsBound) {
    std::mt19937 random(77);
    int deepest = 0;
    for (const int64_t reach : {int64_t{2}, int64_t{5}, int64_t{40}, int64_t{3000}, int64_t{1} << 20, int64_t{1} << 30}) {
        for (const int32_t flatness : {13, 14, 16, 20, 24, 25, 26, 40, 1000}) {
            for (int n = 0; n < (reach < 100 ? 4000 : 300); ++n) {
                CubicCurve curve;
                for (PathPoint& p : curve.points) p = {RandomIn(random, -reach, reach), RandomIn(random, -reach, reach)};
                int64_t m = 0;
                for (int axis = 0; axis < 2; ++axis) {
                    const auto at = [&](int i) -> int64_t { return axis == 0 ? curve.points[i].x : curve.points[i].y; };
                    const int64_t first = at(0) - 2 * at(1) + at(2), second = at(1) - 2 * at(2) + at(3);
                    m = std::max({m, first < 0 ? -first : first, second < 0 ? -second : second});
                }
                int32_t levels = flatness < 25 ? 2 : 0;
                for (int64_t power = 1; power < 3 * m; power *= 4) ++levels;
                const int32_t split = DeepestSplit(curve, flatness, 0);
                ASSERT_LT(split, levels) << "reach " << reach << " flatness " << flatness << " m " << m;
                deepest = std::max(deepest, split);
            }
        }
    }
    EXPECT_GT(deepest, 10);
}

// A guard so near that the plain halving of some curves meets it deep down: the edge road fails exactly
// where the plain one does, and skips only where no split below could have met it.
TEST(CurveCull, TheStackGuardFailsAlike) {
    const CubicCurve curves[] = {
        {{{-(1 << 29), -(1 << 28)}, {-(1 << 29), -(1 << 30)}, {1 << 29, -(1 << 30)}, {1 << 29, -(1 << 28)}}},
        {{{0, 31 * Row}, {1 << 24, 1 << 26}, {-(1 << 24), 1 << 27}, {5, 40 * Row}}},
        {{{-(1 << 22), -(1 << 22)}, {0, 1 << 23}, {20 * Row, 1 << 23}, {1 << 22, -(1 << 22)}}},
    };
    int failed = 0, passed = 0;
    for (const CubicCurve& curve : curves) {
        for (uint32_t size = 128; size <= 12288; size += 96) {
            for (const int32_t flatness : {13, 16, 25, 400}) {
                const Setting setting{Matrix(1, 0, 0, 1, 0, 0), {0, 0, 40 * Row, 30 * Row}, flatness, Pixels, size};
                const Outcome outcome = ExpectSameEdges(setting, curve, curve.points[0],
                                                        "stack " + std::to_string(size) + " flatness " +
                                                            std::to_string(flatness));
                (outcome.error == ErrorStackOverflow ? failed : passed) += 1;
            }
        }
    }
    EXPECT_GT(failed, 10);
    EXPECT_GT(passed, 10);
}

// --- Through the exports: a context on the reference roads beside one on the fast ones ---

constexpr int32_t Width = 37, Height = 29;

struct Pair {
    Pair() : bitmaps{TestBitmap(Width, Height, 32), TestBitmap(Width, Height, 32)} {
        contexts[1].get()->referenceRoads = 1;
        for (int i = 0; i < 2; ++i) bitmaps[i].attach(contexts[i]);
    }
    template <class Call>
    void both(Call call) {
        for (int i = 0; i < 2; ++i) call(contexts[i].get(), i);
    }
    TestContext contexts[2];
    TestBitmap bitmaps[2];
};

// A user coordinate (65536 per pixel) around the bitmap, often far beyond it, now and then near the i32 ends.
int32_t Coordinate(std::mt19937& random, int32_t pixels) {
    switch (random() % 6) {
    case 0: return RandomIn(random, INT32_MIN, INT32_MAX);
    case 1: return RandomIn(random, -(1 << 28), 1 << 28);
    case 2: return RandomIn(random, -(1 << 25), 1 << 25);
    default: return RandomIn(random, -4 * 65536, (pixels + 4) * 65536);
    }
}

// One or two figures of lines and curves, some curves wholly above or below the bitmap, some crossing it.
Path RandomCurvedPath(std::mt19937& random) {
    Path path;
    const int figures = 1 + static_cast<int>(random() % 2);
    for (int f = 0; f < figures; ++f) {
        path.moveTo(Coordinate(random, Width), Coordinate(random, Height));
        const int segments = 1 + static_cast<int>(random() % 5);
        for (int s = 0; s < segments; ++s) {
            if (random() % 4 == 0) {
                path.lineTo(Coordinate(random, Width), Coordinate(random, Height));
                continue;
            }
            // Above (small y: the default matrix turns y downwards), below, or anywhere.
            const int side = static_cast<int>(random() % 3);
            const auto y = [&] {
                if (side == 0) return RandomIn(random, -(1 << 30), -65536);
                if (side == 1) return RandomIn(random, (Height + 1) * 65536, 1 << 30);
                return Coordinate(random, Height);
            };
            const int32_t x1 = Coordinate(random, Width), y1 = y(), x2 = Coordinate(random, Width), y2 = y();
            path.curveTo(x1, y1, x2, y2, Coordinate(random, Width), y());
        }
        if (random() % 2 == 0) path.close();
    }
    return path;
}

TEST(CurveCull, PaintsRecordsAndHitsAsThePlainRoad) {
    std::mt19937 random(4517);
    const int32_t flatnesses[] = {2, 4, 40, 2048};  // in path units; the library keeps 8 times them
    int painted = 0, recorded = 0, hit = 0;
    for (int mode = 0; mode < 3; ++mode) {  // aliased, anti-aliased, fine
        for (const int32_t flatness : flatnesses) {
            for (uint32_t rule = 0; rule < 4; ++rule) {
                for (int round = 0; round < 8; ++round) {
                    Pair pair;
                    std::vector<uint8_t> clipRegions[2];
                    const bool withRegion = round % 4 == 3;
                    const IntRect clip = {RandomIn(random, -2, 10), RandomIn(random, -2, 10), RandomIn(random, 20, 40),
                                          RandomIn(random, 15, 32)};
                    const Path clipShape = test::PixelBox(2.5, 3.25, 30.75, 20.5);
                    const Path path = RandomCurvedPath(random);
                    const std::string what = "mode " + std::to_string(mode) + " flatness " + std::to_string(flatness) +
                                             " rule " + std::to_string(rule) + " round " + std::to_string(round);
                    int32_t results[2][4];
                    std::vector<uint8_t> regions[2][2];
                    IntRect changed[2];
                    pair.both([&](Context* context, int i) {
                        SetAntialiasing(context, mode != 0);
                        SetFineAntialiasing(context, mode == 2);
                        SetFlatness(context, flatness);
                        SetColour(context, 0x00c08040);
                        if (withRegion) {
                            clipRegions[i].assign(1 << 16, 0);
                            test::SetDeviceMatrix(context);
                            const int32_t made = MakeRegionFromPath(
                                context, clipShape.points.data(), clipShape.types.data(), clipShape.count(), 0,
                                reinterpret_cast<RegionRecord*>(clipRegions[i].data()), 1 << 16);
                            pair.bitmaps[i].attach(context);
                            if (made > 0) SetClipRegion(context, reinterpret_cast<RegionRecord*>(clipRegions[i].data()));
                        }
                        if (round % 3 == 2) {
                            const MatrixRecord turned = {0x3000, 0x2000, -0x2000, -0x3000, int64_t{6} << 30,
                                                         int64_t{Height} << 30, 5, -9};
                            SetMatrix(context, &turned);
                        }
                        SetClipRectangle(context, &clip);
                        ResetChangedBox(context);
                        const bool quiet = test::RunWithExceptionsUnmasked([&] {
                            results[i][0] = FillPath(context, path.points.data(), path.types.data(), path.count(), rule);
                            results[i][1] = HitTestPath(context, path.points.data(), path.types.data(), path.count(), rule);
                            for (int unclipped = 0; unclipped < 2; ++unclipped) {
                                regions[i][unclipped].assign(1 << 16, 0);
                                RegionRecord* record = reinterpret_cast<RegionRecord*>(regions[i][unclipped].data());
                                results[i][2 + unclipped] =
                                    unclipped != 0
                                        ? MakeUnclippedRegionFromPath(context, path.points.data(), path.types.data(),
                                                                      path.count(), rule, record, 1 << 16)
                                        : MakeRegionFromPath(context, path.points.data(), path.types.data(),
                                                             path.count(), rule, record, 1 << 16);
                            }
                        });
                        EXPECT_TRUE(quiet) << what;
                        GetChangedBox(context, &changed[i]);
                    });
                    for (int k = 0; k < 4; ++k) ASSERT_EQ(results[0][k], results[1][k]) << what << " request " << k;
                    ASSERT_EQ(pair.bitmaps[0].bits, pair.bitmaps[1].bits) << what;
                    ASSERT_EQ(std::memcmp(&changed[0], &changed[1], sizeof(IntRect)), 0) << what;
                    for (int unclipped = 0; unclipped < 2; ++unclipped) {
                        ASSERT_EQ(regions[0][unclipped], regions[1][unclipped]) << what << " unclipped " << unclipped;
                    }
                    painted += results[0][0] == 0;
                    hit += results[0][1] == 1;
                    recorded += results[0][2] > 0;
                }
            }
        }
    }
    EXPECT_GT(painted, 200);
    EXPECT_GT(hit, 20);
    EXPECT_GT(recorded, 20);
}

}  // namespace
}  // namespace gravure
