#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "context/context.h"
#include "context/export_frame.h"
#include "context/memory.h"
#include "raster/antialias_scan.h"
#include "raster/edge_store.h"
#include "raster/fill_driver.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::Path;
using test::TestBitmap;
using test::TestContext;
using test::SetDeviceMatrix;
using test::PixelPolygon;
using test::PixelBox;

constexpr int32_t Unit = 16384;  // device units per pixel

// White over black: at 32 bits a pixel's channels equal its coverage (the flat plotter's mix of 255 and 0
// gives exactly c), and full coverage copies the colour.
struct Canvas {
    explicit Canvas(int32_t width, int32_t height, uint16_t bits = 32) : bitmap(width, height, bits) {
        bitmap.attach(context);
        SetDeviceMatrix(context);
        SetColour(context, 0x00ffffff);
        SetAntialiasing(context, 1);
    }
    Context& c() { return *context.get(); }
    // The coverage a white-over-black 32-bit pixel shows.
    uint32_t coverage(int32_t x, int32_t y) {
        const uint32_t pixel = bitmap.pixel(x, y);
        const uint32_t value = pixel & 0xff;
        EXPECT_EQ(pixel, value * 0x010101u) << "pixel " << x << ", " << y;
        return value;
    }
    TestContext context;
    TestBitmap bitmap;
};

int32_t Fill(Canvas& canvas, const Path& path, uint32_t rule = 0) {
    return FillPath(canvas.context, path.points.data(), path.types.data(), path.count(), rule);
}

// A clip region record as far as the checks before any clipper read it: the type, then the bounds.
struct RegionHeader {
    uint32_t type;
    int32_t bounds[4];
};
const RegionRecord* AsRegion(const RegionHeader& header) { return reinterpret_cast<const RegionRecord*>(&header); }

TEST(AntialiasScan, FullyCoveredPixels) {
    for (bool fine : {false, true}) {
        Canvas canvas(6, 6);
        SetFineAntialiasing(canvas.context, fine);
        ASSERT_EQ(Fill(canvas, PixelBox(1, 1, 5, 5)), 0);
        EXPECT_EQ(canvas.c().fineAntialias, fine ? 1 : 0);
        for (int32_t y = 0; y < 6; ++y) {
            for (int32_t x = 0; x < 6; ++x) {
                const bool inside = x >= 1 && x < 5 && y >= 1 && y < 5;
                EXPECT_EQ(canvas.bitmap.pixel(x, y), inside ? 0x00ffffffu : 0u) << x << ", " << y << " fine " << fine;
            }
        }
        IntRect changed;
        GetChangedBox(canvas.context, &changed);
        EXPECT_EQ(changed.x0, 1);
        EXPECT_EQ(changed.y0, 1);
        EXPECT_EQ(changed.x1, 5);
        EXPECT_EQ(changed.y1, 5);
    }
    // At 8 bits paletted the five sub-rows add 5 each; the last row's coverage stays in the buffer.
    Canvas paletted(6, 6, 8);
    ASSERT_EQ(Fill(paletted, PixelBox(1, 1, 5, 5)), 0);
    for (int32_t x = 1; x < 5; ++x) EXPECT_EQ(paletted.c().coverageBuffer[x], 25) << x;
    EXPECT_EQ(paletted.c().coverageBuffer[0], 0);
}

