// The edge builder's road of prepared points (each point transformed and put on the row grid once, the edges
// added without AddEdge's choices per edge) against AddEdge: the same records in the same order, the same
// count and the same bounds, for random edges of every length and slope (level, vertical, far above the clip,
// at the ends of the i32 range), on every row grid, across host blocks; and through the stroker and the path
// walk, the same edge store as their plain roads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "context/export_frame.h"
#include "raster/curve_flattening.h"
#include "raster/edge_store.h"
#include "raster/stroker.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::Path;
using test::TestContext;

constexpr int32_t Row = 16384;

// What an edge store holds after a walk: its records in store order, the count and the bounds.
struct Store {
    std::vector<uint8_t> records;
    uint32_t count = 0;
    IntRect bounds{};
    int32_t result = 0, error = 0;  // the walk's result, and the error code when it failed
};

void ReadStore(Context& context, Store& store) {
    store.count = context.edgeCount;
    store.bounds = context.fillBounds;
    const int32_t count = BuildEdgePointerList(context);
    const size_t bytes = context.shortEdgeRecords != 0 ? sizeof(EdgeRecord) : sizeof(HairlineEdgeRecord);
    for (int32_t i = 1; i <= count; ++i) {
        const uint8_t* record = reinterpret_cast<const uint8_t*>(context.edgePointerList[i]);
        store.records.insert(store.records.end(), record, record + bytes);
    }
}

void ExpectSameStore(const Store& fast, const Store& plain, const std::string& what) {
    EXPECT_EQ(fast.result, plain.result) << what;
    EXPECT_EQ(fast.error, plain.error) << what;
    EXPECT_EQ(fast.count, plain.count) << what;
    EXPECT_EQ(fast.records, plain.records) << what << ": " << plain.count << " records";
    EXPECT_EQ(std::memcmp(&fast.bounds, &plain.bounds, sizeof(IntRect)), 0)
        << what << ": bounds " << fast.bounds.x0 << ' ' << fast.bounds.y0 << ' ' << fast.bounds.x1 << ' '
        << fast.bounds.y1 << " beside " << plain.bounds.x0 << ' ' << plain.bounds.y0 << ' ' << plain.bounds.x1 << ' '
        << plain.bounds.y1;
}

enum Grid { PixelRows, SubRows, FineSubRows };
constexpr const char* GridNames[] = {"pixel rows", "sub-rows", "fine sub-rows"};

void SetGrid(Context& context, Grid grid) {
    context.shortEdgeRecords = 0xff;
    context.antialiasActive = grid != PixelRows;
    context.fineAntialias = grid == FineSubRows;
}

int32_t RandomIn(std::mt19937& random, int64_t low, int64_t high) {
    return static_cast<int32_t>(low + static_cast<int64_t>(random() % static_cast<uint64_t>(high - low + 1)));
}

// A point near the previous one (short edges, level and vertical ones often), anywhere in a few rows, or
// anywhere in the i32 range.
PathPoint NextPoint(std::mt19937& random, PathPoint previous) {
    switch (random() % 8) {
    case 0: return {previous.x, RandomIn(random, int64_t{previous.y} - 3 * Row, int64_t{previous.y} + 3 * Row)};
    case 1: return {RandomIn(random, int64_t{previous.x} - 40 * Row, int64_t{previous.x} + 40 * Row), previous.y};
    case 2: return {RandomIn(random, INT32_MIN, INT32_MAX), RandomIn(random, INT32_MIN, INT32_MAX)};
    case 3: return previous;
    case 4:  // a step far wider than the rows it crosses
        return {RandomIn(random, INT32_MIN, INT32_MAX), RandomIn(random, -2 * Row, 2 * Row)};
    case 5:  // from far above the clip
        return {RandomIn(random, -Row, 40 * Row), RandomIn(random, INT32_MIN, -Row)};
    default: {
        const auto near = [&random](int32_t value) {
            return RandomIn(random, int64_t{value} - 2 * Row, int64_t{value} + 2 * Row);
        };
        const PathPoint next{near(previous.x), near(previous.y)};
        const int64_t x = next.x, y = next.y;
        return {x < INT32_MIN || x > INT32_MAX ? 0 : next.x, y < INT32_MIN || y > INT32_MAX ? 0 : next.y};
    }
    }
}

template <int shift>
void AddChainOnGrid(Context& context, const std::vector<PathPoint>& points) {
    GridPoint previous = PrepareGridPoint<shift>(points[0]);
    for (size_t i = 1; i < points.size(); ++i) {
        const GridPoint next = PrepareGridPoint<shift>(points[i]);
        AddGridEdge<shift>(context, next, previous);
        previous = next;
    }
}

