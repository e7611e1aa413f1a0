#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "context/context.h"
#include "raster/hit_tests.h"
#include "raster/plot_setup.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::Path;
using test::TestBitmap;
using test::TestContext;
using test::SetDeviceMatrix;

constexpr int32_t Unit = 16384;  // device units per pixel
constexpr uint32_t White = 0x00ffffff;

Path Polygon(const std::vector<std::pair<double, double>>& pixels, bool reversed = false) {
    Path path;
    for (size_t n = 0; n < pixels.size(); ++n) {
        const auto& p = pixels[reversed ? pixels.size() - 1 - n : n];
        const int32_t x = static_cast<int32_t>(std::lround(p.first * Unit));
        const int32_t y = static_cast<int32_t>(std::lround(p.second * Unit));
        n == 0 ? path.moveTo(x, y) : path.lineTo(x, y);
    }
    return path.close();
}

Path Box(double x0, double y0, double x1, double y1, bool reversed = false) {
    return Polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, reversed);
}

Path Join(Path a, const Path& b) {
    a.points.insert(a.points.end(), b.points.begin(), b.points.end());
    a.types.insert(a.types.end(), b.types.begin(), b.types.end());
    return a;
}

// A 32-bit destination with a white flat colour, so that the fill and the hit test can be compared.
struct Canvas {
    explicit Canvas(int32_t width = 16, int32_t height = 16, bool withBits = true)
        : bitmap(width, height, 32) {
        EXPECT_EQ(SetDestinationBitmap(context, &bitmap.header, withBits ? bitmap.bits.data() : nullptr, 0), 0);
        SetDeviceMatrix(context);
        EXPECT_EQ(SetColour(context, White), 0);
    }
    Context& c() { return *context.get(); }
    int32_t HitTest(const Path& path, uint32_t rule = 0) {
        return HitTestPath(context, path.points.data(), path.types.data(), path.count(), rule);
    }
    int32_t Fill(const Path& path, uint32_t rule = 0) {
        return FillPath(context, path.points.data(), path.types.data(), path.count(), rule);
    }
    void Clip(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        const IntRect rect{x0, y0, x1, y1};
        ASSERT_EQ(SetClipRectangle(context, &rect), 0);
    }
    IntRect Changed() {
        IntRect box;
        EXPECT_EQ(GetChangedBox(context, &box), 0);
        return box;
    }
    TestContext context;
    TestBitmap bitmap;
};

bool SameBox(const IntRect& a, const IntRect& b) { return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1; }

// Whether a point lies inside: the clip is cut down to its one pixel.
TEST(HitTestPath, PixelInsideAndOutsideByWindingRule) {
    // A frame of two squares in the same direction: the hole is outside under even-odd, inside under non-zero.
    const Path sameDirection = Join(Box(2, 2, 12, 12), Box(5, 5, 9, 9));
    const Path opposite = Join(Box(2, 2, 12, 12), Box(5, 5, 9, 9, true));
    struct Case {
        const Path* path;
        uint32_t rule;
        int32_t x, y;
        int32_t expected;
    };
    const Case cases[] = {
        {&sameDirection, 0, 3, 3, 1},  {&sameDirection, 1, 3, 3, 1},  // in the frame
        {&sameDirection, 0, 6, 6, 0},  {&sameDirection, 1, 6, 6, 1},  // in the hole
        {&opposite, 0, 6, 6, 0},       {&opposite, 1, 6, 6, 0},
        {&sameDirection, 0, 0, 0, 0},  {&sameDirection, 1, 13, 7, 0},  // outside both
        {&sameDirection, 2, 0, 0, 1},  {&sameDirection, 2, 3, 3, 0},   // inverse even-odd
        {&sameDirection, 3, 6, 6, 0},  {&sameDirection, 3, 14, 14, 1}, // inverse non-zero
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "rule " << test.rule << " at " << test.x << "," << test.y);
        Canvas canvas;
        canvas.Clip(test.x, test.y, test.x + 1, test.y + 1);
        EXPECT_EQ(canvas.HitTest(*test.path, test.rule), test.expected);
    }
}

