#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "context/context.h"
#include "raster/dash_patterns.h"
#include "raster/stroker.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::Path;
using test::TestContext;

DashPattern Pattern(std::vector<uint32_t> lengths, int32_t offset = 0) {
    DashPattern pattern{};
    pattern.count = static_cast<uint32_t>(lengths.size());
    pattern.offset = offset;
    std::copy(lengths.begin(), lengths.end(), pattern.lengths);
    return pattern;
}

struct Outline {
    int32_t result;
    std::vector<PathPoint> points;
    std::vector<uint8_t> types;
};

Outline StrokeOutline(Context* context, const Path& path, const DashPattern* dash, uint32_t cap = CapButt,
                      int32_t width = 2, uint32_t join = JoinMitre) {
    Outline outline{0, std::vector<PathPoint>(8192), std::vector<uint8_t>(8192)};
    outline.result = StrokePathToOutline(context, path.points.data(), path.types.data(), path.count(),
                                         outline.points.data(), outline.types.data(), 8192, 0, width, cap, join, dash);
    outline.points.resize(std::max(outline.result, 0));
    outline.types.resize(std::max(outline.result, 0));
    return outline;
}

// The x extent of each figure, in outline order: for a stroked horizontal line, the dashes.
std::vector<std::pair<int32_t, int32_t>> Dashes(const Outline& outline) {
    std::vector<std::pair<int32_t, int32_t>> dashes;
    for (size_t i = 0; i < outline.points.size(); ++i) {
        const int32_t x = outline.points[i].x;
        if (outline.types[i] == PT_MOVETO) {
            dashes.push_back({x, x});
        } else {
            dashes.back().first = std::min(dashes.back().first, x);
            dashes.back().second = std::max(dashes.back().second, x);
        }
    }
    std::sort(dashes.begin(), dashes.end());
    return dashes;
}

using Extents = std::vector<std::pair<int32_t, int32_t>>;

const Path Line30 = Path().moveTo(0, 0).lineTo(30, 0);

TEST(DashPatterns, DashesAndGapsAlongALine) {
    TestContext context;
    const DashPattern plain = Pattern({10, 5});
    EXPECT_EQ(Dashes(StrokeOutline(context, Line30, &plain)), (Extents{{0, 10}, {15, 25}}));
    // Offset 12: the line starts in the gap with 3 units left.
    const DashPattern offset = Pattern({10, 5}, 12);
    EXPECT_EQ(Dashes(StrokeOutline(context, Line30, &offset)), (Extents{{3, 13}, {18, 28}}));
    // An odd count swaps dashes and gaps on the second pass: period 20.
    const DashPattern single = Pattern({10});
    EXPECT_EQ(Dashes(StrokeOutline(context, Line30, &single)), (Extents{{0, 10}, {20, 30}}));
    // A negative offset lengthens the first dash.
    const DashPattern early = Pattern({10, 5}, -4);
    EXPECT_EQ(Dashes(StrokeOutline(context, Line30, &early)), (Extents{{0, 14}, {19, 29}}));
    // A count of 0 or no pattern at all: one solid figure.
    const DashPattern none = Pattern({});
    EXPECT_EQ(Dashes(StrokeOutline(context, Line30, &none)), (Extents{{0, 30}}));
    EXPECT_EQ(Dashes(StrokeOutline(context, Line30, nullptr)), (Extents{{0, 30}}));
}

TEST(DashPatterns, EveryDashIsCappedAtBothEnds) {
    TestContext context;
    const DashPattern plain = Pattern({10, 5});
    // Round caps: two dashes of 7 + 7 points.
    const Outline outline = StrokeOutline(context, Line30, &plain, CapRound);
    EXPECT_EQ(outline.result, 28);
    EXPECT_EQ(Dashes(outline), (Extents{{-1, 11}, {14, 26}}));
}