// Builds edges in a fresh context, on the plain roads or not, and reads the store back.
struct Setting {
    Grid grid;
    const MatrixRecord* matrix;
    uint32_t stackSize;  // 0: the default guard
    bool plain;
};

template <class Build>
Store BuildStore(const Setting& setting, Build build) {
    TestContext context;
    if (setting.matrix != nullptr) SetMatrix(context, setting.matrix);
    if (setting.stackSize != 0) SetStackSize(context, setting.stackSize);
    Store store;
    store.result = RunExport(context.get(), [&](Context& c) {
        ResetEdgeStore(c);
        c.referenceRoads = setting.plain ? 1 : 0;
        SetGrid(c, setting.grid);
        build(c);
        ReadStore(c, store);
        return 0;
    });
    store.error = store.result == 0 ? 0 : context.error();
    return store;
}

// Each point joined to the one before, as the walks add them: on the prepared road, or through AddEdge.
Store AddChain(Grid grid, const IntRect& clip, const std::vector<PathPoint>& points, bool plain) {
    return BuildStore({grid, nullptr, 0, plain}, [&](Context& c) {
        c.clipRectFixed = clip;
        if (plain) {
            for (size_t i = 1; i < points.size(); ++i) AddEdge(c, points[i], points[i - 1]);
        } else if (ShortEdgeGridShift(c) == 14) {
            AddChainOnGrid<14>(c, points);
        } else if (ShortEdgeGridShift(c) == 12) {
            AddChainOnGrid<12>(c, points);
        } else {
            AddChainOnGrid<11>(c, points);
        }
    });
}

TEST(EdgeBuilding, PreparedPointsAddTheEdgesOfAddEdge) {
    const IntRect clips[] = {
        {0, 0, 40 * Row, 30 * Row},
        {-5 * Row, 7 * Row + 3, 12 * Row, 9 * Row - 5},
        {0, INT32_MIN, 16384 * Row, INT32_MAX},
    };
    std::mt19937 random(2104);
    for (const Grid grid : {PixelRows, SubRows, FineSubRows}) {
        for (const IntRect& clip : clips) {
            for (int chain = 0; chain < 40; ++chain) {
                // Some chains pass the 2048 records of the built-in block.
                const size_t length = chain % 8 == 0 ? 3000 : 2 + random() % 60;
                std::vector<PathPoint> points{{RandomIn(random, -Row, 40 * Row), RandomIn(random, -Row, 30 * Row)}};
                while (points.size() < length) points.push_back(NextPoint(random, points.back()));
                const std::string what = std::string(GridNames[grid]) + " clip " + std::to_string(clip.y0) + " chain " +
                                         std::to_string(chain);
                ExpectSameStore(AddChain(grid, clip, points, false), AddChain(grid, clip, points, true), what);
            }
        }
    }
}

// The stroke's edges in both contexts of a pair, one on the plain roads.
struct StrokeCase {
    int32_t width;
    uint32_t cap, join;
    uint32_t closeFigures;
};

Store StrokeEdges(const Path& path, const StrokeCase& stroke, const Setting& setting) {
    return BuildStore(setting, [&](Context& c) {
        c.closeFigures = stroke.closeFigures != 0 ? 0xff : 0;
        c.strokeWidth = stroke.width;
        c.strokeCap = stroke.cap;
        c.strokeJoin = stroke.join;
        c.strokeOutputBounds = nullptr;
        BuildStrokeOutline(c, path.points.data(), path.types.data(), path.count(), nullptr, nullptr, -1, nullptr);
    });
}

// A path of a few pixels or of many, some far outside the clip: lines, curves, pieces of no length, moves, and
// closes (a move after each, as strokes need).
Path RandomPath(std::mt19937& random) {
    const int32_t reach = random() % 4 == 0 ? 3000 * 65536 : random() % 2 == 0 ? 40 * 65536 : 10 * 65536;
    std::uniform_int_distribution<int32_t> coordinate(-reach / 4, reach);
    Path path;
    path.moveTo(coordinate(random), coordinate(random));
    const int segments = 1 + static_cast<int>(random() % 14);
    bool closed = false;
    for (int v = 0; v < segments; ++v) {
        const uint32_t kind = closed ? 2 : random() % 9;
        closed = false;
        switch (kind) {
        case 0:
        case 1:
        case 8:
            path.curveTo(coordinate(random), coordinate(random), coordinate(random), coordinate(random),
                         coordinate(random), coordinate(random));
            break;
        case 2:
            path.moveTo(coordinate(random), coordinate(random));
            break;
        case 3:
            path.lineTo(coordinate(random), coordinate(random)).close();
            closed = true;
            break;
        case 4:
            path.lineTo(path.points.back().x, path.points.back().y);
            break;
        default:
            path.lineTo(coordinate(random), coordinate(random));
            break;
        }
    }
    return path;
}