// A pixel is covered when its centre lies inside: xl < centre <= xr and y_top < centre <= y_bottom, so an
// edge through the centre leaves the pixel out on one side and takes it in on the other.
TEST(HitTestPath, CentreRuleBoundary) {
    struct Case {
        double x0, y0, x1, y1;
        int32_t expected;
    };
    // The clip is pixel (4, 4), its centre at (4.5, 4.5).
    const Case cases[] = {
        {4.5, 0, 8, 16, 0},    {0, 0, 4.5, 16, 1},    {0, 4.5, 16, 8, 0},  {0, 0, 16, 4.5, 1},
        {4.25, 0, 4.75, 16, 1}, {4.5, 0, 4.75, 16, 0}, {4.6, 4.6, 5, 5, 0}, {4.49, 4.49, 4.51, 4.51, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.x0 << "," << test.y0 << " - " << test.x1 << "," << test.y1);
        Canvas canvas;
        canvas.Clip(4, 4, 5, 5);
        EXPECT_EQ(canvas.HitTest(Box(test.x0, test.y0, test.x1, test.y1)), test.expected);
    }
}

// The hit test gives 1 exactly when the same fill would paint a pixel inside the clip.
TEST(HitTestPath, AgreesWithTheFill) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-2.0, 18.0);
    std::uniform_int_distribution<int32_t> clipEdge(0, 16);
    int32_t hits = 0, misses = 0;
    for (int32_t trial = 0; trial < 400; ++trial) {
        std::vector<std::pair<double, double>> corners;
        const int32_t count = 3 + trial % 4;
        for (int32_t i = 0; i < count; ++i) corners.push_back({coordinate(random), coordinate(random)});
        const Path path = Polygon(corners);
        const uint32_t rule = static_cast<uint32_t>(trial % 4);
        int32_t x0 = clipEdge(random), x1 = clipEdge(random), y0 = clipEdge(random), y1 = clipEdge(random);
        if (x0 > x1) std::swap(x0, x1);
        if (y0 > y1) std::swap(y0, y1);
        SCOPED_TRACE(trial);

        Canvas canvas;
        canvas.Clip(x0, y0, x1, y1);
        const int32_t hit = canvas.HitTest(path, rule);
        ASSERT_EQ(canvas.Fill(path, rule), 0);
        bool painted = false;
        for (uint8_t byte : canvas.bitmap.bits) painted = painted || byte != 0;
        ASSERT_EQ(hit, painted ? 1 : 0);
        (painted ? hits : misses)++;
    }
    EXPECT_GT(hits, 50);
    EXPECT_GT(misses, 50);
}

// Nothing is painted, the changed box stays, and no destination bits are needed.
TEST(HitTestPath, PaintsNothingAndNeedsNoBits) {
    for (bool withBits : {true, false}) {
        for (bool antialiased : {false, true}) {
            SCOPED_TRACE(testing::Message() << (withBits ? "bits" : "no bits") << (antialiased ? " anti-aliased" : ""));
            Canvas canvas(16, 16, withBits);
            ASSERT_EQ(SetAntialiasing(canvas.context, antialiased), 0);
            const IntRect changed = canvas.Changed();
            EXPECT_EQ(canvas.HitTest(Box(2, 2, 10, 10)), 1);
            EXPECT_EQ(canvas.HitTest(Box(20, 2, 30, 10)), 0);  // right of the bitmap
            EXPECT_EQ(canvas.HitTest(Path{}, 2), 1);            // inverse rule, empty path: the whole clip
            EXPECT_TRUE(SameBox(canvas.Changed(), changed));
            for (uint8_t byte : canvas.bitmap.bits) ASSERT_EQ(byte, 0);
            if (!withBits) {
                EXPECT_EQ(canvas.Fill(Box(2, 2, 10, 10)), -1);
                EXPECT_EQ(canvas.context.error(), ErrorNoBitmap);
            }
        }
    }
}

// A sliver that crosses one anti-aliased sub-row but no pixel centre: only the anti-aliased road sees it.
TEST(HitTestPath, AntialiasedSliver) {
    Canvas canvas;
    const Path sliver = Box(3, 4.02, 9, 4.2);
    EXPECT_EQ(canvas.HitTest(sliver), 0);
    ASSERT_EQ(SetAntialiasing(canvas.context, 1), 0);
    EXPECT_EQ(canvas.HitTest(sliver), 1);
    canvas.Clip(0, 0, 3, 16);
    EXPECT_EQ(canvas.HitTest(sliver), 0);
    canvas.Clip(0, 5, 16, 16);
    EXPECT_EQ(canvas.HitTest(sliver), 0);
    // The fine mode at 32 bits per pixel.
    ASSERT_EQ(SetFineAntialiasing(canvas.context, 1), 0);
    canvas.Clip(0, 0, 16, 16);
    EXPECT_EQ(canvas.HitTest(sliver), 1);
}