// A vertical side at x = 2.5 pixels: 9 of column 2's 17 parts lie left of position 43.
TEST(AntialiasScan, VerticalSideAtHalfPixel) {
    struct Case {
        uint16_t bits;
        bool fine;
        uint32_t asLeftSide, asRightSide;
    };
    const Case cases[] = {{32, false, 120, 135}, {32, true, 114, 141}, {8, false, 10, 15}};
    for (const Case& expected : cases) {
        for (bool left : {true, false}) {
            Canvas canvas(6, 3, expected.bits);
            SetFineAntialiasing(canvas.context, expected.fine);
            ASSERT_EQ(Fill(canvas, left ? PixelBox(2.5, 0, 6, 3) : PixelBox(0, 0, 2.5, 3)), 0);
            const uint32_t want = left ? expected.asLeftSide : expected.asRightSide;
            if (expected.bits == 32) {
                for (int32_t y = 0; y < 3; ++y) EXPECT_EQ(canvas.coverage(2, y), want) << y;
                EXPECT_EQ(canvas.coverage(left ? 1 : 3, 1), 0u);
                EXPECT_EQ(canvas.coverage(left ? 3 : 1, 1), 255u);
            } else {
                EXPECT_EQ(canvas.c().coverageBuffer[2], want);
                EXPECT_EQ(canvas.c().coverageBuffer[left ? 3 : 1], 25);
            }
        }
    }
}

// The side at y + 0.5 lies exactly on the centre of row 1's sub-row 2, which stays outside.
TEST(AntialiasScan, HorizontalSideAtHalfPixel) {
    Canvas canvas(4, 4);
    ASSERT_EQ(Fill(canvas, PixelBox(1, 1.5, 3, 4)), 0);
    EXPECT_EQ(canvas.coverage(1, 1), 102u);
    EXPECT_EQ(canvas.coverage(2, 1), 102u);
    EXPECT_EQ(canvas.coverage(1, 0), 0u);
    EXPECT_EQ(canvas.coverage(1, 2), 255u);
    // Fine: sub-rows 6 to 10 of row 1, of which sub-row 7 adds 24.
    Canvas fine(4, 4);
    SetFineAntialiasing(fine.context, 1);
    ASSERT_EQ(Fill(fine, PixelBox(1, 1.5, 3, 4)), 0);
    EXPECT_EQ(fine.coverage(1, 1), 4 * 23 + 24u);
    // Sub-rows 0 to 3 only (the bottom side at 1.4 lies below the centre of sub-row 4).
    Canvas thin(4, 4);
    SetFineAntialiasing(thin.context, 1);
    ASSERT_EQ(Fill(thin, PixelBox(1, 1, 3, 1.4)), 0);
    EXPECT_EQ(thin.coverage(1, 1), 3 * 23 + 24u);
}

TEST(AntialiasScan, StaleCoverageNeverShows) {
    const Path shape = PixelPolygon({{3.3, 0.7}, {9.6, 2.2}, {5.1, 5.8}});
    Canvas clean(16, 8);
    ASSERT_EQ(Fill(clean, shape), 0);
    // Leftovers of another user of the buffer, including what a plotter would take for a stop mark.
    for (uint8_t leftover : {0x33, 0x01, 0xff}) {
        Canvas stale(16, 8);
        std::memset(stale.c().coverageBuffer, leftover, sizeof(stale.c().coverageBuffer));
        ASSERT_EQ(Fill(stale, shape), 0);
        EXPECT_EQ(stale.bitmap.bits, clean.bitmap.bits) << int(leftover);
    }
}

TEST(AntialiasScan, LineIntervalPaintsEvenRowsAsWithout) {
    const Path shape = PixelPolygon({{0.4, 0.3}, {7.7, 1.9}, {3.2, 7.6}});
    for (bool fine : {false, true}) {
        Canvas whole(8, 8);
        Canvas even(8, 8);
        SetFineAntialiasing(whole.context, fine);
        SetFineAntialiasing(even.context, fine);
        ASSERT_EQ(SetLineInterval(even.context, 2, 0), 0);
        ASSERT_EQ(Fill(whole, shape), 0);
        ASSERT_EQ(Fill(even, shape), 0);
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                EXPECT_EQ(even.bitmap.pixel(x, y), y % 2 == 0 ? whole.bitmap.pixel(x, y) : 0u)
                    << x << ", " << y << " fine " << fine;
            }
        }
    }
}