TEST(EdgeBuilding, StrokesAddTheEdgesOfThePlainRoad) {
    // A quarter of a pixel per 65536 units, turned and moved off the pixel grid.
    const MatrixRecord rotated{13107, 9830, -9830, 13107, int64_t{3} * Row * 65536 + 12345, int64_t{5} * Row * 65536, 0, 0};
    const MatrixRecord* matrices[] = {nullptr, &rotated};
    std::mt19937 random(2105);
    for (const Grid grid : {PixelRows, SubRows, FineSubRows}) {
        for (const MatrixRecord* matrix : matrices) {
            for (int shape = 0; shape < 150; ++shape) {
                const Path path = RandomPath(random);
                const StrokeCase stroke{static_cast<int32_t>(random() % (6 * 65536)) + 1,
                                        static_cast<uint32_t>(random() % 3), static_cast<uint32_t>(random() % 3),
                                        static_cast<uint32_t>(random() % 2)};
                const std::string what = std::string(GridNames[grid]) + (matrix != nullptr ? " rotated" : "") +
                                         " shape " + std::to_string(shape) + " width " + std::to_string(stroke.width) +
                                         " cap " + std::to_string(stroke.cap) + " join " + std::to_string(stroke.join);
                ExpectSameStore(StrokeEdges(path, stroke, {grid, matrix, 0, false}),
                                StrokeEdges(path, stroke, {grid, matrix, 0, true}), what);
            }
        }
    }
}


// The walk of curve pieces against the recursion: the same points in the same order, or no walk at all.
std::vector<PathPoint> recorded;
PathPoint RecordPoint(Context&, PathPoint point) {
    recorded.push_back(point);
    return point;
}

TEST(EdgeBuilding, CurveWalkEmitsThePointsOfTheHalving) {
    std::mt19937 random(2106);
    const int32_t flatnesses[] = {13, 14, 24, 25, 100, 0x2000, 0x20000, 0x200000};
    int walked = 0;
    for (int n = 0; n < 2400; ++n) {
        const int32_t reach = n % 4 == 0 ? INT32_MAX : n % 4 == 1 ? 1 << 24 : 1 << (4 + n % 16);
        CubicCurve curve;
        for (PathPoint& p : curve.points) p = {RandomIn(random, -int64_t{reach}, reach), RandomIn(random, -int64_t{reach}, reach)};
        if (n % 7 == 0) curve.points[1] = curve.points[0];
        const int32_t flatness = flatnesses[n % 8];
        TestContext context;
        std::vector<PathPoint> halved, walkedPoints;
        bool took = false;
        const int32_t result = RunExport(context.get(), [&](Context& c) {
            c.curveFlatness = flatness;
            c.curvePointRoutine = RecordPoint;
            recorded.clear();
            took = WalkCurvePieces(c, curve, [&walkedPoints](PathPoint point) { walkedPoints.push_back(point); });
            if (!took) {
                EXPECT_TRUE(walkedPoints.empty());
                return 0;
            }
            // The recursion over the same curve, which cannot meet the guard where the walk was taken.
            FlattenCurve(c, curve);
            halved = recorded;
            return 0;
        });
        ASSERT_EQ(result, 0) << GetErrorText(context.get());
        if (!took) continue;
        ++walked;
        ASSERT_EQ(walkedPoints.size(), halved.size()) << "curve " << n;
        for (size_t i = 0; i < halved.size(); ++i) {
            ASSERT_EQ(walkedPoints[i].x, halved[i].x) << "curve " << n << " point " << i;
            ASSERT_EQ(walkedPoints[i].y, halved[i].y) << "curve " << n << " point " << i;
        }
    }
    EXPECT_GT(walked, 1200);
}

Store PathEdges(const Path& path, int32_t flatness, const Setting& setting) {
    return BuildStore(setting, [&](Context& c) {
        c.closeFigures = 0xff;
        c.flatness = flatness;
        BuildEdgesFromPath(c, path.points.data(), path.types.data(), path.count());
    });
}

