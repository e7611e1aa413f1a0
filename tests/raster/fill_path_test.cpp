#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "context/context.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::Path;
using test::TestBitmap;
using test::TestContext;
using test::SetDeviceMatrix;
using test::PixelPolygon;
using test::Picture;

constexpr uint32_t Ink = 0x00ff0000;  // blue, as a 32-bit pixel 0x000000ff after the red/blue exchange
constexpr int32_t Unit = 16384;       // device units per pixel

struct Canvas {
    explicit Canvas(int32_t width, int32_t height, uint16_t bits = 32, bool withHandlers = true)
        : context(withHandlers), bitmap(width, height, bits) {
        bitmap.attach(context);
        SetDeviceMatrix(context);
    }
    // One character per pixel, the top row first, '#' where the pixel differs from 0.
    std::string picture() { return Picture(bitmap); }
    TestContext context;
    TestBitmap bitmap;
};

int32_t Fill(Canvas& canvas, const Path& path, uint32_t rule = 0) {
    return FillPath(canvas.context, path.points.data(), path.types.data(), path.count(), rule);
}

// The pixel centres at 1.5 lie outside, those at 3.5 inside.
TEST(FillPath, PixelCentreRule) {
    Canvas canvas(6, 6);
    ASSERT_EQ(SetColour(canvas.context, Ink), 0);
    ASSERT_EQ(Fill(canvas, PixelPolygon({{1.5, 1.5}, {3.5, 1.5}, {3.5, 3.5}, {1.5, 3.5}})), 0);
    EXPECT_EQ(canvas.picture(),
              "......\n"
              "......\n"
              "..##..\n"
              "..##..\n"
              "......\n"
              "......\n");
    EXPECT_EQ(canvas.bitmap.pixel(2, 2), 0x000000ffu);
    IntRect changed;
    GetChangedBox(canvas.context, &changed);
    EXPECT_EQ(changed.x0, 2);
    EXPECT_EQ(changed.y0, 2);
    EXPECT_EQ(changed.x1, 4);
    EXPECT_EQ(changed.y1, 4);
}

// An edge crosses row r when its upper end (the smaller y) lies below the row's centre and its lower end at
// or beyond it: a side lying on the centre of the first row leaves that row out, on the last row's centre
// it paints it.
TEST(FillPath, EdgeEndsOnRowCentres) {
    Canvas apexFirst(8, 6);
    SetColour(apexFirst.context, Ink);
    ASSERT_EQ(Fill(apexFirst, PixelPolygon({{4, 0.5}, {8, 4.5}, {0, 4.5}})), 0);
    EXPECT_EQ(apexFirst.picture(),
              "........\n"
              "########\n"
              ".######.\n"
              "..####..\n"
              "...##...\n"
              "........\n");
    Canvas baseFirst(8, 6);
    SetColour(baseFirst.context, Ink);
    ASSERT_EQ(Fill(baseFirst, PixelPolygon({{0, 0.5}, {8, 0.5}, {4, 4.5}})), 0);
    EXPECT_EQ(baseFirst.picture(),
              "........\n"
              "........\n"
              "...##...\n"
              "..####..\n"
              ".######.\n"
              "........\n");
}

TEST(FillPath, WindingRulesOnNestedSquares) {
    const std::vector<std::pair<double, double>> outer = {{1, 1}, {7, 1}, {7, 7}, {1, 7}};
    const std::vector<std::pair<double, double>> innerSame = {{3, 3}, {5, 3}, {5, 5}, {3, 5}};
    const std::vector<std::pair<double, double>> innerOpposite = {{3, 3}, {3, 5}, {5, 5}, {5, 3}};
    const std::string frame =
        "........\n"
        ".######.\n"
        ".######.\n"
        ".##..##.\n"
        ".##..##.\n"
        ".######.\n"
        ".######.\n"
        "........\n";
    const std::string full =
        "........\n"
        ".######.\n"
        ".######.\n"
        ".######.\n"
        ".######.\n"
        ".######.\n"
        ".######.\n"
        "........\n";
    struct Case {
        const std::vector<std::pair<double, double>>* inner;
        uint32_t rule;
        const std::string* expected;
    } cases[] = {
        {&innerSame, 0, &frame},
        {&innerOpposite, 0, &frame},
        {&innerSame, 1, &full},
        {&innerOpposite, 1, &frame},
    };
    for (const Case& c : cases) {
        Canvas canvas(8, 8);
        SetColour(canvas.context, Ink);
        Path path = PixelPolygon(outer);
        const Path inner = PixelPolygon(*c.inner);
        path.points.insert(path.points.end(), inner.points.begin(), inner.points.end());
        path.types.insert(path.types.end(), inner.types.begin(), inner.types.end());
        ASSERT_EQ(Fill(canvas, path, c.rule), 0);
        EXPECT_EQ(canvas.picture(), *c.expected) << "rule " << c.rule;
    }
}

