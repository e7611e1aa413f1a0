#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <vector>

#include <xmmintrin.h>

#include "bitmapfill/texture_stepping.h"
#include "blend/transparency_types.h"
#include "context/context.h"
#include "raster/span_selection.h"
#include "support/test_support.h"

namespace gravure {
namespace {

constexpr int32_t Px = 16384;  // user units per pixel under the device matrix

uint64_t Packed(double x, double y) {
    return static_cast<uint32_t>(static_cast<int32_t>(x * Px)) |
           uint64_t{static_cast<uint32_t>(static_cast<int32_t>(y * Px))} << 32;
}

// A 32-bit destination and a 32-bit table whose entry i shows i.
struct Canvas {
    test::TestContext context;
    test::TestBitmap bitmap;
    std::vector<uint32_t> table;
    Canvas(int32_t width, int32_t height, uint32_t entries = 256) : bitmap(width, height, 32), table(3 + entries) {
        EXPECT_EQ(bitmap.attach(context), 0);
        test::SetDeviceMatrix(context);
        table[0] = entries;
        table[2] = 0x00123456;
        for (uint32_t i = 0; i < entries; ++i) table[3 + i] = 0x00a50000u | i;
    }
    Context& c() { return *context.get(); }
    GraduationTable* graduation() { return reinterpret_cast<GraduationTable*>(table.data()); }
    int32_t fillAll() {
        const PathPoint corners[2] = {{0, 0}, {bitmap.width() * Px, bitmap.height() * Px}};
        return FillRectangle(context, corners);
    }
};

int32_t Nearest(double value) { return static_cast<int32_t>(std::nearbyint(value)); }
uint32_t Clamped(int32_t k, int32_t n) { return static_cast<uint32_t>(k < 0 ? 0 : k > n - 1 ? n - 1 : k); }

// Frame: the circle of radius 4 pixels around the centre of pixel (10, 10).
constexpr double Cx = 10.5, Cy = 10.5, R = 4;
struct Frame {
    uint64_t p0 = Packed(Cx, Cy), p1 = Packed(Cx + R, Cy), p2 = Packed(Cx, Cy + R);
};

TEST(TwoCircleSetUp, StyleFlagsAndTerms) {
    Canvas canvas(24, 24);
    const Frame f;
    // Type 0: the fill's own transparency masks; a type: combined with it.
    ASSERT_EQ(SetTwoCircleGraduatedFill(canvas.context, 0, canvas.graduation(), f.p0, f.p1, f.p2, Packed(Cx + 12, Cy),
                                        Packed(Cx + 16, Cy)), 0);
    EXPECT_EQ(canvas.c().transparencyStyle, StyleMaskByOwnTransparency);
    const TwoCircleTerms& terms = canvas.c().multiColour.twoCircleFillTerms;
    EXPECT_DOUBLE_EQ(terms.circleCentre[0], 3.0);
    EXPECT_DOUBLE_EQ(terms.circleCentre[1], 0.0);
    EXPECT_DOUBLE_EQ(terms.radiusChange, 0.0);
    EXPECT_DOUBLE_EQ(terms.quadraticCoefficient, 9.0);
    EXPECT_EQ(canvas.c().spanIndex, 1079u);
    EXPECT_EQ(canvas.c().fillKind, 30u);
    ASSERT_EQ(SetTwoCircleGraduatedFill(canvas.context, 0x0701, canvas.graduation(), f.p0, f.p1, f.p2,
                                        Packed(Cx + 12, Cy), Packed(Cx + 16, Cy)), 0);
    EXPECT_EQ(canvas.c().transparencyStyle, 7 | StyleCombineOwnTransparency);
    EXPECT_EQ(canvas.c().spanIndex, 1082u);
    // A second circle holding the first (Q < 0): the type alone.
    ASSERT_EQ(SetTwoCircleGraduatedFill(canvas.context, 7 << 8, canvas.graduation(), f.p0, f.p1, f.p2, f.p0,
                                        Packed(Cx + 8, Cy)), 0);
    EXPECT_EQ(canvas.c().transparencyStyle, 7u);
    EXPECT_DOUBLE_EQ(canvas.c().multiColour.twoCircleFillTerms.quadraticCoefficient, -1.0);

    // Four corners of the unit square around the frame: a square maps per row (approximated).
    ASSERT_EQ(SetPerspectiveTwoCircleGraduatedFill(canvas.context, 1, canvas.graduation(), Packed(2, 2), Packed(10, 2),
                                                   Packed(10, 10), Packed(2, 10), Packed(6, 6), Packed(14, 6)), 0);
    EXPECT_EQ(canvas.c().spanIndex, 1079u + 1 + 3);
    EXPECT_EQ(canvas.c().fillKind, 31u);
    EXPECT_DOUBLE_EQ(canvas.c().multiColour.twoCircleFillTerms.circleCentre[0], 0.5);
    EXPECT_DOUBLE_EQ(canvas.c().multiColour.twoCircleFillTerms.radiusChange, 0.0);
}

TEST(TwoCircleSetUp, RefusalsAndDegenerateFrames) {
    Canvas canvas(8, 8);
    const Frame f;
    EXPECT_EQ(SetTwoCircleGraduatedFill(canvas.context, 0, nullptr, f.p0, f.p1, f.p2, f.p0, f.p1), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadParameters);
    EXPECT_EQ(SetTwoCircleGraduatedFill(canvas.context, 10 << 8, canvas.graduation(), f.p0, f.p1, f.p2, f.p0, f.p1), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadTransparencyStyle);
    canvas.table[0] = 300;
    EXPECT_EQ(SetTwoCircleGraduatedFill(canvas.context, 0, canvas.graduation(), f.p0, f.p1, f.p2, f.p0, f.p1), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadGraduationTable);
    EXPECT_EQ(canvas.fillAll(), -1);
    EXPECT_EQ(canvas.context.error(), ErrorUndefinedFillStyle);
    canvas.table[0] = 256;
    EXPECT_EQ(SetTwoCircleGraduatedTransparency(canvas.context, 0, nullptr, f.p0, f.p1, f.p2, f.p0, f.p1), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadParameters);

    // Degenerate: the end colour flat; a transparency of the table's last byte.
    ASSERT_EQ(SetTwoCircleGraduatedFill(canvas.context, 0, canvas.graduation(), f.p0, f.p0, f.p2, f.p0, f.p1), 0);
    ASSERT_EQ(canvas.fillAll(), 0);
    EXPECT_EQ(canvas.bitmap.pixel(3, 3), 0x563412u);
    uint8_t bytes[2048] = {};
    bytes[255] = 200;
    bytes[2047] = 100;
    ASSERT_EQ(SetTwoCircleGraduatedTransparency(canvas.context, 0, bytes, f.p0, f.p1, f.p1, f.p0, f.p1), 0);
    EXPECT_EQ(canvas.c().transparencyKind, 0u);
    EXPECT_EQ(canvas.c().graduationTransparencyValue, 200);
    ASSERT_EQ(SetTwoCircleGraduatedTransparency(canvas.context, 1, bytes, f.p0, f.p1, f.p1, f.p0, f.p1), 0);
    EXPECT_EQ(canvas.c().graduationTransparencyValue, 100);
    ASSERT_EQ(SetTwoCircleGraduatedTransparency(canvas.context, 0x101, bytes, f.p0, f.p1, f.p2, f.p0, f.p1), 0);
    EXPECT_EQ(canvas.c().transparencyKind, 47u);
    EXPECT_EQ(canvas.c().multiColour.twoCircleTransparencyCount, 2048u);
}

// Concentric circles of radii 1 and 2 frame units: t = r - 1 at frame radius r, the inner root clamped to 0.
TEST(TwoCircleSpans, ConcentricCirclesGraduateByRadius) {
    for (bool repeat : {false, true}) {
        Canvas canvas(24, 24);
        const Frame f;
        ASSERT_EQ(SetTwoCircleGraduatedFill(canvas.context, repeat ? 1 : 0, canvas.graduation(), f.p0, f.p1, f.p2,
                                            f.p0, Packed(Cx + 2 * R, Cy)), 0);
        ASSERT_EQ(canvas.fillAll(), 0) << canvas.context.error();
        for (int32_t y = 0; y < 24; ++y) {
            for (int32_t x = 0; x < 24; ++x) {
                const double u = (x + 0.5 - Cx) / R, v = (y + 0.5 - Cy) / R;
                const double r = std::sqrt(u * u + v * v);
                const int32_t k = Nearest((r - 1) * 256);
                const uint32_t index = repeat ? static_cast<uint32_t>(k) & 255 : Clamped(k, 256);
                // Inside the first circle only the root t < 0 has a non-negative radius: repeating wraps it.
                ASSERT_EQ(canvas.bitmap.pixel(x, y), 0x00a50000u | index) << x << ", " << y << (repeat ? " repeating" : "");
            }
        }
        // t = 1 on the second circle: entry 256, wrapped to 0 when repeating.
        EXPECT_EQ(canvas.bitmap.pixel(18, 10), 0x00a50000u | (repeat ? 0 : 255));
    }
}

// Unit circles moving from the origin to (3, 0) (L = 0, every t accepted): t is the larger root of
// (u - 3t)^2 + v^2 = 1; beyond |v| = 1 no circle passes and the pixel is clear grey.
TEST(TwoCircleSpans, EqualRadiiSweepABand) {
    Canvas canvas(40, 24);
    const Frame f;
    ASSERT_EQ(SetTwoCircleGraduatedFill(canvas.context, 0, canvas.graduation(), f.p0, f.p1, f.p2,
                                        Packed(Cx + 3 * R, Cy), Packed(Cx + 4 * R, Cy)), 0);
    // Painted under its own transparency as a mask: read the span routine's pixels straight.
    canvas.c().transparencyStyle = 0;
    ASSERT_EQ(canvas.fillAll(), 0) << canvas.context.error();
    for (int32_t y = 0; y < 24; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
            const double u = (x + 0.5 - Cx) / R, v = (y + 0.5 - Cy) / R;
            if (std::fabs(v) > 1) {
                ASSERT_EQ(canvas.bitmap.pixel(x, y), 0xff808080u) << x << ", " << y;
                continue;
            }
            const double t = (u + std::sqrt(1 - v * v)) / 3;
            ASSERT_EQ(canvas.bitmap.pixel(x, y), 0x00a50000u | Clamped(Nearest(t * 256), 256)) << x << ", " << y;
        }
    }
}

// The four-point form of a square frame equals the three-point form.
TEST(TwoCircleSpans, SquareOnFourCornersMatchesThreePoints) {
    Canvas three(24, 24), four(24, 24);
    const Frame f;
    const uint64_t centre = Packed(Cx + 1, Cy + 2), rim = Packed(Cx + 1, Cy + 2 + 1.5 * R);
    ASSERT_EQ(SetTwoCircleGraduatedFill(three.context, 0, three.graduation(), f.p0, f.p1, f.p2, centre, rim), 0);
    // Corners (0, 0), (1, 0), (1, 1), (0, 1) of the frame: frame coordinates of the four-point form.
    ASSERT_EQ(SetPerspectiveTwoCircleGraduatedFill(four.context, 0, four.graduation(), f.p0, f.p1,
                                                   Packed(Cx + R, Cy + R), f.p2, centre, rim), 0);
    three.c().transparencyStyle = four.c().transparencyStyle = 0;
    ASSERT_EQ(three.fillAll(), 0);
    ASSERT_EQ(four.fillAll(), 0) << four.context.error();
    for (int32_t y = 0; y < 24; ++y) {
        for (int32_t x = 0; x < 24; ++x) {
            const int32_t a = three.bitmap.pixel(x, y) & 0xff, b = four.bitmap.pixel(x, y) & 0xff;
            ASSERT_LE(std::abs(a - b), 1) << x << ", " << y;
        }
    }
}

// The transparency generator: 255 outside the cone (the colour fill's pixels mixed away), the table's byte
// inside, three points and four points per row.
TEST(TwoCircleTransparency, OutsideIsClearInsideTakesTheTable) {
    for (bool perspective : {false, true}) {
        Canvas canvas(40, 24);
        canvas.bitmap.fill(0);
        uint8_t bytes[256];
        for (int i = 0; i < 256; ++i) bytes[i] = i < 128 ? 0 : 255;
        const Frame f;
        const uint64_t centre = Packed(Cx + 3 * R, Cy), rim = Packed(Cx + 4 * R, Cy);
        ASSERT_EQ(perspective ? SetPerspectiveTwoCircleGraduatedTransparency(canvas.context, 0, bytes, f.p0, f.p1,
                                                                             Packed(Cx + R, Cy + R), f.p2, centre, rim)
                              : SetTwoCircleGraduatedTransparency(canvas.context, 0, bytes, f.p0, f.p1, f.p2, centre, rim),
                  0);
        EXPECT_EQ(canvas.c().transparencyKind, perspective ? 46u : 44u);
        ASSERT_EQ(SetTransparentColour(canvas.context, 0x00ffffff, 7), 0);  // per-pixel mix of white
        ASSERT_EQ(canvas.fillAll(), 0) << canvas.context.error();
        for (int32_t y = 0; y < 24; ++y) {
            for (int32_t x = 0; x < 40; ++x) {
                const double u = (x + 0.5 - Cx) / R, v = (y + 0.5 - Cy) / R;
                const double t = (u + std::sqrt(1 - v * v)) / 3;
                if (std::fabs(std::fabs(t * 256) - 128) < 2 || std::fabs(std::fabs(v) - 1) < 0.05) continue;
                const bool opaque = std::fabs(v) <= 1 && Clamped(Nearest(t * 256), 256) < 128;
                ASSERT_EQ(canvas.bitmap.pixel(x, y) & 0xffffff, opaque ? 0xffffffu : 0u) << x << ", " << y;
            }
        }
    }
}

TEST(TwoCircleSpans, PaintsWithExceptionsUnmasked) {
    Canvas canvas(24, 24);
    canvas.bitmap.fill(0);
    const Frame f;
    uint8_t bytes[256] = {};
    const uint32_t host = _mm_getcsr();
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    const uint32_t unmasked = _mm_getcsr();
    int32_t results[6];
    // Q = 0 (|K| = |L|) and b = 0 somewhere: the linear branch divides by zero.
    results[0] = SetTwoCircleGraduatedFill(canvas.context, 0x0100, canvas.graduation(), f.p0, f.p1, f.p2,
                                           Packed(Cx + 2 * R, Cy), Packed(Cx + 5 * R, Cy));
    results[1] = canvas.fillAll();
    results[2] = SetTwoCircleGraduatedTransparency(canvas.context, 0, bytes, f.p0, f.p1, f.p2, f.p0, f.p1);
    results[3] = canvas.fillAll();
    results[4] = SetPerspectiveTwoCircleGraduatedFill(canvas.context, 1, canvas.graduation(), Packed(2, 2),
                                                      Packed(20, 2), Packed(14, 20), Packed(8, 20), f.p0, f.p1);
    results[5] = canvas.fillAll();
    const uint32_t after = _mm_getcsr();
    _mm_setcsr(host);
    for (int32_t result : results) EXPECT_EQ(result, 0) << canvas.context.error();
    EXPECT_EQ(after & ~uint32_t{_MM_EXCEPT_MASK}, unmasked & ~uint32_t{_MM_EXCEPT_MASK});
}

}  // namespace
}  // namespace gravure