TEST(EdgeBuilding, PathWalksAddTheEdgesOfThePlainRoad) {
    const MatrixRecord rotated{13107, 9830, -9830, 13107, int64_t{3} * Row * 65536 + 12345, int64_t{5} * Row * 65536, 0, 0};
    const MatrixRecord* matrices[] = {nullptr, &rotated};
    const int32_t flatnesses[] = {0x20000, 0x800, 13, 40};
    // A guard a few levels deep stops some curves on both roads alike.
    const uint32_t stackSizes[] = {0, 1200};
    std::mt19937 random(2107);
    for (const Grid grid : {PixelRows, SubRows, FineSubRows}) {
        for (const MatrixRecord* matrix : matrices) {
            for (int shape = 0; shape < 120; ++shape) {
                const Path path = RandomPath(random);
                const int32_t flatness = flatnesses[shape % 4];
                const uint32_t stackSize = stackSizes[shape % 3 == 0 ? 1 : 0];
                const std::string what = std::string(GridNames[grid]) + (matrix != nullptr ? " rotated" : "") +
                                         " shape " + std::to_string(shape) + " flatness " + std::to_string(flatness);
                ExpectSameStore(PathEdges(path, flatness, {grid, matrix, stackSize, false}),
                                PathEdges(path, flatness, {grid, matrix, stackSize, true}), what);
            }
        }
    }
}

// The depth bound by its definition: the least k with 4^k >= 3 m, m the largest second difference, less one,
// two more below a tolerance of 25, none below 13.
TEST(EdgeBuilding, SplitLevelsByTheirDefinition) {
    std::mt19937 random(2108);
    for (int n = 0; n < 20000; ++n) {
        const int64_t d = n < 3000 ? n : static_cast<int64_t>(random() % (uint64_t{1} << (1 + n % 34)));
        // Second differences d and 0 on x, and a random smaller one on y.
        const int32_t y = static_cast<int32_t>(d == 0 ? 0 : random() % static_cast<uint64_t>(d));
        const CubicCurve curve{{{0, 0}, {0, 0}, {static_cast<int32_t>(d / 2), y}, {static_cast<int32_t>(d), y}}};
        int64_t m = 0;
        for (int axis = 0; axis < 2; ++axis) {
            const auto at = [&](int i) -> int64_t { return axis == 0 ? curve.points[i].x : curve.points[i].y; };
            for (const int64_t second : {at(0) - 2 * at(1) + at(2), at(1) - 2 * at(2) + at(3)}) {
                m = std::max(m, second < 0 ? -second : second);
            }
        }
        for (const uint32_t flatness : {12u, 13u, 24u, 25u, 0x20000u}) {
            int32_t levels = flatness < 25 ? 2 : 0;
            for (int64_t power = 1; power < 3 * m; power *= 4) ++levels;
            EXPECT_EQ(CurveSplitLevelsBelow(curve, flatness), flatness < 13 ? -1 : levels - 1) << "m " << m;
        }
    }
}

// The walk stands for the recursion only where the recursion's levels fit the stack it grants each: here the
// recursion's own frames are measured, from the stack position of its point routine at pieces of known depth.
std::vector<uint64_t> framePositions;
[[gnu::noinline]] PathPoint RecordFrame(Context&, PathPoint point) {
    framePositions.push_back(CurrentStackPosition());
    return point;
}

// The depth of each piece the halving emits, in order.
void PieceDepths(const CubicCurve& curve, int32_t flatness, int32_t depth, std::vector<int32_t>& depths) {
    if (!CurveNeedsSplit(curve, flatness)) {
        depths.push_back(depth);
        return;
    }
    CubicCurve left, right;
    SplitCurve(curve, left, right);
    PieceDepths(left, flatness, depth + 1, depths);
    PieceDepths(right, flatness, depth + 1, depths);
}

TEST(EdgeBuilding, RecursionLevelsFitTheWalksMargin) {
    // A curve that doubles back: its pieces lie at depths 7 to 11.
    const CubicCurve curve{{{0, 0}, {1 << 22, 0}, {0, 0}, {1, 0}}};
    const int32_t flatness = 64;
    std::vector<int32_t> depths;
    PieceDepths(curve, flatness, 0, depths);
    TestContext context;
    framePositions.clear();
    ASSERT_EQ(RunExport(context.get(), [&](Context& c) {
                  c.curveFlatness = flatness;
                  c.curvePointRoutine = RecordFrame;
                  FlattenCurve(c, curve);
                  return 0;
              }),
              0);
    ASSERT_EQ(framePositions.size(), depths.size());
    size_t shallowest = 0, deepest = 0;
    for (size_t i = 0; i < depths.size(); ++i) {
        if (depths[i] < depths[shallowest]) shallowest = i;
        if (depths[i] > depths[deepest]) deepest = i;
    }
    ASSERT_GE(depths[deepest], depths[shallowest] + 3);
    const uint64_t spacing = (framePositions[shallowest] - framePositions[deepest]) /
                             static_cast<uint64_t>(depths[deepest] - depths[shallowest]);
    EXPECT_GT(spacing, 0u);
    EXPECT_LT(spacing, CurveWalkFrameBytes / 2) << "a level of the recursion takes " << spacing << " bytes";
}

}  // namespace
}  // namespace gravure