TEST(AntialiasScan, InverseRulesCoverTheClipOutsideTheShape) {
    for (uint32_t rule : {2u, 3u}) {
        Canvas canvas(8, 4);
        IntRect clip{1, 0, 7, 4};
        SetClipRectangle(canvas.context, &clip);
        ASSERT_EQ(Fill(canvas, PixelBox(2.5, 1, 5, 3), rule), 0);
        const uint32_t row[8] = {0, 255, 135, 0, 0, 255, 255, 0};  // column 2: the shape's left side at 2.5
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                const bool band = y == 1 || y == 2;
                const uint32_t want = x == 0 || x == 7 ? 0 : band ? row[x] : 255;
                EXPECT_EQ(canvas.coverage(x, y), want) << x << ", " << y << " rule " << rule;
            }
        }
    }
    // Nothing of the shape visible: the clip rectangle is filled whole (by the box fill).
    Canvas empty(8, 4);
    IntRect clip{4, 0, 8, 4};
    SetClipRectangle(empty.context, &clip);
    ASSERT_EQ(Fill(empty, PixelBox(0.5, 1, 3.5, 3), 2), 0);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(empty.coverage(x, y), x >= 4 ? 255u : 0u) << x << ", " << y;
    }
}

TEST(AntialiasScan, ShapeLeftOfTheClipPaintsNothing) {
    Canvas canvas(8, 4);
    IntRect clip{4, 0, 8, 4};
    SetClipRectangle(canvas.context, &clip);
    // A level figure adds no edge but widens the bounds into the clip, so the rows are walked.
    Path path = PixelPolygon({{0.5, 0.5}, {3.5, 0.5}, {1.0, 3.5}});
    path.moveTo(1 * Unit, 2 * Unit).lineTo(7 * Unit, 2 * Unit);
    ASSERT_EQ(Fill(canvas, path), 0);
    EXPECT_EQ(canvas.bitmap.bits, std::vector<uint8_t>(canvas.bitmap.bits.size(), 0));
    // No span was added since the first row's clear, so nothing was plotted.
    EXPECT_EQ(canvas.c().coverageRange[0], INT32_MAX);
    EXPECT_EQ(canvas.c().coverageRange[1], INT32_MIN);
}

TEST(AntialiasScan, ClipRectangleBeyondTheBitmapStaysInside) {
    Canvas canvas(8, 4);
    canvas.c().clipRect = {-20, -5, 70000, 9000};  // as a host region's unclamped bounds may set it
    canvas.c().clipRectFixed = {-20 * Unit, -5 * Unit, INT32_MAX, INT32_MAX};
    for (uint32_t rule : {0u, 2u}) {
        std::fill(canvas.bitmap.bits.begin(), canvas.bitmap.bits.end(), 0);
        ASSERT_EQ(Fill(canvas, PixelBox(-3.5, -2, 30, 12), rule), 0);
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(canvas.coverage(x, y), rule == 0 ? 255u : 0u);
        }
    }
}

TEST(AntialiasScan, IncompatibleRegions) {
    struct Case {
        uint16_t bits;
        bool antialiased;
        bool fine;
        uint32_t regionType;
    };
    const Case cases[] = {
        {32, true, false, 0},   // a whole-pixel region on the anti-aliased road
        {32, true, true, 0},
        {32, true, true, 1},    // fine mode wants a type-2 region
        {32, true, false, 2},   // five sub-rows want a type-1 region
        {32, false, false, 3},  // no such type
        {8, false, false, 2},   // type 2 selects 11 sub-rows, beyond what 8-bit paletted coverage holds
        {4, true, false, 2},
        {1, false, false, 1},   // 1 bit per pixel has no coverage road
        {1, false, false, 2},
    };
    for (const Case& test : cases) {
        Canvas canvas(8, 8, test.bits);
        SetAntialiasing(canvas.context, test.antialiased);
        SetFineAntialiasing(canvas.context, test.fine);
        const RegionHeader region{test.regionType, {0, 0, 8, 8}};
        ASSERT_EQ(SetClipRegion(canvas.context, AsRegion(region)), 0);
        ASSERT_EQ(ResetChangedBox(canvas.context), 0);
        EXPECT_EQ(Fill(canvas, PixelBox(1, 1, 3, 3)), -1);
        EXPECT_EQ(canvas.context.error(), ErrorIncompatibleRegion)
            << test.bits << " bits, type " << test.regionType << (test.fine ? " fine" : "");
        // Raised after the changed box grew, before any pixel.
        IntRect changed;
        GetChangedBox(canvas.context, &changed);
        EXPECT_EQ(changed.x0, 1);
        EXPECT_EQ(changed.x1, 3);
        EXPECT_EQ(canvas.bitmap.bits, std::vector<uint8_t>(canvas.bitmap.bits.size(), 0));
    }
}

