#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
}  // namespace gravure
