#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <random>
#include <vector>

#include <xmmintrin.h>

#include "graduation/graduation_canvas.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::TestBitmap;
using test::TestContext;
using namespace graduation_test;

uint32_t ClampOracle(int64_t n, uint32_t entries) { return n < 0 ? 0 : n >= entries ? entries - 1 : uint32_t(n); }
uint32_t RepeatOracle(int64_t n, uint32_t entries) {
    const int64_t r = n % entries;
    return static_cast<uint32_t>(r < 0 ? r + entries : r);
}
uint32_t FoldOracle(int64_t n) { return static_cast<uint32_t>(n >= 0 ? n : -n - 1); }
uint32_t MirrorOracle(int64_t n, uint32_t entries) {
    int64_t r = n % (2 * entries);
    if (r < 0) r += 2 * entries;
    return static_cast<uint32_t>(r < entries ? r : 2 * entries - 1 - r);
}

// Axis-aligned frames of power-of-two extents with origins on 1/1024 pixel: the exact index at every pixel
// centre, computed plainly, against what each pixel format shows.
TEST(GraduatedFill, EntryAtEveryPixelCentreMatchesTheExactIndex) {
    std::mt19937 random(1010);
    for (int round = 0; round < 160; ++round) {
        const Format& format = Formats[round % 7];
        const bool square = round / 7 % 2 != 0;
        const bool longTable = random() % 2 != 0, repeat = random() % 2 != 0, across = random() % 2 != 0;
        const uint32_t entries = longTable ? 2048 : 256;
        const int32_t width = 37, height = 23;
        Canvas canvas(format, width, height, entries);
        const double a = std::ldexp(random() % 2 ? 1.0 : -1.0, static_cast<int>(random() % 5) + 1);
        const double b = std::ldexp(random() % 2 ? 1.0 : -1.0, static_cast<int>(random() % 5) + 1);
        const double ox = (static_cast<int32_t>(random() % (60 * 1024)) - 10 * 1024) / 1024.0;
        const double oy = (static_cast<int32_t>(random() % (40 * 1024)) - 10 * 1024) / 1024.0;
        const PathPoint p0{static_cast<int32_t>(ox * Px), static_cast<int32_t>(oy * Px)};
        // across: the first axis along y, so a linear graduation runs along x.
        const PathPoint p1 = across ? PathPoint{p0.x, p0.y + static_cast<int32_t>(a * Px)}
                                    : PathPoint{p0.x + static_cast<int32_t>(a * Px), p0.y};
        const PathPoint p2 = across ? PathPoint{p0.x + static_cast<int32_t>(b * Px), p0.y}
                                    : PathPoint{p0.x, p0.y + static_cast<int32_t>(b * Px)};
        const uint32_t style = (square ? 3u : 0u) | (repeat ? 0x80u : 0u);
        // Anti-aliased, every pixel of the whole-bitmap rectangle is fully covered and shows its entry too.
        ASSERT_EQ(SetAntialiasing(canvas.context, round % 3 == 2), 0);
        ASSERT_EQ(SetGraduatedFill(canvas.context, style, canvas.graduation(), &p0, &p1, &p2), 0);
        ASSERT_EQ(canvas.fillAll(), 0) << canvas.context.error();
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const double dx = x + 0.5 - ox, dy = y + 0.5 - oy;
                uint32_t index;
                if (square) {
                    // u along the first axis, v along the second, entries at their ends.
                    const int64_t nu = FloorOf(entries * (across ? dy : dx) / a);
                    const int64_t nv = FloorOf(entries * (across ? dx : dy) / b);
                    index = repeat ? std::max(MirrorOracle(nu, entries), MirrorOracle(nv, entries))
                                   : std::min(std::max(FoldOracle(nu), FoldOracle(nv)), entries - 1);
                } else {
                    const int64_t n = FloorOf(entries * (across ? dx : dy) / b);
                    index = repeat ? RepeatOracle(n, entries) : ClampOracle(n, entries);
                }
                ASSERT_EQ(canvas.bitmap.pixel(x, y), Revealed(format, index, y & 3))
                    << format.name << (square ? " square" : " linear") << (repeat ? " repeating" : "") << " N "
                    << entries << " a " << a << " b " << b << " origin " << ox << ", " << oy << " at " << x << ", " << y;
            }
        }
    }
}