// The inverse rules paint the clip rectangle outside the path.
TEST(FillPath, InverseRulesPaintOutside) {
    for (uint32_t rule : {2u, 3u}) {
        Canvas canvas(6, 4);
        SetColour(canvas.context, Ink);
        IntRect clip{1, 0, 5, 4};
        SetClipRectangle(canvas.context, &clip);
        ASSERT_EQ(Fill(canvas, PixelPolygon({{2, 1}, {4, 1}, {4, 3}, {2, 3}}), rule), 0);
        EXPECT_EQ(canvas.picture(),
                  ".####.\n"
                  ".#..#.\n"
                  ".#..#.\n"
                  ".####.\n")
            << "rule " << rule;
    }
}

TEST(FillPath, RequestErrors) {
    Canvas canvas(4, 4);
    const Path square = PixelPolygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    EXPECT_EQ(Fill(canvas, square, 4), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadParameters);

    // No fill chosen: the changed box grows, then the request fails and nothing is painted.
    EXPECT_EQ(Fill(canvas, square), -1);
    EXPECT_EQ(canvas.context.error(), ErrorUndefinedFillStyle);
    IntRect changed;
    GetChangedBox(canvas.context, &changed);
    EXPECT_EQ(changed.x1, 2);
    EXPECT_EQ(canvas.picture(), "....\n....\n....\n....\n");

    EXPECT_EQ(FillPath(canvas.context, nullptr, square.types.data(), 4, 0), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadParameters);

    TestContext noBitmap;
    TestBitmap header(4, 4, 32);
    ASSERT_EQ(SetDestinationBitmap(noBitmap, &header.header, nullptr, 0), 0);
    SetDeviceMatrix(noBitmap);
    SetColour(noBitmap, Ink);
    EXPECT_EQ(FillPath(noBitmap, square.points.data(), square.types.data(), 4, 0), -1);
    EXPECT_EQ(noBitmap.error(), ErrorNoBitmap);
}

// Every flat plotter behind the driver: a box at each depth, pixel values set directly.
TEST(FillPath, EveryPixelFormat) {
    struct Case {
        uint16_t bits;
        uint32_t pattern;
        uint32_t pixel;
    } cases[] = {{1, 0xffffffff, 1}, {2, 0xaaaaaaaa, 2}, {4, 0x55555555, 5}, {8, 0x7f7f7f7f, 0x7f},
                 {16, 0x12341234, 0x1234}, {32, 0x00abcdef, 0x00abcdef}};
    for (const Case& c : cases) {
        Canvas canvas(40, 3, c.bits);
        ASSERT_EQ(SetPixelValue(canvas.context, c.pattern), 0);
        ASSERT_EQ(Fill(canvas, PixelPolygon({{3, 0}, {37, 0}, {37, 2}, {3, 2}})), 0) << c.bits;
        for (int32_t y = 0; y < 3; ++y) {
            for (int32_t x = 0; x < 40; ++x) {
                const bool inside = y < 2 && x >= 3 && x < 37;
                ASSERT_EQ(canvas.bitmap.pixel(x, y), inside ? c.pixel : 0u) << c.bits << " bits at " << x << "," << y;
            }
        }
    }
}

TEST(FillPath, TopDownDestination) {
    TestContext context;
    TestBitmap bitmap(4, 4, 32);
    ASSERT_EQ(bitmap.attach(context, 0, true), 0);
    SetDeviceMatrix(context);
    SetColour(context, Ink);
    const Path path = PixelPolygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    ASSERT_EQ(FillPath(context, path.points.data(), path.types.data(), path.count(), 0), 0);
    // Row 0 is the image's bottom row: the last row in memory of a top-down bitmap.
    EXPECT_EQ(bitmap.bits[static_cast<size_t>(3) * bitmap.rowBytes()], 0xff);
    EXPECT_EQ(bitmap.bits[0], 0);
}

// With an interval of 3 and phase 1, rows 1, 4 and 7 of a 10-row fill are painted.
TEST(FillPath, LineInterval) {
    Canvas canvas(2, 10);
    SetColour(canvas.context, Ink);
    ASSERT_EQ(SetLineInterval(canvas.context, 3, 1), 0);
    ASSERT_EQ(Fill(canvas, PixelPolygon({{0, 0}, {2, 0}, {2, 10}, {0, 10}})), 0);
    for (int32_t y = 0; y < 10; ++y) EXPECT_EQ(canvas.bitmap.pixel(0, y) != 0, y % 3 == 1) << y;
}

// Curves: a rounded blob must cover its centre and stay inside its control hull.
TEST(FillPath, CurvedShape) {
    Canvas canvas(16, 16);
    SetColour(canvas.context, Ink);
    Path path;
    path.moveTo(8 * Unit, 1 * Unit)
        .curveTo(12 * Unit, 1 * Unit, 15 * Unit, 4 * Unit, 15 * Unit, 8 * Unit)
        .curveTo(15 * Unit, 12 * Unit, 12 * Unit, 15 * Unit, 8 * Unit, 15 * Unit)
        .curveTo(4 * Unit, 15 * Unit, 1 * Unit, 12 * Unit, 1 * Unit, 8 * Unit)
        .curveTo(1 * Unit, 4 * Unit, 4 * Unit, 1 * Unit, 8 * Unit, 1 * Unit)
        .close();
    ASSERT_EQ(Fill(canvas, path), 0);
    EXPECT_NE(canvas.bitmap.pixel(8, 8), 0u);
    EXPECT_NE(canvas.bitmap.pixel(8, 1), 0u);
    EXPECT_NE(canvas.bitmap.pixel(14, 8), 0u);
    EXPECT_EQ(canvas.bitmap.pixel(1, 1), 0u);
    EXPECT_EQ(canvas.bitmap.pixel(14, 14), 0u);
    for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(canvas.bitmap.pixel(x, 0), 0u);
}