TEST(DashPatterns, PatternRunsOnAcrossSegmentsAndRestartsPerFigure) {
    TestContext context;
    const DashPattern plain = Pattern({10, 5});
    // 20 + 10 along two collinear segments: the second dash spans the vertex, joined there.
    const Path two = Path().moveTo(0, 0).lineTo(20, 0).lineTo(30, 0);
    EXPECT_EQ(Dashes(StrokeOutline(context, two, &plain)), (Extents{{0, 10}, {15, 20}, {20, 25}}));
    // A second figure starts the pattern again.
    const Path figures = Path().moveTo(0, 0).lineTo(12, 0).moveTo(100, 0).lineTo(112, 0);
    EXPECT_EQ(Dashes(StrokeOutline(context, figures, &plain)), (Extents{{0, 10}, {100, 110}}));
}

TEST(DashPatterns, FittingStretchesAWholeNumberOfPeriods) {
    TestContext context;
    ASSERT_EQ(SetDashFitting(context, 1), 0);
    const DashPattern pattern = Pattern({10, 10});
    // 50 units take round(50 / 20) = 3 periods: dashes of 8.33 at 0, 16.67 and 33.33. The fitted lengths are
    // truncated, so the last boundary falls just short of the end and leaves a sliver of a fourth dash.
    const Extents fitted = Dashes(StrokeOutline(context, Path().moveTo(0, 0).lineTo(50, 0), &pattern));
    ASSERT_EQ(fitted.size(), 4u);
    EXPECT_EQ(fitted[0], (std::pair<int32_t, int32_t>{0, 8}));
    EXPECT_EQ(fitted[1], (std::pair<int32_t, int32_t>{17, 25}));
    EXPECT_EQ(fitted[2], (std::pair<int32_t, int32_t>{33, 42}));
    EXPECT_EQ(fitted[3], (std::pair<int32_t, int32_t>{50, 50}));
    // 9 units make no period: the line is not split and is drawn in the start state.
    EXPECT_EQ(Dashes(StrokeOutline(context, Path().moveTo(0, 0).lineTo(9, 0), &pattern)), (Extents{{0, 9}}));
    const DashPattern gapFirst = Pattern({10, 10}, 10);
    EXPECT_TRUE(Dashes(StrokeOutline(context, Path().moveTo(0, 0).lineTo(9, 0), &gapFirst)).empty());
}

TEST(DashPatterns, FittingACurveRunsThePatternAlongItsWholeLength) {
    TestContext context;
    ASSERT_EQ(SetDashFitting(context, 1), 0);
    ASSERT_EQ(SetFlatness(context, 1), 0);
    // A quarter circle of radius 1000 (length 1571): about 79 periods of 20 fit.
    const Path arc = Path().moveTo(0, 0).curveTo(0, 552, 448, 1000, 1000, 1000);
    const DashPattern pattern = Pattern({10, 10});
    const Outline outline = StrokeOutline(context, arc, &pattern);
    ASSERT_GT(outline.result, 0);
    size_t moves = 0;
    for (uint8_t type : outline.types) moves += type == PT_MOVETO ? 1 : 0;
    // Pieces of one dash are joined across the curve's flattening points; each dash has at least one figure,
    // and the count stays near the fitted number.
    EXPECT_GE(moves, 78u);
    EXPECT_EQ(GetStrokeOutlineSize(context, arc.points.data(), arc.types.data(), arc.count(), 0, 2, CapButt, JoinMitre,
                                   &pattern),
              outline.result);
}

TEST(DashPatterns, ClosedFigureStartingInAGapEndsWithACap) {
    TestContext context;
    // Perimeter 150: the pattern (10, 10) entered 12 units in starts in a gap and is in a dash at the end.
    const Path rectangle = Path().moveTo(0, 0).lineTo(40, 0).lineTo(40, 35).lineTo(0, 35).close();
    const DashPattern pattern = Pattern({10, 10}, 12);
    const Outline outline = StrokeOutline(context, rectangle, &pattern);
    ASSERT_GT(outline.result, 0);
    // The closing side runs down x = 0 into the start corner: its last dash ends with the butt cap's two
    // points across (0, 0), not with a join to the hidden first piece.
    bool capAtStart = false;
    for (size_t i = 1; i < outline.points.size(); ++i) {
        const PathPoint a = outline.points[i - 1], b = outline.points[i];
        capAtStart |= a.x == 1 && a.y == 0 && b.x == -1 && b.y == 0 && (outline.types[i] & PT_CLOSEFIGURE) != 0;
    }
    EXPECT_TRUE(capAtStart);
}