TEST(GraduatedFill, TwoBitsPerPixelFailsAtTheFirstSpan) {
    TestContext context;
    TestBitmap bitmap(8, 8, 2);
    ASSERT_EQ(bitmap.attach(context), 0);
    std::vector<uint32_t> table(3 + 4 * 256);
    table[0] = 256;
    const PathPoint p0{0, 0}, p1{test::Pixels(4), 0}, p2{0, test::Pixels(4)};
    ASSERT_EQ(SetGraduatedFill(context, 0, reinterpret_cast<GraduationTable*>(table.data()), &p0, &p1, &p2), 0);
    const PathPoint corners[2] = {{0, 0}, {test::Pixels(8), test::Pixels(8)}};
    EXPECT_EQ(FillRectangle(context, corners), -1);
    EXPECT_EQ(context.error(), ErrorInvalidBitmapDepth);
}

TEST(GraduatedFill, SetUpRefusals) {
    Canvas canvas(Formats[5], 8, 8, 256);
    const PathPoint p0{0, 0}, p1{4 * Px, 0}, p2{0, 4 * Px};
    GraduationTable* table = canvas.graduation();
    EXPECT_EQ(SetGraduatedFill(canvas.context, 0, nullptr, &p0, &p1, &p2), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadParameters);
    EXPECT_EQ(SetGraduatedFill(canvas.context, 0, table, &p0, nullptr, &p2), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadParameters);
    EXPECT_EQ(SetPerspectiveGraduatedFill(canvas.context, 0, table, &p0, &p1, &p2, nullptr), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadParameters);
    EXPECT_EQ(SetGraduatedFill(canvas.context, 10 << 8, table, &p0, &p1, &p2), -1);  // add: refused
    EXPECT_EQ(canvas.context.error(), ErrorBadTransparencyStyle);
    EXPECT_EQ(SetGraduatedFill(canvas.context, 4, table, &p0, &p1, &p2), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadGraduationStyle);
    canvas.table[0] = 1000;
    EXPECT_EQ(SetGraduatedFill(canvas.context, 0, table, &p0, &p1, &p2), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadGraduationTable);
    // A failed set-up leaves no fill.
    EXPECT_EQ(canvas.fillAll(), -1);
    EXPECT_EQ(canvas.context.error(), ErrorUndefinedFillStyle);

    EXPECT_EQ(SetFillGeometry(canvas.context, &p0, &p1, nullptr), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadParameters);
    const uint8_t bytes[256] = {};
    EXPECT_EQ(SetGraduatedTransparency(canvas.context, 0x80, bytes, &p0, &p1, &p2), -1);  // repeat is byte 2
    EXPECT_EQ(canvas.context.error(), ErrorBadGraduationStyle);
    EXPECT_EQ(SetGraduatedTransparency(canvas.context, 0, nullptr, &p0, &p1, &p2), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadParameters);
    EXPECT_EQ(SetTransparencyGeometry(canvas.context, &p0, &p1, &p2), -1);  // no transparency fill
    EXPECT_EQ(canvas.context.error(), ErrorBadGraduationStyle);
}

// p1 = p0: the table's end colour, flat; SetFillGeometry with a degenerate frame keeps the old frame.
TEST(GraduatedFill, DegenerateFrames) {
    Canvas canvas(Formats[5], 8, 4, 256);
    const PathPoint p0{Px, 0}, p2{Px, 4 * Px};
    ASSERT_EQ(SetGraduatedFill(canvas.context, 0, canvas.graduation(), &p0, &p0, &p2), 0);
    ASSERT_EQ(canvas.fillAll(), 0);
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(canvas.bitmap.pixel(x, 2), 0x563412u);

    const PathPoint p1{Px, 4 * Px}, across{5 * Px, 0};
    ASSERT_EQ(SetGraduatedFill(canvas.context, 0, canvas.graduation(), &p0, &p1, &across), 0);
    ASSERT_EQ(SetFillGeometry(canvas.context, &p0, &p0, &across), 0);
    ASSERT_EQ(canvas.fillAll(), 0);
    EXPECT_EQ(canvas.bitmap.pixel(3, 1), Revealed(Formats[5], 160, 0));  // 256 (3.5 - 1) / 4

    const PathPoint corners[4] = {{0, 0}, {Px, 0}, {Px, Px}, {0, Px}};
    ASSERT_EQ(SetPerspectiveGraduatedFill(canvas.context, 0, canvas.graduation(), &corners[0], &corners[1],
                                          &corners[2], &corners[3]), 0);
    EXPECT_EQ(SetFillGeometry(canvas.context, &p0, &p1, &across), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadGraduationStyle);
}