// A whole-pixel fill cut by a sub-pixel region is scanned with the region's sub-row count and edges in
// pixel rows.
TEST(AntialiasScan, SubPixelRegionSelectsTheRoad) {
    // A sub-pixel region with no spans: the header, then the end marker.
    struct EmptySubPixelRegion {
        RegionHeader header;
        uint32_t end;
    };
    for (uint32_t type : {1u, 2u}) {
        Canvas canvas(8, 8);
        SetAntialiasing(canvas.context, 0);
        const EmptySubPixelRegion region{{type, {0, 0, 8, 8}}, 0xffffffff};
        ASSERT_EQ(SetClipRegion(canvas.context, AsRegion(region.header)), 0);
        EXPECT_EQ(Fill(canvas, PixelBox(1, 1, 3, 3)), 0);
        EXPECT_EQ(canvas.c().antialiasActive, 1);
        EXPECT_EQ(canvas.c().subScanlineStepping, 1);
        EXPECT_EQ(canvas.c().fineAntialias, type == 2 ? 1 : 0);
    }
}

// An anti-aliasing setting taken before a 1-bit destination was set is kept on the whole-pixel road.
TEST(AntialiasScan, OneBitDestinationPaintsWholePixels) {
    const Path shape = PixelPolygon({{0.4, 0.3}, {7.7, 1.9}, {3.2, 7.6}});
    TestContext context;
    TestBitmap wide(8, 8, 32);
    wide.attach(context);
    ASSERT_EQ(SetAntialiasing(context, 1), 0);
    TestBitmap bitmap(8, 8, 1);
    bitmap.attach(context);
    SetDeviceMatrix(context);
    SetColour(context, 0x00ffffff);
    ASSERT_EQ(FillPath(context, shape.points.data(), shape.types.data(), shape.count(), 0), 0);

    TestContext plainContext;
    TestBitmap plain(8, 8, 1);
    plain.attach(plainContext);
    SetDeviceMatrix(plainContext);
    SetColour(plainContext, 0x00ffffff);
    ASSERT_EQ(FillPath(plainContext, shape.points.data(), shape.types.data(), shape.count(), 0), 0);
    EXPECT_EQ(bitmap.bits, plain.bits);
}

// The exact area of a convex polygon inside the unit square at (x, y), by clipping it to the square.
double AreaInPixel(std::vector<std::pair<double, double>> polygon, int32_t x, int32_t y) {
    const auto clip = [&](int axis, double bound, bool keepBelow) {
        std::vector<std::pair<double, double>> out;
        const auto value = [axis](const std::pair<double, double>& p) { return axis == 0 ? p.first : p.second; };
        const auto inside = [&](const std::pair<double, double>& p) {
            return keepBelow ? value(p) <= bound : value(p) >= bound;
        };
        for (size_t i = 0; i < polygon.size(); ++i) {
            const auto& a = polygon[i];
            const auto& b = polygon[(i + 1) % polygon.size()];
            if (inside(a)) out.push_back(a);
            if (inside(a) != inside(b)) {
                const double t = (bound - value(a)) / (value(b) - value(a));
                out.push_back({a.first + t * (b.first - a.first), a.second + t * (b.second - a.second)});
            }
        }
        polygon = out;
    };
    clip(0, x, false);
    clip(0, x + 1, true);
    clip(1, y, false);
    clip(1, y + 1, true);
    double area = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const auto& a = polygon[i];
        const auto& b = polygon[(i + 1) % polygon.size()];
        area += a.first * b.second - b.first * a.second;
    }
    return std::abs(area) / 2;
}