TEST(DashPatterns, UnusablePatternsAreRefused) {
    TestContext context;
    PathPoint out[64];
    uint8_t types[64];
    DashPattern nine = Pattern({1, 2, 3, 4, 5, 6, 7, 8});
    nine.count = 9;
    const DashPattern zeros = Pattern({0, 0, 0});
    for (const DashPattern* pattern : {static_cast<const DashPattern*>(&nine), &zeros}) {
        EXPECT_EQ(StrokePathToOutline(context, Line30.points.data(), Line30.types.data(), 2, out, types, 64, 0, 2, CapButt,
                                      JoinMitre, pattern),
                  -1);
        EXPECT_EQ(GetErrorCode(context), ErrorBadParameters);
    }
    // Zero lengths among others are fine: a zero-length dash is a dot, drawn by a round cap. Offset 0 ends on
    // the first boundary, so the line starts in the gap; the dot on the open end stays.
    const DashPattern dots = Pattern({0, 10});
    const Outline outline = StrokeOutline(context, Line30, &dots, CapRound);
    EXPECT_EQ(Dashes(outline), (Extents{{9, 11}, {19, 21}, {29, 31}}));
}

TEST(DashPatterns, HugeOffsetsAreReducedByThePeriod) {
    TestContext context;
    // 2^31 - 1 = 7 (mod 15).
    const DashPattern huge = Pattern({10, 5}, INT32_MAX);
    const DashPattern small = Pattern({10, 5}, 7);
    EXPECT_EQ(Dashes(StrokeOutline(context, Line30, &huge)), Dashes(StrokeOutline(context, Line30, &small)));
    EXPECT_EQ(Dashes(StrokeOutline(context, Line30, &small)), (Extents{{0, 3}, {8, 18}, {23, 30}}));
    // The most negative offset makes the first dash longer than any line.
    const DashPattern early = Pattern({10, 5}, INT32_MIN);
    EXPECT_EQ(Dashes(StrokeOutline(context, Line30, &early)), (Extents{{0, 30}}));
    // Lengths near the u32 limit in a frame shifted by 2^15 do not overflow.
    const DashPattern longest = Pattern({0xffffffffu, 1}, INT32_MAX);
    EXPECT_EQ(Dashes(StrokeOutline(context, Line30, &longest)), (Extents{{0, 30}}));
}

// The loaded state, read directly.
TEST(DashPatterns, LoadingFindsTheStartPosition) {
    TestContext context;
    Context& c = *context.get();
    const DashPattern pattern = Pattern({10, 5, 3}, 12);
    LoadDashPattern(c, &pattern, 2);
    const DashState& dash = c.strokerState.dash;
    EXPECT_EQ(dash.count, 3u);
    EXPECT_EQ(dash.period, 2 * 18 * 4);  // odd count: doubled
    EXPECT_EQ(dash.startIndex, 1u);
    EXPECT_EQ(dash.startOn, 0);
    EXPECT_EQ(dash.startRemaining, 3 * 4);
    // An offset that ends exactly on a boundary starts in the next element.
    const DashPattern boundary = Pattern({10, 5}, 10);
    LoadDashPattern(c, &boundary, 0);
    EXPECT_EQ(dash.startIndex, 1u);
    EXPECT_EQ(dash.startRemaining, 5);
    // The second pass of an odd pattern: offset 20 of (10, 5, 3) is 2 into the gap made of the first length.
    const DashPattern second = Pattern({10, 5, 3}, 20);
    LoadDashPattern(c, &second, 0);
    EXPECT_EQ(dash.startIndex, 0u);
    EXPECT_EQ(dash.startOn, 0);
    EXPECT_EQ(dash.startRemaining, 8);
}