// Four corners forming a parallelogram paint as three points p0 = c0, p1 = c1, p2 = c3 do, up to rounding.
TEST(GraduatedFill, ParallelogramOnFourCornersMatchesThreePoints) {
    for (uint32_t style : {0u, 3u, 0x83u}) {
        Canvas three(Formats[5], 40, 30, 256), four(Formats[5], 40, 30, 256);
        const PathPoint c[4] = {{3 * Px, 2 * Px}, {35 * Px, 10 * Px}, {27 * Px, 30 * Px}, {-5 * Px, 22 * Px}};
        const uint32_t fourStyle = style;
        ASSERT_EQ(SetGraduatedFill(three.context, style, three.graduation(), &c[0], &c[1], &c[3]), 0);
        ASSERT_EQ(SetPerspectiveGraduatedFill(four.context, fourStyle, four.graduation(), &c[0], &c[1], &c[2], &c[3]), 0);
        ASSERT_EQ(three.fillAll(), 0);
        ASSERT_EQ(four.fillAll(), 0);
        for (int32_t y = 0; y < 30; ++y) {
            for (int32_t x = 0; x < 40; ++x) {
                const int32_t a = three.bitmap.pixel(x, y) & 0xfff, b = four.bitmap.pixel(x, y) & 0xfff;
                ASSERT_LE(std::abs(a - b), 1) << style << " at " << x << ", " << y;
            }
        }
    }
}

// A per-pixel mix by a linear graduated transparency of 0 (opaque) and 255 (clear) halves: the colour
// fill shows exactly where the transparency table's index lies in the opaque half.
TEST(GraduatedTransparency, LinearValuesPlaceTheMix) {
    for (int round = 0; round < 8; ++round) {
        const bool repeat = (round & 1) != 0, approximated = (round & 2) != 0, antialiased = (round & 4) != 0;
        {
            Canvas canvas(Formats[5], 32, 8, 256);
            canvas.bitmap.fill(0);
            ASSERT_EQ(SetAntialiasing(canvas.context, antialiased), 0);
            uint8_t bytes[256];
            for (int i = 0; i < 256; ++i) bytes[i] = i < 128 ? 0 : 255;
            const PathPoint p0{4 * Px, 0}, p1{4 * Px, 8 * Px}, p2{12 * Px, 0};
            const PathPoint q3{12 * Px, 8 * Px};
            const uint32_t style = repeat ? 0x10000u : 0u;
            ASSERT_EQ(approximated ? SetPerspectiveGraduatedTransparency(canvas.context, style, bytes, &p0, &p1, &q3, &p2)
                                   : SetGraduatedTransparency(canvas.context, style, bytes, &p0, &p1, &p2),
                      0);
            // The colour fill: a linear graduation across the whole width under per-pixel mix (type 7).
            const PathPoint g0{0, 0}, g1{0, Px}, g2{32 * Px, 0};
            ASSERT_EQ(SetGraduatedFill(canvas.context, 7 << 8, canvas.graduation(), &g0, &g1, &g2), 0);
            ASSERT_EQ(canvas.fillAll(), 0) << canvas.context.error();
            for (int32_t x = 0; x < 32; ++x) {
                // Transparency index 256 (x + 0.5 - 4) / 8; the colour index 8 (x + 0.5).
                const int64_t n = FloorOf(256 * (x + 0.5 - 4) / 8);
                const uint32_t index = repeat ? RepeatOracle(n, 256) : ClampOracle(n, 256);
                const uint32_t expected = index < 128 ? Revealed(Formats[5], 8 * x + 4, 0) & 0xffffff : 0;
                EXPECT_EQ(canvas.bitmap.pixel(x, 3) & 0xffffff, expected)
                    << x << (repeat ? " repeating" : "") << (approximated ? " per row" : "")
                    << (antialiased ? " anti-aliased" : "");
            }
        }
    }
}

// A degenerate transparency frame leaves no transparency fill: the per-pixel type takes the last byte.
TEST(GraduatedTransparency, DegenerateFrameUsesTheLastByte) {
    Canvas canvas(Formats[5], 8, 4, 256);
    canvas.bitmap.fill(0);
    uint8_t bytes[256] = {};
    bytes[255] = 255;
    const PathPoint p0{0, 0}, p2{0, 4 * Px};
    ASSERT_EQ(SetGraduatedTransparency(canvas.context, 0, bytes, &p0, &p0, &p2), 0);
    const PathPoint p1{4 * Px, 0};
    EXPECT_EQ(SetTransparencyGeometry(canvas.context, &p0, &p2, &p0), 0);  // degenerate: nothing to do
    EXPECT_EQ(SetTransparencyGeometry(canvas.context, &p0, &p2, &p1), -1);  // no transparency fill
    EXPECT_EQ(canvas.context.error(), ErrorBadGraduationStyle);
    ASSERT_EQ(SetTransparentColour(canvas.context, 0x00ffffff, 7), 0);
    ASSERT_EQ(canvas.fillAll(), 0);
    EXPECT_EQ(canvas.bitmap.pixel(3, 1) & 0xffffff, 0u);  // fully transparent
}