// The 5 x 17 sampling (11 x 11 or 12 in the fine mode) is coarse by design: per pixel it stays within a
// bound of the exact area, and on average it is close.
TEST(AntialiasScan, RandomTrianglesAgainstExactArea) {
    std::mt19937 random(105);
    std::uniform_int_distribution<int32_t> coordinate(1 * Unit, 31 * Unit);
    for (bool fine : {false, true}) {
        double worst = 0, total = 0;
        int64_t pixels = 0;
        for (int trial = 0; trial < 60; ++trial) {
            std::vector<std::pair<double, double>> triangle;
            Path path;
            for (int i = 0; i < 3; ++i) {
                const int32_t x = coordinate(random), y = coordinate(random);
                triangle.push_back({x / double(Unit), y / double(Unit)});
                i == 0 ? path.moveTo(x, y) : path.lineTo(x, y);
            }
            path.close();
            Canvas canvas(32, 32);
            SetFineAntialiasing(canvas.context, fine);
            ASSERT_EQ(Fill(canvas, path), 0);
            for (int32_t y = 0; y < 32; ++y) {
                for (int32_t x = 0; x < 32; ++x) {
                    const double error = std::abs(canvas.coverage(x, y) / 255.0 - AreaInPixel(triangle, x, y));
                    worst = std::max(worst, error);
                    total += error;
                    ++pixels;
                }
            }
        }
        // Measured: worst 0.092 (5 sub-rows) and 0.041 (fine), mean 0.00036 and 0.00029 of a pixel.
        const double mean = total / static_cast<double>(pixels);
        EXPECT_LT(worst, fine ? 0.05 : 0.1) << "fine " << fine;
        EXPECT_LT(mean, 0.001) << "fine " << fine;
    }
}

// ---- The walkers, through a capturing adder --------------------------------------------------------------

std::vector<std::pair<int32_t, int32_t>>* capturedSpans = nullptr;
std::vector<int32_t>* capturedEvents = nullptr;
void CaptureSpan(Context&, int32_t start, int32_t end) { capturedSpans->push_back({start, end}); }
void CaptureAdvance(Context&, int32_t subRow) { capturedEvents->push_back(subRow); }
void CaptureEnd(Context&, int32_t subRow) { capturedEvents->push_back(-1 - subRow); }

struct EdgeAt {
    double x;  // pixels; NAN for a parked edge
    int8_t direction;
};

struct WalkerFixture {
    TestContext context;
    TestBitmap bitmap{12, 2, 32};
    std::vector<EdgeRecord> edges;
    std::vector<EdgeRecord*> pointers;
    std::vector<std::pair<int32_t, int32_t>> spans;
    std::vector<int32_t> events;

    explicit WalkerFixture(const std::vector<EdgeAt>& active) {
        bitmap.attach(context);
        IntRect clip{2, 0, 10, 2};
        SetClipRectangle(context, &clip);
        for (const EdgeAt& edge : active) {
            const int32_t x = std::isnan(edge.x) ? ParkedEdgeX : static_cast<int32_t>(edge.x * Unit);
            edges.push_back({x, 0, 0, 0x00ffffffu | (uint32_t{static_cast<uint8_t>(edge.direction)} << 24)});
        }
        pointers.push_back(nullptr);
        for (EdgeRecord& edge : edges) pointers.push_back(&edge);
        pointers.push_back(nullptr);
        Context& c = *context.get();
        c.activeEdges = &pointers[1];
        c.subScanlineStepping = 1;  // the edges stay where they are
        c.subScanlineAdvanceRoutine = CaptureAdvance;
        c.subScanlineEndRoutine = CaptureEnd;
        c.coverageAddRoutine = CaptureSpan;
        capturedSpans = &spans;
        capturedEvents = &events;
    }
    int32_t Walk(SubScanlineWalkRoutine walker, int32_t subRow = 7) {
        const int32_t result = RunExport(context.get(), [&](Context& c) {
            walker(c, subRow);
            return 0;
        });
        return result == 0 ? 0 : context.error();
    }
};