// The host's settings come back, also when the nested fill fails, and the fill style keeps painting as
// before.
TEST(HitTestPath, RestoresTheSettings) {
    Canvas canvas;
    ASSERT_EQ(SetColour(canvas.context, 0x00336699), 0);
    Context& c = canvas.c();
    const uint32_t fillStyle = c.fillStyle;
    uint32_t pattern[4];
    std::copy(std::begin(c.colourPixels), std::end(c.colourPixels), pattern);
    const uint32_t colour = c.colour;

    const Path square = Box(2, 2, 6, 6);
    const Path badStart = [] {
        Path path = Box(2, 2, 6, 6);
        path.types[0] = PT_LINETO;
        return path;
    }();
    // Each request is checked at once, with the fill style seen right after it.
    auto check = [&](const char* name, int32_t result, int32_t expected, int32_t error) {
        SCOPED_TRACE(name);
        EXPECT_EQ(result, expected);
        if (error != 0) {
            EXPECT_EQ(canvas.context.error(), error);
        }
        EXPECT_EQ(c.fillStyle, fillStyle);
    };
    check("hit", canvas.HitTest(square), 1, 0);
    check("miss", canvas.HitTest(Box(20, 20, 30, 30)), 0, 0);
    check("bad rule", canvas.HitTest(square, 4), -1, ErrorBadParameters);
    check("bad path", canvas.HitTest(badStart), -1, ErrorBadPath);
    check("negative count", HitTestPath(canvas.context, square.points.data(), square.types.data(), -1, 0), -1,
          ErrorBadPath);
    check("null points", HitTestPath(canvas.context, nullptr, square.types.data(), 5, 0), -1, ErrorBadParameters);
    // Out of memory inside the nested fill: the snapped copy of the points is refused.
    ASSERT_EQ(SetFillPixelSnapping(canvas.context, 1), 0);
    test::RefuseAllocationsAfter(0);
    check("out of memory", canvas.HitTest(square), -1, ErrorOutOfMemory);
    test::RefuseAllocationsAfter(-1);
    ASSERT_EQ(SetFillPixelSnapping(canvas.context, 0), 0);

    EXPECT_EQ(c.fillStyle, fillStyle);
    EXPECT_EQ(c.colour, colour);
    EXPECT_TRUE(std::equal(std::begin(pattern), std::end(pattern), c.colourPixels));
    EXPECT_EQ(test::Counts().outstanding(), 0);

    // The fill still paints the host's colour after all of it.
    ASSERT_EQ(canvas.Fill(square), 0);
    EXPECT_EQ(canvas.bitmap.pixel(3, 3), 0x00996633u);
    EXPECT_EQ(canvas.bitmap.pixel(1, 1), 0u);
}

// A failure raised deep inside the nested fill (the stack guard of curve flattening), not at its entry.
TEST(HitTestPath, RestoresTheFillStyleAfterAFailingScan) {
    Canvas canvas;
    const uint32_t fillStyle = canvas.c().fillStyle;
    ASSERT_EQ(SetStackSize(canvas.context, 64), 0);
    Path curve;
    curve.moveTo(0, 0).curveTo(40 * Unit, 0, -40 * Unit, 16 * Unit, 16 * Unit, 16 * Unit).close();
    EXPECT_EQ(canvas.HitTest(curve), -1);
    EXPECT_EQ(canvas.context.error(), ErrorStackOverflow);
    EXPECT_EQ(canvas.c().fillStyle, fillStyle);
}