// An ellipse over 2^31 pixels wide: the rows' chord half width converts to the integer indefinite, and the chord
// ends take it with wrapping arithmetic (the sanitizer build stops at a negation that overflows). The colour and
// the transparency forms both paint; the rows beyond the ellipse's height take the outer entry.
TEST(GraduatedFill, RadialChordWiderThanTheConversionRange) {
    const MatrixRecord wide{0x7fffffff, 0, 0, 0x10000, 0, 0, 0, 0};  // x scaled by almost 2^15
    const PathPoint p0{0, 0}, p1{0x7fffffff, 0}, p2{0, 2 * Px};
    for (const bool transparency : {false, true}) {
        Canvas canvas(Formats[5], 8, 4, 256);
        canvas.bitmap.fill(0);
        uint8_t bytes[256] = {};
        bytes[255] = 255;  // clear at the outer entry, opaque inside
        ASSERT_EQ(SetMatrix(canvas.context, &wide), 0);
        if (transparency) {
            ASSERT_EQ(SetGraduatedTransparency(canvas.context, 1, bytes, &p0, &p1, &p2), 0);
            test::SetDeviceMatrix(canvas.context);
            const PathPoint g0{0, 0}, g1{0, Px}, g2{8 * Px, 0};
            ASSERT_EQ(SetGraduatedFill(canvas.context, 7 << 8, canvas.graduation(), &g0, &g1, &g2), 0);
        } else {
            ASSERT_EQ(SetGraduatedFill(canvas.context, 1, canvas.graduation(), &p0, &p1, &p2), 0);
            test::SetDeviceMatrix(canvas.context);
        }
        ASSERT_EQ(canvas.fillAll(), 0) << canvas.context.error();
        for (int32_t y = 2; y < 4; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                const uint32_t expected = transparency ? 0u : Revealed(Formats[5], 255, 0);
                EXPECT_EQ(canvas.bitmap.pixel(x, y) & 0xffffff, expected)
                    << (transparency ? "transparency" : "colour") << " at " << x << ", " << y;
            }
        }
    }
}

// With every exception unmasked, set-ups and painting trap nowhere, ordinary frames and frames whose steps
// overflow alike, and the host's control word comes back whole.
TEST(GraduatedFill, PaintsWithExceptionsUnmasked) {
    const MatrixRecord tiny{1, 0, 0, 1, 0, 0, 0, 0};  // 2^-16: a one-unit axis is 2^-30 pixel
    const MatrixRecord device{0x10000, 0, 0, 0x10000, 0, 0, 0, 0};
    for (const Format& format : Formats) {
        for (int round = 0; round < 4; ++round) {
            const bool antialiased = (round & 1) != 0, extreme = (round & 2) != 0;
            Canvas canvas(format, 20, 10, 256);
            SetAntialiasing(canvas.context, antialiased);
            PathPoint p0{2 * Px + 77, Px}, p1{9 * Px, 3 * Px}, p2{-Px, 8 * Px};
            // A trapezoid with horizontal sides: the per-row form.
            const PathPoint c0{2 * Px, Px}, c1{9 * Px, Px}, c2{12 * Px, 8 * Px}, c3{-Px, 8 * Px};
            uint8_t bytes[256];
            BuildTransparencyTable(canvas.context, 0, 255, bytes);
            if (extreme) {
                ASSERT_EQ(SetMatrix(canvas.context, &tiny), 0);
                p1 = {p0.x + 1, p0.y};
                p2 = {p0.x, p0.y + 1};
            }
            const uint32_t host = _mm_getcsr();
            feenableexcept(FE_ALL_EXCEPT);
            const uint32_t unmasked = _mm_getcsr();
            int32_t results[6];
            results[0] = SetGraduatedTransparency(canvas.context, 0, bytes, &p0, &p2, &p1);
            results[1] = SetGraduatedFill(canvas.context, 7 << 8, canvas.graduation(), &p0, &p1, &p2);
            // The fill's terms stay as set up; the shape is painted in pixels again.
            if (extreme) SetMatrix(canvas.context, &device);
            results[2] = canvas.fillAll();
            results[3] = SetPerspectiveGraduatedFill(canvas.context, 0x83, canvas.graduation(), &c0, &c1, &c2, &c3);
            results[4] = canvas.fillAll();
            results[5] = SetGraduatedFill(canvas.context, 0x01, canvas.graduation(), &p0, &p1, &p2);  // radial terms
            const uint32_t after = _mm_getcsr();
            _mm_setcsr(host);
            for (int32_t result : results) EXPECT_EQ(result, 0) << format.name << " " << canvas.context.error();
            EXPECT_EQ(after, unmasked) << format.name;
        }
    }
}

}  // namespace
}  // namespace gravure