std::vector<std::pair<int32_t, int32_t>> Spans(const std::vector<std::pair<double, double>>& pixels) {
    std::vector<std::pair<int32_t, int32_t>> spans;
    for (const auto& [a, b] : pixels) spans.push_back({static_cast<int32_t>(a * Unit), static_cast<int32_t>(b * Unit)});
    return spans;
}

TEST(SubScanlineWalkers, SpansByRuleCutToTheClip) {
    struct Case {
        uint8_t rule;
        std::vector<EdgeAt> edges;
        std::vector<std::pair<double, double>> spans;  // pixels; the clip is [2, 10)
    };
    const double parked = NAN;
    const std::vector<Case> cases = {
        {WindingEvenOdd, {}, {}},
        {WindingEvenOdd, {{1, 1}, {3.25, -1}, {5, 1}, {7.5, -1}}, {{2, 3.25}, {5, 7.5}}},
        {WindingEvenOdd, {{0, 1}, {1.5, -1}, {4, 1}, {12, -1}}, {{4, 10}}},
        {WindingEvenOdd, {{3, 1}, {3, -1}, {10, 1}, {11, -1}}, {}},
        {WindingEvenOdd, {{3.75, 1}, {parked, -1}}, {{3.75, 10}}},
        {WindingNonZero, {{3, 1}, {4, 1}, {6, -1}, {8, -1}}, {{3, 8}}},
        {WindingNonZero, {{3, 1}, {5, -1}, {6, 1}, {8, -1}}, {{3, 5}, {6, 8}}},
        {WindingNonZero, {{3, 1}, {4, 1}}, {{3, 4}}},  // the list ends inside
        {WindingNonZero, {{3, -1}, {4, -1}, {5, 1}, {6, -1}, {7, 1}, {9, 1}}, {{3, 9}}},
        {WindingInverseEvenOdd, {}, {{2, 10}}},
        {WindingInverseEvenOdd, {{3, 1}, {5, -1}}, {{2, 3}, {5, 10}}},
        {WindingInverseEvenOdd, {{0, 1}, {1, -1}, {3, 1}, {4, -1}}, {{2, 3}, {4, 10}}},
        {WindingInverseEvenOdd, {{4, 1}, {12, -1}}, {{2, 4}}},
        {WindingInverseEvenOdd, {{10, 1}, {12, -1}}, {{2, 10}}},
        {WindingInverseEvenOdd, {{1, 1}, {parked, -1}}, {}},
        {WindingInverseNonZero, {}, {{2, 10}}},
        {WindingInverseNonZero, {{3, 1}, {4, 1}, {6, -1}, {8, -1}}, {{2, 3}, {8, 10}}},
        {WindingInverseNonZero, {{3, 1}, {5, -1}, {6, 1}, {8, -1}}, {{2, 3}, {5, 6}, {8, 10}}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        WalkerFixture fixture(cases[i].edges);
        ASSERT_EQ(fixture.Walk(SubScanlineWalkerTable[cases[i].rule]), 0) << "case " << i;
        EXPECT_EQ(fixture.spans, Spans(cases[i].spans)) << "case " << i;
        // The advance routine first, the end routine last, each with the sub-row.
        EXPECT_EQ(fixture.events, (std::vector<int32_t>{7, -8})) << "case " << i;
    }
}

TEST(SubScanlineWalkers, PairWithoutSecondEdge) {
    for (uint8_t rule = 0; rule < 4; ++rule) {
        WalkerFixture lone({{3, 1}});
        EXPECT_EQ(lone.Walk(SubScanlineWalkerTable[rule]), ErrorCorruptEdgeTable) << int(rule);
    }
    WalkerFixture open({{3, 1}, {4, 1}, {5, 1}});
    EXPECT_EQ(open.Walk(WalkSubScanlineNonZero), ErrorCorruptEdgeTable);
}

TEST(SubScanlineWalkers, EdgesAdvancePerSubRowUnlessStepping) {
    WalkerFixture fixture({});
    EdgeRecord edges[2] = {{3 * Unit, Unit / 4, 5, 0x01000000u | 20}, {6 * Unit, -Unit / 4, 5, 0xff000000u | 20}};
    EdgeRecord* list[4] = {nullptr, &edges[1], &edges[0], nullptr};  // pending, the first row nearest the end
    Context& c = *fixture.context.get();
    c.activeEdges = &list[3];
    c.subScanlineStepping = 0;
    for (int32_t subRow = 5; subRow <= 9; ++subRow) ASSERT_EQ(fixture.Walk(WalkSubScanlineEvenOdd, subRow), 0);
    EXPECT_EQ(fixture.spans, (std::vector<std::pair<int32_t, int32_t>>{{3 * Unit, 6 * Unit},
                                                                       {3 * Unit + Unit / 4, 6 * Unit - Unit / 4},
                                                                       {3 * Unit + Unit / 2, 6 * Unit - Unit / 2},
                                                                       {3 * Unit + 3 * Unit / 4, 5 * Unit + Unit / 4},
                                                                       {4 * Unit, 5 * Unit}}));
}

TEST(SubScanlineWalkers, RectangleAddsTheBoxWithinTheBitmap) {
    WalkerFixture fixture({{3, 1}});  // a lone edge: the box walker never looks at edges
    Context& c = *fixture.context.get();
    c.fillBounds = {3, 0, 6, 1};
    ASSERT_EQ(fixture.Walk(WalkRectangleSubScanline), 0);
    c.fillBounds = {-100000, 0, 100000, 1};
    ASSERT_EQ(fixture.Walk(WalkRectangleSubScanline), 0);
    EXPECT_EQ(fixture.spans, Spans({{3, 6}, {2, 10}}));
    EXPECT_EQ(fixture.events, (std::vector<int32_t>{7, -8, 7, -8}));
}

// The box fills' road without a region paints the box at full coverage and leaves the edge store alone.
TEST(AntialiasScan, BoxRoad) {
    Canvas canvas(8, 4);
    Context& c = canvas.c();
    EdgeRecord lone{3 * Unit, 0, 0, 0x01ffffffu};
    EdgeRecord* list[3] = {nullptr, &lone, nullptr};
    HostEdgeBlock* block = nullptr;
    const int32_t result = RunExport(canvas.context.get(), [&](Context& inner) {
        // An edge list being built keeps its host block across the box fill.
        block = static_cast<HostEdgeBlock*>(AllocateMemory(inner, HostEdgeBlockBytes));
        block->next = nullptr;
        inner.edgeStore.next = block;
        inner.fillStyle = 2;
        inner.antialiasActive = 1;
        inner.fineAntialias = 0;
        inner.subScanlineStepping = 1;
        inner.windingRule = WindingRectangle;
        inner.activeEdges = &list[1];  // advancing it would fail with "Corrupt edge table"
        inner.fillBounds = {2, 1, 5, 3};
        ScanAntialiasedBox(inner);
        return 0;
    });
    ASSERT_EQ(result, 0) << canvas.context.error();
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            EXPECT_EQ(canvas.coverage(x, y), x >= 2 && x < 5 && y >= 1 && y < 3 ? 255u : 0u) << x << ", " << y;
        }
    }
    EXPECT_EQ(c.activeEdges, &list[1]);
    EXPECT_EQ(c.edgeStore.next, block);
    RunExport(canvas.context.get(), [](Context& inner) {
        ResetEdgeStore(inner);
        return 0;
    });
}

}  // namespace
}  // namespace gravure