TEST(DashPatterns, FittingArithmetic) {
    TestContext context;
    Context& c = *context.get();
    const DashPattern pattern = Pattern({10, 10});
    LoadDashPattern(c, &pattern, 0);
    const DashState& dash = c.strokerState.dash;
    // m = 3, scale = (50 << 16) / 60 = 54613: lengths and the start remaining become 8 (8.33 truncated).
    EXPECT_TRUE(FitDashPattern(c, 50));
    EXPECT_EQ(dash.lengths[0], 8);
    EXPECT_EQ(dash.lengths[1], 8);
    EXPECT_EQ(dash.remaining, 8);
    EXPECT_EQ(dash.loadedLengths[0], 10);
    EXPECT_EQ(dash.period, 20);
    // 9 makes no period: the lengths stay as the last fit left them.
    EXPECT_FALSE(FitDashPattern(c, 9));
    EXPECT_EQ(dash.lengths[0], 8);
    EXPECT_EQ(dash.remaining, 10);
    // 30 rounds to 2 periods (1.5 rounds up): scale 0.75.
    EXPECT_TRUE(FitDashPattern(c, 30));
    EXPECT_EQ(dash.lengths[0], 7);
    // Lengths of 1 squeezed to nothing would never advance: no fit is made.
    const DashPattern tiny = Pattern({1, 1});
    LoadDashPattern(c, &tiny, 0);
    EXPECT_FALSE(FitDashPattern(c, 3));
    EXPECT_EQ(dash.lengths[0], 1);
}

// --- Dashes stepped over off the painting bounds: pixels and hit tests as the walk of every dash (a context
// with ReferenceDashWalk walks them all) ---

TEST(DashStepping, ALongFirstDashAcrossTheBoundsIsPainted) {
    TestContext context;
    test::TestBitmap bitmap(70, 40, 32);
    bitmap.attach(context);
    SetColour(context, 0x00ffffff);
    // The first dash covers the whole width; its end boundary lies past the bounds, with periods after it.
    const Path line = Path().moveTo(0, test::Pixels(5.5)).lineTo(test::Pixels(1000), test::Pixels(5.5));
    const DashPattern dash = Pattern({static_cast<uint32_t>(test::Pixels(100)), static_cast<uint32_t>(test::Pixels(100))});
    ASSERT_EQ(StrokePath(context, line.points.data(), line.types.data(), line.count(), 0, test::Pixels(1), CapButt,
                         JoinMitre, &dash),
              0);
    int painted = 0;
    for (int32_t y = 0; y < 40; ++y) {
        for (int32_t x = 0; x < 70; ++x) painted += bitmap.pixel(x, y) != 0;
    }
    EXPECT_EQ(painted, 70);
}


int32_t RandomIn(std::mt19937& random, int64_t low, int64_t high) {
    return static_cast<int32_t>(low + static_cast<int64_t>(random() % static_cast<uint64_t>(high - low + 1)));
}

constexpr int32_t Width = 37, Height = 29;

// Mostly around the bitmap, often far beyond it, now and then anywhere in the i32 range (user units).
int32_t Coordinate(std::mt19937& random, int32_t pixels) {
    const int64_t ranges[6][2] = {{INT32_MIN, INT32_MAX},    {-(1 << 28), 1 << 28},          {-(1 << 25), 1 << 25},
                                  {-4 * 65536, (pixels + 4) * 65536}, {-4 * 65536, (pixels + 4) * 65536},
                                  {-4 * 65536, (pixels + 4) * 65536}};
    const int64_t* range = ranges[random() % 6];
    return RandomIn(random, range[0], range[1]);
}

int32_t StrokeWidth(std::mt19937& random) {
    switch (random() % 6) {
    case 0: return 0;
    case 1: return RandomIn(random, 1, 65536);
    case 2: return RandomIn(random, 1 << 16, 1 << 20);
    case 3: return RandomIn(random, 1 << 20, 1 << 27);
    case 4: return RandomIn(random, 1 << 27, INT32_MAX);
    default: return -RandomIn(random, 1, 1 << 22);
    }
}