// The first span ends the nested fill and releases the host's edge blocks.
TEST(HitTestPath, EndsAtTheFirstSpanAndFreesTheEdgeBlocks) {
    for (bool antialiased : {false, true}) {
        SCOPED_TRACE(antialiased);
        Canvas canvas(64, 4);
        ASSERT_EQ(SetAntialiasing(canvas.context, antialiased), 0);
        test::ResetCounts();
        // 1100 thin boxes: more edges than the built-in block holds.
        Path comb;
        for (int32_t i = 0; i < 1100; ++i) {
            comb.moveTo(i * 64, 0).lineTo(i * 64 + 32, 0).lineTo(i * 64 + 32, 4 * Unit).lineTo(i * 64, 4 * Unit).close();
        }
        comb = Join(comb, Box(1, 0, 2, 4));
        EXPECT_EQ(canvas.HitTest(comb), 1);
        EXPECT_GT(test::Counts().allocations, 0);
        EXPECT_EQ(test::Counts().outstanding(), 0);
        // The context is left in a state where the next requests run normally.
        EXPECT_EQ(canvas.HitTest(comb), 1);
        ASSERT_EQ(canvas.Fill(Box(1, 1, 3, 3)), 0);
        EXPECT_NE(canvas.bitmap.pixel(1, 1), 0u);
        EXPECT_EQ(canvas.Fill(Box(1, 1, 3, 3), 9), -1);
        EXPECT_EQ(canvas.context.error(), ErrorBadParameters);
    }
}

TEST(HitTestPath, NullOrInvalidContext) {
    const Path square = Box(2, 2, 6, 6);
    EXPECT_EQ(HitTestPath(nullptr, square.points.data(), square.types.data(), square.count(), 0), -1);
}

struct StrokeCase {
    uint32_t closeFigures;
    int32_t width;
    uint32_t cap, join;
};

int32_t HitTestStrokeOf(Canvas& canvas, const Path& path, const StrokeCase& stroke) {
    return HitTestStroke(canvas.context, path.points.data(), path.types.data(), path.count(), stroke.closeFigures,
                         stroke.width, stroke.cap, stroke.join, nullptr);
}

int32_t StrokeOf(Canvas& canvas, const Path& path, const StrokeCase& stroke) {
    return StrokePath(canvas.context, path.points.data(), path.types.data(), path.count(), stroke.closeFigures,
                      stroke.width, stroke.cap, stroke.join, nullptr);
}

// The stroke hit test gives 1 exactly when StrokePath would paint a pixel inside the clip: hairlines, wide
// strokes with every cap and join, with and without anti-aliasing.
TEST(HitTestStroke, AgreesWithTheStroke) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-2.0, 18.0);
    std::uniform_int_distribution<int32_t> clipEdge(0, 16);
    const int32_t widths[] = {0, Unit / 3, Unit, 3 * Unit};
    int32_t hits = 0, misses = 0;
    for (int32_t trial = 0; trial < 400; ++trial) {
        Path path;
        const int32_t count = 2 + trial % 3;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t x = static_cast<int32_t>(std::lround(coordinate(random) * Unit));
            const int32_t y = static_cast<int32_t>(std::lround(coordinate(random) * Unit));
            i == 0 ? path.moveTo(x, y) : path.lineTo(x, y);
        }
        const StrokeCase stroke{static_cast<uint32_t>(trial % 2), widths[trial % 4], static_cast<uint32_t>(trial % 3),
                                static_cast<uint32_t>(trial / 3 % 3)};
        const bool antialiased = trial % 5 == 0;
        int32_t x0 = clipEdge(random), x1 = clipEdge(random), y0 = clipEdge(random), y1 = clipEdge(random);
        if (x0 > x1) std::swap(x0, x1);
        if (y0 > y1) std::swap(y0, y1);
        SCOPED_TRACE(trial);

        Canvas canvas;
        ASSERT_EQ(SetAntialiasing(canvas.context, antialiased), 0);
        canvas.Clip(x0, y0, x1, y1);
        const uint32_t fillStyle = canvas.c().fillStyle;
        const int32_t hit = HitTestStrokeOf(canvas, path, stroke);
        EXPECT_EQ(canvas.c().fillStyle, fillStyle);
        for (uint8_t byte : canvas.bitmap.bits) ASSERT_EQ(byte, 0);
        ASSERT_EQ(StrokeOf(canvas, path, stroke), 0);
        bool painted = false;
        for (uint8_t byte : canvas.bitmap.bits) painted = painted || byte != 0;
        ASSERT_EQ(hit, painted ? 1 : 0);
        (painted ? hits : misses)++;
    }
    EXPECT_GT(hits, 50);
    EXPECT_GT(misses, 50);
}