namespace gravure {
namespace {

// Kinds 45 and 48 driven straight on slot 1: concentric circles of radius 1 and 2 (K = 0, L = 1, Q = -1),
// the frame point of pixel x A + M / (x + 1/2 + D) with A = (-1.5, 0.4), M = (30, -8), D = 10.5, and a table
// whose byte i is i. The Part's roots give t = |p| - 1; k = t·256 to nearest, clamped or masked.
TEST(TwoCircleTransparency, ExactFormsDividePerPixel) {
    for (bool repeat : {false, true}) {
        Canvas canvas(24, 24);
        uint8_t bytes[256];
        for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(i);
        const Frame f;
        ASSERT_EQ(SetTwoCircleGraduatedTransparency(canvas.context, repeat ? 0x100 : 0, bytes, f.p0, f.p1, f.p2, f.p0,
                                                    Packed(Cx + 2 * R, Cy)), 0);
        Context& c = canvas.c();
        ASSERT_EQ(c.transparencyKind, repeat ? 47u : 44u);
        const TwoCircleTerms& terms = c.multiColour.twoCircleTransparencyTerms;
        ASSERT_EQ(terms.circleCentre[0], 0.0);
        ASSERT_EQ(terms.circleCentre[1], 0.0);
        ASSERT_EQ(terms.radiusChange, 1.0);
        ASSERT_EQ(terms.quadraticCoefficient, -1.0);
        MappingBlock& block = c.slots.mappingNumerators[SlotTransparency];
        block.termX[0] = -1.5;
        block.termX[1] = 0.4;
        block.termY[0] = block.termY[1] = 0;
        block.termConst[0] = 30;
        block.termConst[1] = -8;
        block.denominator[0] = 0;
        block.denominator[1] = 10.5;
        c.transparencyStyle = 7 | 1u << 30;
        c.fillBounds.y0 = 0;
        c.savedFillStartRoutine = [](Context&) { return RowCursor{nullptr, 0}; };
        const SpanRoutine generator = TransparencySetupTable[c.transparencyKind + 1](c);
        EXPECT_EQ(c.fillStartRoutine, StartPerspectiveTransparency);
        EXPECT_EQ(c.lineEndRoutine, StepPerspectiveTransparency);
        c.fillStartRoutine(c);
        std::vector<uint32_t> row(40, 0);
        generator(c, reinterpret_cast<uint8_t*>(row.data()), 0, 40, 0);
        bool below = false;
        for (int32_t x = 0; x < 40; ++x) {
            const double u = -1.5 + 30 / (x + 11.0), v = 0.4 + -8 / (x + 11.0);
            // b = 1, c = |p|² - 1, disc = b² + c; (b + s) / Q is a negative radius, so t = (b - s) / Q.
            const double cc = u * u + v * v - 1, s = std::sqrt(1 + cc), t = (1 - s) / -1.0;
            const int32_t k = Nearest(t * 256);
            below = below || k < 0;
            const uint32_t expected = repeat ? static_cast<uint32_t>(k) & 255 : Clamped(k, 256);
            EXPECT_EQ(row[x] >> 24, expected) << repeat << " at " << x;
        }
        EXPECT_TRUE(below);  // inside the first circle: clamped to 0, or wrapped
    }
}

// On a general quadrilateral through the public entries, with every exception unmasked; clamped, the centre
// of the circles (t < 0) takes entry 0 and is opaque.
TEST(TwoCircleTransparency, ExactFormsPaintWithExceptionsUnmasked) {
    Canvas canvas(40, 40);
    uint8_t bytes[256];
    for (int i = 0; i < 256; ++i) bytes[i] = i < 128 ? 0 : 255;
    std::vector<int32_t> results;
    std::vector<uint32_t> kinds, centres;
    EXPECT_TRUE(test::RunWithExceptionsUnmasked([&] {
        for (uint32_t style : {0u, 0x100u}) {
            // p0 (10.5, 10.5), p1 four pixels right, the fourth corner pulled out: no square, so exact.
            results.push_back(SetPerspectiveTwoCircleGraduatedTransparency(
                canvas.context, style, bytes, Packed(Cx, Cy), Packed(Cx + R, Cy), Packed(Cx + R + 2, Cy + R + 1),
                Packed(Cx, Cy + R), Packed(Cx, Cy), Packed(Cx + 2 * R, Cy)));
            kinds.push_back(canvas.c().transparencyKind);
            results.push_back(SetTransparentColour(canvas.context, 0x00ffffff, 7));
            canvas.bitmap.fill(0);
            results.push_back(canvas.fillAll());
            centres.push_back(canvas.bitmap.pixel(10, 10) & 0xffffff);
        }
    }));
    for (int32_t result : results) EXPECT_EQ(result, 0) << canvas.context.error();
    EXPECT_EQ(kinds, (std::vector<uint32_t>{45, 48}));
    EXPECT_EQ(centres[0], 0xffffffu);  // clamped: entry 0
}

// Fill kind 32 on a general quadrilateral, exceptions unmasked: the circles' centre takes entry 0 (clamped).
TEST(TwoCircleSpans, ExactFormPaintsWithExceptionsUnmasked) {
    Canvas canvas(40, 40);
    canvas.bitmap.fill(0);
    int32_t set = -1, filled = -1;
    uint32_t kind = 0;
    EXPECT_TRUE(test::RunWithExceptionsUnmasked([&] {
        set = SetPerspectiveTwoCircleGraduatedFill(canvas.context, 0, canvas.graduation(), Packed(Cx, Cy),
                                                   Packed(Cx + R, Cy), Packed(Cx + R + 2, Cy + R + 1), Packed(Cx, Cy + R),
                                                   Packed(Cx, Cy), Packed(Cx + 2 * R, Cy));
        kind = canvas.c().fillKind;
        filled = canvas.fillAll();
    }));
    EXPECT_EQ(set, 0);
    EXPECT_EQ(filled, 0) << canvas.context.error();
    EXPECT_EQ(kind, 32u);
    EXPECT_EQ(canvas.bitmap.pixel(10, 10) & 0xffffff, 0x00a50000u);
}

}  // namespace
}  // namespace gravure