MatrixRecord RandomMatrix(std::mt19937& random) {
    switch (random() % 5) {
    case 0: return {0x10000, 0, 0, 0x10000, 0, 0, 0, 0};
    case 1: return {0x3000, 0x2000, -0x2000, -0x3000, int64_t{6} << 30, int64_t{Height} << 30, 5, -9};
    case 2: return {0x7fffffff, 0, 0, 0x7fffffff, 0, 0, 0, 0};
    case 3: return {RandomIn(random, -0x40000, 0x40000), RandomIn(random, -0x40000, 0x40000),
                    RandomIn(random, -0x40000, 0x40000), RandomIn(random, -0x40000, 0x40000),
                    int64_t{RandomIn(random, -40, 80)} << 30, int64_t{RandomIn(random, -40, 80)} << 30, 0, 0};
    default: return {0x100, 0, 0, -0x100, int64_t{3} << 30, int64_t{20} << 30, 0, 0};
    }
}

// A dash pattern of one to five lengths; short ones beside long paths, zeros now and then.
DashPattern RandomPattern(std::mt19937& random) {
    DashPattern pattern{};
    pattern.count = 1 + random() % 5;
    pattern.offset = random() % 3 == 0 ? RandomIn(random, INT32_MIN, INT32_MAX) : RandomIn(random, -(1 << 18), 1 << 18);
    const int64_t scale = int64_t{1} << (random() % 26);
    for (uint32_t i = 0; i < pattern.count; ++i) {
        pattern.lengths[i] = random() % 6 == 0 ? 0 : static_cast<uint32_t>(RandomIn(random, 1, 4) * scale);
    }
    if (pattern.lengths[0] == 0) pattern.lengths[0] = 1;
    return pattern;
}

// The dashes a path asks for, roughly: the plain walk visits every one, so the cases stay within reach.
double DashEstimate(const Path& path, const DashPattern& pattern, uint32_t cap) {
    double length = 0.0, period = 0.0;
    for (size_t i = 1; i < path.points.size(); ++i) {
        length += std::hypot(static_cast<double>(path.points[i].x) - path.points[i - 1].x,
                             static_cast<double>(path.points[i].y) - path.points[i - 1].y);
    }
    for (uint32_t i = 0; i < pattern.count; ++i) period += pattern.lengths[i];
    return length / period * (cap == CapRound ? 8.0 : 1.0);
}

// A context that steps over boundaries and one that walks them all stroke and hit-test alike: pixels and
// results the same, with every exception unmasked.
struct Pair {
    Pair() : bitmaps{test::TestBitmap(Width, Height, 32), test::TestBitmap(Width, Height, 32)} {
        contexts[1].get()->referenceRoads = ReferenceDashWalk;
        for (int i = 0; i < 2; ++i) bitmaps[i].attach(contexts[i]);
    }
    TestContext contexts[2];
    test::TestBitmap bitmaps[2];
};