// More edges than the built-in store holds take host blocks, which go back at the end of the request;
// without handlers the request fails cleanly.
TEST(FillPath, ManyEdges) {
    Path comb;
    for (int32_t i = 0; i < 1100; ++i) {
        comb.moveTo(i * 64, 0).lineTo(i * 64 + 32, 0).lineTo(i * 64 + 32, 4 * Unit).lineTo(i * 64, 4 * Unit).close();
    }
    {
        test::ResetCounts();
        Canvas canvas(8, 4);
        SetColour(canvas.context, Ink);
        ASSERT_EQ(Fill(canvas, comb), 0);
        EXPECT_GT(test::Counts().allocations, 0);
        EXPECT_EQ(test::Counts().outstanding(), 0);
    }
    Canvas bare(8, 4, 32, false);
    SetColour(bare.context, Ink);
    EXPECT_EQ(Fill(bare, comb), -1);
    EXPECT_EQ(bare.context.error(), ErrorUndefinedMemoryHandlers);
}

// A failure deep inside a curve leaves no block behind and gives the host its control word back.
TEST(FillPath, StackGuardInsideCurve) {
    test::ResetCounts();
    Canvas canvas(8, 8);
    SetColour(canvas.context, Ink);
    Path path;
    for (int32_t i = 0; i < 1100; ++i) path.moveTo(i * 64, 0).lineTo(i * 64 + 32, 0).lineTo(i * 64, 4 * Unit);
    path.moveTo(0, 0).curveTo(0, 8 * Unit, 8 * Unit, 8 * Unit, 8 * Unit, 0);
    ASSERT_EQ(SetFlatness(canvas.context, 0), 0);
    ASSERT_EQ(SetStackLimit(canvas.context, ~uint64_t{0} - 1024), 0);
    const uint32_t host = _MM_MASK_MASK | _MM_ROUND_UP;
    const uint32_t saved = _mm_getcsr();
    _mm_setcsr(host);
    const int32_t result = Fill(canvas, path);
    const uint32_t after = _mm_getcsr();
    _mm_setcsr(saved);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(after, host);
    EXPECT_EQ(canvas.context.error(), ErrorStackOverflow);
    EXPECT_EQ(test::Counts().outstanding(), 0);
}

// An independent oracle: a pixel is inside when its centre is, by crossings of the exact edges. Pixels
// whose centre lies within a few device units of an edge are left out, since the edge store steps x in
// whole device units.
TEST(FillPath, RandomPolygonsAgainstCentreSampling) {
    std::mt19937 random(2024);
    std::uniform_real_distribution<double> coordinate(-2.0, 34.0);
    for (int round = 0; round < 40; ++round) {
        const uint32_t rule = round % 2;
        const int vertices = 3 + round % 9;
        std::vector<std::pair<double, double>> polygon;
        for (int i = 0; i < vertices; ++i) polygon.push_back({coordinate(random), coordinate(random)});
        Canvas canvas(32, 32);
        SetColour(canvas.context, Ink);
        const Path path = PixelPolygon(polygon);
        ASSERT_EQ(Fill(canvas, path, rule), 0);
        int checked = 0;
        for (int32_t py = 0; py < 32; ++py) {
            for (int32_t px = 0; px < 32; ++px) {
                const double cx = (px * Unit + Unit / 2), cy = (py * Unit + Unit / 2);
                int winding = 0, crossings = 0;
                bool ambiguous = false;
                for (int i = 0; i < vertices; ++i) {
                    const PathPoint a = path.points[i], b = path.points[(i + 1) % vertices];
                    const double ay = a.y, by = b.y;
                    if (!((ay < cy && cy <= by) || (by < cy && cy <= ay))) continue;
                    const double x = a.x + (cy - ay) * (double(b.x) - a.x) / (by - ay);
                    if (std::fabs(x - cx) < 4.0) ambiguous = true;
                    if (x < cx) {
                        ++crossings;
                        winding += by > ay ? 1 : -1;
                    }
                }
                if (ambiguous) continue;
                const bool inside = rule == 0 ? (crossings & 1) : winding != 0;
                ++checked;
                ASSERT_EQ(canvas.bitmap.pixel(px, py) != 0, inside)
                    << "round " << round << " pixel " << px << "," << py;
            }
        }
        EXPECT_GT(checked, 900);
    }
}

}  // namespace
}  // namespace gravure