TEST(HitTestStroke, LineAcrossAndBesideTheClip) {
    Path line;
    line.moveTo(1 * Unit, 8 * Unit).lineTo(14 * Unit, 8 * Unit);
    for (bool withBits : {true, false}) {
        for (int32_t width : {0, 2 * Unit}) {
            SCOPED_TRACE(testing::Message() << (withBits ? "bits" : "no bits") << " width " << width);
            Canvas canvas(16, 16, withBits);
            const StrokeCase stroke{0, width, 0, 0};
            canvas.Clip(5, 6, 9, 10);
            EXPECT_EQ(HitTestStrokeOf(canvas, line, stroke), 1);
            canvas.Clip(0, 0, 16, 5);
            EXPECT_EQ(HitTestStrokeOf(canvas, line, stroke), 0);
            canvas.Clip(15, 0, 16, 16);  // beyond the line's end (butt caps)
            EXPECT_EQ(HitTestStrokeOf(canvas, line, stroke), 0);
            for (uint8_t byte : canvas.bitmap.bits) ASSERT_EQ(byte, 0);
        }
    }
}

// The fill style comes back when the nested stroke fails, with the stroke's error kept.
TEST(HitTestStroke, RestoresTheFillStyleOnFailure) {
    Canvas canvas;
    const uint32_t fillStyle = canvas.c().fillStyle;
    Path line;
    line.moveTo(1 * Unit, 8 * Unit).lineTo(14 * Unit, 8 * Unit);
    EXPECT_EQ(HitTestStrokeOf(canvas, line, {0, Unit, 3, 0}), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadParameters);
    EXPECT_EQ(canvas.c().fillStyle, fillStyle);
    EXPECT_EQ(HitTestStroke(canvas.context, line.points.data(), line.types.data(), 0, 0, Unit, 0, 0, nullptr), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadPath);
    EXPECT_EQ(canvas.c().fillStyle, fillStyle);
    // Out of memory in the nested stroke: the snapped copy of the points is refused.
    ASSERT_EQ(SetStrokePixelSnapping(canvas.context, 1), 0);
    test::RefuseAllocationsAfter(0);
    EXPECT_EQ(HitTestStrokeOf(canvas, line, {0, Unit, 0, 0}), -1);
    test::RefuseAllocationsAfter(-1);
    EXPECT_EQ(canvas.context.error(), ErrorOutOfMemory);
    EXPECT_EQ(canvas.c().fillStyle, fillStyle);
    EXPECT_EQ(test::Counts().outstanding(), 0);
    EXPECT_EQ(HitTestStroke(nullptr, line.points.data(), line.types.data(), 2, 0, Unit, 0, 0, nullptr), -1);
}

// Many segments take host edge blocks; the early end releases them.
TEST(HitTestStroke, EndsAtTheFirstSpanAndFreesTheEdgeBlocks) {
    for (int32_t width : {0, Unit / 2}) {
        SCOPED_TRACE(width);
        Canvas canvas(64, 16);
        test::ResetCounts();
        Path zigzag;
        zigzag.moveTo(0, 0);
        for (int32_t i = 1; i <= 3000; ++i) zigzag.lineTo(i * 300, (i % 2) * 15 * Unit);
        EXPECT_EQ(HitTestStrokeOf(canvas, zigzag, {0, width, 0, 0}), 1);
        EXPECT_GT(test::Counts().allocations, 0);
        EXPECT_EQ(test::Counts().outstanding(), 0);
    }
}

// The set-up serves both tables; the fill start gives the first row without an address, the line end
// keeps the address it is given.
TEST(HitTestFillStyle, SetUpAndRoutines) {
    EXPECT_EQ(FillStyleSetupTable[FillStyleHitTest], SetUpHitTestFillStyle);
    EXPECT_EQ(AntiAliasFillStyleSetupTable[FillStyleHitTest], SetUpHitTestFillStyle);
    TestContext context;
    Context& c = *context.get();
    c.fillBounds = {3, 7, 9, 12};
    SetUpHitTestFillStyle(c, PixelFormat32Bit);
    EXPECT_EQ(c.fillStartRoutine, HitTestFillStart);
    EXPECT_EQ(c.spanRoutine, HitTestSpan);
    const RowCursor first = c.fillStartRoutine(c);
    EXPECT_EQ(first.row, 7);
    EXPECT_EQ(first.address, nullptr);
    uint8_t byte = 0;
    EXPECT_EQ(c.lineEndRoutine(c, RowCursor{&byte, 7}), &byte);
    c.pixelCount = 0;
    EXPECT_THROW(HitTestSpan(c, nullptr, 0, 1, 7), HitTestEnd);
    EXPECT_EQ(c.pixelCount, 1u);
}

}  // namespace
}  // namespace gravure