TEST(DashStepping, PaintsAndHitsAsTheWalkOfEveryDash) {
    std::mt19937 random(2281);
    int cases = 0, hits = 0, painted = 0;
    while (cases < 600) {
        Path path;
        const bool straight = random() % 3 == 0;
        path.moveTo(Coordinate(random, Width), Coordinate(random, Height));
        for (int s = 1 + static_cast<int>(random() % 4); s > 0; --s) {
            if (straight || random() % 4 != 0) {
                path.lineTo(Coordinate(random, Width), Coordinate(random, Height));
            } else {
                path.curveTo(Coordinate(random, Width), Coordinate(random, Height), Coordinate(random, Width),
                             Coordinate(random, Height), Coordinate(random, Width), Coordinate(random, Height));
            }
        }
        const uint32_t cap = random() % 3, join = random() % 3, close = random() % 4 == 0;
        const DashPattern dash = RandomPattern(random);
        if (DashEstimate(path, dash, cap) > 5e4) continue;
        const int32_t width = StrokeWidth(random);
        const MatrixRecord matrix = RandomMatrix(random);
        const int mode = static_cast<int>(random() % 3);
        const bool fitting = random() % 4 == 0;
        // A pixel now and then: the hit test's point.
        IntRect clip;
        if (random() % 2 == 0) {
            const int32_t x = RandomIn(random, 0, Width - 1), y = RandomIn(random, 0, Height - 1);
            clip = {x, y, x + 1, y + 1};
        } else {
            clip = {RandomIn(random, -2, 12), RandomIn(random, -2, 12), RandomIn(random, 15, 40), RandomIn(random, 14, 32)};
        }
        ++cases;
        const std::string what = "case " + std::to_string(cases) + " cap " + std::to_string(cap) + " join " +
                                 std::to_string(join) + " width " + std::to_string(width);
        Pair pair;
        int32_t results[2][2];
        for (int i = 0; i < 2; ++i) {
            Context* context = pair.contexts[i];
            SetAntialiasing(context, mode != 0);
            SetFineAntialiasing(context, mode == 2);
            SetColour(context, 0x00c08040);
            SetMatrix(context, &matrix);
            SetDashFitting(context, fitting);
            SetClipRectangle(context, &clip);
            const bool quiet = test::RunWithExceptionsUnmasked([&] {
                results[i][0] = StrokePath(context, path.points.data(), path.types.data(), path.count(), close, width,
                                           cap, join, &dash);
                results[i][1] = HitTestStroke(context, path.points.data(), path.types.data(), path.count(), close,
                                              width, cap, join, &dash);
            });
            EXPECT_TRUE(quiet) << what;
        }
        ASSERT_EQ(results[0][0], results[1][0]) << what;
        ASSERT_EQ(results[0][1], results[1][1]) << what;
        ASSERT_EQ(pair.bitmaps[0].bits, pair.bitmaps[1].bits) << what;
        hits += results[0][1] == 1;
        painted += pair.bitmaps[0].bits != std::vector<uint8_t>(pair.bitmaps[0].bits.size(), 0);
    }
    EXPECT_GT(hits, 100);
    EXPECT_GT(painted, 100);
}

// Pixels at dash ends: a long horizontal line whose boundaries fall on pixel edges and centres, hit pixel by
// pixel on and beside its row.
TEST(DashStepping, HitsAtDashEndsAsTheWalkOfEveryDash) {
    const int32_t far = 1 << 28;
    int hits = 0, misses = 0;
    for (uint32_t cap = 0; cap < 3; ++cap) {
        for (const int32_t width : {test::Pixels(0.5), test::Pixels(1), test::Pixels(3), test::Pixels(200)}) {
            for (const int32_t offset : {0, test::Pixels(0.5), test::Pixels(0.25), -test::Pixels(1)}) {
                const DashPattern dash = Pattern({static_cast<uint32_t>(test::Pixels(2)), static_cast<uint32_t>(test::Pixels(1.5))},
                                                 offset);
                const Path line = Path().moveTo(-far, test::Pixels(10.5)).lineTo(far, test::Pixels(10.5));
                Pair pair;
                for (int32_t y = 8; y < 13; ++y) {
                    for (int32_t x = 0; x < Width; ++x) {
                        int32_t results[2];
                        for (int i = 0; i < 2; ++i) {
                            const IntRect clip{x, y, x + 1, y + 1};
                            SetClipRectangle(pair.contexts[i], &clip);
                            results[i] = HitTestStroke(pair.contexts[i], line.points.data(), line.types.data(),
                                                       line.count(), 0, width, cap, JoinMitre, &dash);
                        }
                        ASSERT_EQ(results[0], results[1])
                            << "cap " << cap << " width " << width << " offset " << offset << " x " << x << " y " << y;
                        (results[0] == 1 ? hits : misses) += 1;
                    }
                }
            }
        }
    }
    EXPECT_GT(hits, 500);
    EXPECT_GT(misses, 500);
}

}  // namespace
}  // namespace gravure
