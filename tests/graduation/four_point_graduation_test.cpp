#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "graduation/graduated_fill_setup.h"
#include "graduation/graduation_canvas.h"
#include "graduation/linear_spans.h"
#include "graduation/radial_spans.h"
#include "graduation/square_spans.h"
#include "graduation/square_transparency.h"
#include "raster/span_selection.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using namespace graduation_test;

// A context whose slot-0 exact mapping is given directly, over a 32-bit table whose entry i is i.
struct ExactFixture {
    TestContext context;
    std::vector<uint32_t> table = std::vector<uint32_t>(2048);
    Context& c() { return *context.get(); }
    ExactFixture(double au, double av, double mu, double mv, double d) {
        for (uint32_t i = 0; i < 2048; ++i) table[i] = i;
        c().graduation.graduationTable = table.data();
        MappingBlock& m = c().slots.mappingNumerators[SlotFill];
        m.termX[0] = au;
        m.termX[1] = av;
        m.runningNumerator[0] = mu;
        m.runningNumerator[1] = mv;
        m.runningDenominator = d;
    }
    std::vector<uint32_t> paint(SpanRoutine span, int32_t firstX, int32_t endX) {
        std::vector<uint32_t> row(endX);
        span(c(), reinterpret_cast<uint8_t*>(row.data()), firstX, endX, 0);
        return row;
    }
};

constexpr uint32_t Exact32(bool longTable, bool repeat) { return PixelFormat32Bit + 16 + 24 * longTable + 48 * repeat; }

TEST(PerspectiveGraduation, DivisionsAndHorizonsOfSinglePixels) {
    // A_v = 0, M_v = 512, D = -1/2: pixel 2 has w = 2 and position 256, pixel 3 position 170.67.
    ExactFixture linear(0, 0, 0, 512, -0.5);
    std::vector<uint32_t> row = linear.paint(LinearGraduationSpanTable[Exact32(false, false)], 2, 4);
    EXPECT_EQ(row[2], 255u);
    EXPECT_EQ(row[3], 170u);
    // w = 1 at pixel 0: position 300.2 repeats to 44; -0.25 to 255; the horizon pixel (w = 0) takes entry 0.
    ExactFixture repeating(0, 0, 0, 300.2, 0.5);
    EXPECT_EQ(repeating.paint(LinearGraduationSpanTable[Exact32(false, true)], 0, 1)[0], 44u);
    ExactFixture below(0, -0.25, 0, 0, 0.5);
    EXPECT_EQ(below.paint(LinearGraduationSpanTable[Exact32(false, true)], 0, 1)[0], 255u);
    ExactFixture horizon(0, 0, 0, 512, -2.5);
    row = horizon.paint(LinearGraduationSpanTable[Exact32(true, false)], 0, 4);
    EXPECT_EQ(row[2], 0u);
    EXPECT_EQ(row[3], 512u);

    // Square: M = (512, 0), D = -1/2: u = 256 at pixel 2 (255.5 rounds to the even 256, clamped to 255).
    ExactFixture square(0, 0, 512, 0, -0.5);
    row = square.paint(SquareGraduationSpanTable[Exact32(false, false)], 2, 4);
    EXPECT_EQ(row[2], 255u);
    EXPECT_EQ(row[3], 170u);
    // The horizon: the last entry clamped, entry 0 repeating.
    ExactFixture squareHorizon(0, 0, 512, 0, -2.5);
    EXPECT_EQ(squareHorizon.paint(SquareGraduationSpanTable[Exact32(true, false)], 2, 3)[2], 2047u);
    EXPECT_EQ(squareHorizon.paint(SquareGraduationSpanTable[Exact32(false, true)], 2, 3)[2], 0u);
    // u = -0.25: cell -1 folds to entry 0.
    ExactFixture negative(-0.25, 0.5, 0, 0, 0.5);
    EXPECT_EQ(negative.paint(SquareGraduationSpanTable[Exact32(false, false)], 0, 1)[0], 0u);
    for (const auto& [cell, entry] : {std::pair{256, 255u}, {511, 0u}, {512, 0u}, {-256, 255u}}) {
        EXPECT_EQ((SquareCellIndex<256, true>(cell, 0)), entry) << cell;
    }

    // Radial: |A + M / w|^2 with A = (0, 0), M = (0, 160), w = x + D at the left edge: q = (160 / w)^2.
    ExactFixture radial(0, 0, 0, 160, 0.0);
    row = radial.paint(RadialGraduationSpanTable[Exact32(false, false)], 0, 4);
    EXPECT_EQ(row[0], 255u);  // the horizon
    EXPECT_EQ(row[1], 160u);  // q = 160^2
    EXPECT_EQ(row[2], 80u);
    EXPECT_EQ(row[3], 53u);  // q = 2844.4, truncated
    row = radial.paint(RadialGraduationSpanTable[Exact32(false, true)], 0, 2);
    EXPECT_EQ(row[0], 0u);
    EXPECT_EQ(row[1], 160u);
}

// The frame coordinates of a point for corners mapped to (0, 0), (1, 0), (1, 1), (0, 1): the inverse of the
// square-to-quadrilateral homography, in long double.
struct Homography {
    long double m[3][3];
    explicit Homography(const long double (&p)[4][2]) {
        const long double dx1 = p[1][0] - p[2][0], dx2 = p[3][0] - p[2][0], dx3 = p[0][0] - p[1][0] + p[2][0] - p[3][0];
        const long double dy1 = p[1][1] - p[2][1], dy2 = p[3][1] - p[2][1], dy3 = p[0][1] - p[1][1] + p[2][1] - p[3][1];
        const long double det = dx1 * dy2 - dx2 * dy1;
        const long double g = (dx3 * dy2 - dx2 * dy3) / det, h = (dx1 * dy3 - dx3 * dy1) / det;
        const long double f[3][3] = {{p[1][0] - p[0][0] + g * p[1][0], p[3][0] - p[0][0] + h * p[3][0], p[0][0]},
                                     {p[1][1] - p[0][1] + g * p[1][1], p[3][1] - p[0][1] + h * p[3][1], p[0][1]},
                                     {g, h, 1}};
        // The adjugate inverts it up to a factor, which the division removes.
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
                m[i][j] = f[r0][c0] * f[r1][c1] - f[r0][c1] * f[r1][c0];
            }
        }
    }
    void map(long double x, long double y, long double& u, long double& v) const {
        const long double w = m[2][0] * x + m[2][1] * y + m[2][2];
        u = (m[0][0] * x + m[0][1] * y + m[0][2]) / w;
        v = (m[1][0] * x + m[1][1] * y + m[1][2]) / w;
    }
};

bool NearWhole(long double value, long double margin) {
    return std::fabs(value - std::nearbyint(value)) < margin;
}

uint32_t FoldOracle(int64_t n) { return static_cast<uint32_t>(n >= 0 ? n : -n - 1); }
uint32_t MirrorOracle(int64_t n, uint32_t entries) {
    int64_t r = n % (2 * entries);
    if (r < 0) r += 2 * entries;
    return static_cast<uint32_t>(r < entries ? r : 2 * entries - 1 - r);
}
uint32_t IntegerRoot(uint64_t n) {
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
    while (r * r > n) --r;
    while ((r + 1) * (r + 1) <= n) ++r;
    return static_cast<uint32_t>(r);
}

// The index of a pixel for a shape's oracle; false where the sample lies within a hair of an index boundary.
bool OracleIndex(uint32_t shape, bool repeat, uint32_t entries, long double u, long double v, uint32_t& index,
                 bool roundedRoot) {
    if (shape == 0) {
        const long double p = entries * v;
        if (NearWhole(p, 1e-6L)) return false;
        const int64_t n = static_cast<int64_t>(std::floor(p));
        index = repeat ? static_cast<uint32_t>(n & (entries - 1)) : n < 0 ? 0 : n >= entries ? entries - 1 : uint32_t(n);
    } else if (shape == 3) {
        const long double pu = entries * u, pv = entries * v;
        if (NearWhole(pu, 1e-6L) || NearWhole(pv, 1e-6L)) return false;
        const int64_t nu = static_cast<int64_t>(std::floor(pu)), nv = static_cast<int64_t>(std::floor(pv));
        index = repeat ? std::max(MirrorOracle(nu, entries), MirrorOracle(nv, entries))
                       : std::min(std::max(FoldOracle(nu), FoldOracle(nv)), entries - 1);
    } else {
        // Radius 1 is 256 units clamped, N repeating.
        const long double scale = repeat ? entries : 256, q = scale * scale * (u * u + v * v);
        if (repeat) {
            // The exact kinds truncate the root, the per-row kinds round it.
            const long double root = std::sqrt(q) + (roundedRoot ? 0.5L : 0.0L);
            if (NearWhole(root, 1e-3L) || q > 1e14L) return false;
            index = static_cast<uint32_t>(std::floor(root)) & (entries - 1);
        } else {
            if (NearWhole(q, 1e-4L)) return false;
            const uint64_t s = static_cast<uint64_t>(std::floor(q));
            index = s >= 65536 ? entries - 1 : entries == 256 ? IntegerRoot(s) : IntegerRoot(64 * s + 32);
        }
    }
    return true;
}

// A convex quadrilateral over most of a 48 x 40 destination, its corners on 1/256 pixel; a trapezoid with
// horizontal parallel sides takes the per-row form, which is exact for it.
void RandomQuadrilateral(std::mt19937& random, PathPoint (&corners)[4], long double (&pixels)[4][2],
                         bool trapezoid = false) {
    std::uniform_real_distribution<double> jitter(-6.0, 6.0);
    const double base[4][2] = {{6, 4}, {40, 8}, {44, 36}, {2, 30}};
    const double top = 4 + jitter(random), bottom = 34 + jitter(random);
    for (int i = 0; i < 4; ++i) {
        const double x = base[i][0] + jitter(random);
        const double y = trapezoid ? (i < 2 ? top : bottom) : base[i][1] + jitter(random);
        corners[i] = {static_cast<int32_t>(std::lround(x * 256)) * 64, static_cast<int32_t>(std::lround(y * 256)) * 64};
        pixels[i][0] = corners[i].x / 16384.0L;
        pixels[i][1] = corners[i].y / 16384.0L;
    }
}

// Quadrilaterals whose denominator depends on x take the per-pixel division, trapezoids the per-row form;
// every pixel against the homography at each kind's sample point: the centre for linear and square, the
// left edge for radial.
TEST(PerspectiveGraduation, ExactFramesAgainstTheHomography) {
    std::mt19937 random(4151);
    int checked = 0;
    for (int round = 0; round < 72; ++round) {
        const uint32_t shape = std::array<uint32_t, 3>{0, 1, 3}[round % 3];
        const Format& format = Formats[round / 3 % 7];
        const bool longTable = random() % 2 != 0, repeat = random() % 2 != 0;
        const uint32_t entries = longTable ? 2048 : 256;
        Canvas canvas(format, 48, 40, entries);
        PathPoint corners[4];
        long double pixels[4][2];
        RandomQuadrilateral(random, corners, pixels, round % 5 == 4);
        const uint32_t style = shape | (repeat ? 0x80u : 0u);
        ASSERT_EQ(SetAntialiasing(canvas.context, round % 4 == 3), 0);
        ASSERT_EQ(SetPerspectiveGraduatedFill(canvas.context, style, canvas.graduation(), &corners[0], &corners[1],
                                              &corners[2], &corners[3]),
                  0);
        const bool perRow = canvas.context.get()->slots.fourPointApproximate != 0;
        ASSERT_EQ(perRow, round % 5 == 4);
        ASSERT_EQ(canvas.fillAll(), 0) << canvas.context.error();
        const Homography frame(pixels);
        for (int32_t y = 0; y < 40; ++y) {
            for (int32_t x = 0; x < 48; ++x) {
                long double u, v;
                // Radial kinds take the left edge, and per row the row's top as well.
                frame.map(x + (shape == 1 ? 0.0L : 0.5L), y + (shape == 1 && perRow ? 0.0L : 0.5L), u, v);
                uint32_t index;
                if (!OracleIndex(shape, repeat, entries, u, v, index, perRow)) continue;
                ++checked;
                ASSERT_EQ(canvas.bitmap.pixel(x, y), Revealed(format, index, y & 3))
                    << format.name << " shape " << shape << (repeat ? " repeating" : "") << " N " << entries << " at "
                    << x << ", " << y << " u " << double(u) << " v " << double(v);
            }
        }
    }
    EXPECT_GT(checked, 40 * 48 * 30);
}

// The exact transparencies of the three shapes on the same quadrilaterals, through a per-pixel mix by a
// table opaque in its lower half: the flat colour shows exactly where the oracle's index lies there.
TEST(PerspectiveTransparency, ExactFramesPlaceTheMix) {
    std::mt19937 random(4152);
    int painted = 0;
    for (int round = 0; round < 24; ++round) {
        const uint32_t shape = std::array<uint32_t, 3>{0, 1, 3}[round % 3];
        const bool longTable = round / 3 % 2 != 0, repeat = round / 6 % 2 != 0;
        const uint32_t entries = longTable ? 2048 : 256;
        Canvas canvas(Formats[5 + round % 2], 48, 40, 256);
        canvas.bitmap.fill(0);
        PathPoint corners[4];
        long double pixels[4][2];
        RandomQuadrilateral(random, corners, pixels, round % 5 == 4);
        std::vector<uint8_t> bytes(entries);
        for (uint32_t i = 0; i < entries; ++i) bytes[i] = i < entries / 2 ? 0 : 255;
        const uint32_t style = shape | (longTable ? 0x100u : 0u) | (repeat ? 0x10000u : 0u);
        ASSERT_EQ(SetPerspectiveGraduatedTransparency(canvas.context, style, bytes.data(), &corners[0], &corners[1],
                                                      &corners[2], &corners[3]),
                  0);
        const bool perRow = canvas.context.get()->slots.fourPointApproximate != 0;
        ASSERT_EQ(perRow, round % 5 == 4);
        ASSERT_EQ(SetTransparentColour(canvas.context, 0x00abcdef, 7), 0);
        ASSERT_EQ(canvas.fillAll(), 0) << canvas.context.error();
        // The exact kinds 2, 14, 26 and theirs; the per-row kinds 3, 15, 27 and theirs.
        ASSERT_EQ(canvas.context.get()->transparencyKind % 3, perRow ? 0u : 2u);
        ++painted;
        const Homography frame(pixels);
        for (int32_t y = 0; y < 40; ++y) {
            for (int32_t x = 0; x < 48; ++x) {
                long double u, v;
                // Radial kinds take the left edge, and per row the row's top as well.
                frame.map(x + (shape == 1 ? 0.0L : 0.5L), y + (shape == 1 && perRow ? 0.0L : 0.5L), u, v);
                uint32_t index;
                if (!OracleIndex(shape, repeat, entries, u, v, index, perRow)) continue;
                const bool shown = (canvas.bitmap.pixel(x, y) & 0xffffff) != 0;
                ASSERT_EQ(shown, index < entries / 2) << "shape " << shape << (repeat ? " repeating" : "") << " N "
                                                      << entries << " at " << x << ", " << y;
            }
        }
    }
    EXPECT_GT(painted, 20);
}

}  // namespace
}  // namespace gravure

namespace gravure {
namespace {

// Square transparency on a frame covering part of the fill: inside, the table's byte at max(|u|, |v|);
// outside the clamped frame the last byte (255, clear); the repeating kinds mirror instead.
TEST(SquareTransparency, ThreePointAndPerRowFrames) {
    for (uint32_t kind = 0; kind < 4; ++kind) {
        const bool repeat = kind % 2 != 0, perRow = kind / 2 != 0;
        Canvas canvas(Formats[6], 40, 40, 256);
        canvas.bitmap.fill(0);
        uint8_t bytes[256];
        for (int i = 0; i < 256; ++i) bytes[i] = i < 128 ? 0 : 255;
        const PathPoint p0{20 * Px, 20 * Px}, p1{28 * Px, 20 * Px}, p2{20 * Px, 28 * Px}, p3{28 * Px, 28 * Px};
        const uint32_t style = 3 | (repeat ? 0x10000u : 0u);
        ASSERT_EQ(perRow ? SetPerspectiveGraduatedTransparency(canvas.context, style, bytes, &p0, &p1, &p3, &p2)
                         : SetGraduatedTransparency(canvas.context, style, bytes, &p0, &p1, &p2),
                  0);
        ASSERT_EQ(canvas.context.get()->transparencyKind, 25u + 6 * repeat + 2 * perRow);
        ASSERT_EQ(SetTransparentColour(canvas.context, 0x00abcdef, 7), 0);
        ASSERT_EQ(canvas.fillAll(), 0) << canvas.context.error();
        for (int32_t y = 0; y < 40; ++y) {
            for (int32_t x = 0; x < 40; ++x) {
                // 256 entries over 8 pixels: cells of 1/32 pixel.
                const int64_t nu = FloorOf(32 * (x + 0.5 - 20)), nv = FloorOf(32 * (y + 0.5 - 20));
                const auto fold = [&](int64_t n) -> int64_t {
                    if (!repeat) return std::min<int64_t>(n >= 0 ? n : -n - 1, 255);
                    return MirrorOracle(n, 256);
                };
                const bool opaque = std::max(fold(nu), fold(nv)) < 128;
                ASSERT_EQ((canvas.bitmap.pixel(x, y) & 0xffffff) != 0, opaque) << kind << " at " << x << ", " << y;
            }
        }
    }
}

// The set-ups return the entry of the style bits: bit 31 the OR form, bit 30 without the colour fill; the
// clamped radial generator has one OR entry, which runs the colour fill.
TEST(GraduatedTransparency, GeneratorFormsOfTheNewKinds) {
    TestContext context;
    Context& c = *context.get();
    uint8_t bytes[256];
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(0x0f);
    c.graduation.transparencyGraduationTable = bytes;
    // Square: slot 1's coordinates at entry 3 everywhere. Radial: every row outside (the outer byte), or when
    // repeating q = 9 everywhere.
    c.slots.slotSteps[SlotTransparency] = SlotStep{0, 0, 0, 0, int64_t{3} << 32, int64_t{3} << 32};
    c.graduation.radialTransparencyTerms.rowOutside = 1;
    c.graduation.radialTransparencyTerms.slopeScale = 0;
    c.graduation.radialTransparencyStartRoutine = [](Context&, int32_t, int32_t) { return RadialSpanStart{0, 9.0, 0.0}; };    c.fillSpanRoutine = [](Context&, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
        for (int32_t x = firstX; x < endX; ++x) std::memcpy(row + 4 * x, "\x11\x22\x33\x80", 4);
    };
    struct Case {
        uint32_t kind;
        uint32_t style;
        uint8_t fourth;  // over 0x80 from the fill, or 0x01 left before
        bool fillRuns;
    };
    for (const Case k : {Case{25, 0, 0x0f, true}, Case{25, 1u << 31, 0x8f, true}, Case{25, 1u << 30, 0x0f, false},
                         Case{25, 3u << 30, 0x0f, false}, Case{13, 0, 0x0f, true}, Case{13, 3u << 30, 0x8f, true},
                         Case{13, 1u << 30, 0x0f, false}, Case{19, 3u << 30, 0x0f, false}}) {
        c.transparencyStyle = k.style;
        c.fillStartRoutine = nullptr;
        const SpanRoutine generator = TransparencySetupTable[k.kind](c);
        EXPECT_NE(c.fillStartRoutine, nullptr) << k.kind;
        uint32_t buffer[4] = {0x01000000u, 0x01000000u, 0x01000000u, 0x01000000u};
        generator(c, reinterpret_cast<uint8_t*>(buffer), 1, 3, 0);
        EXPECT_EQ(buffer[0], 0x01000000u) << k.kind << " " << k.style;
        EXPECT_EQ(buffer[3], 0x01000000u) << k.kind << " " << k.style;
        const uint32_t colour = k.fillRuns ? 0x332211u : 0;
        const uint8_t fourth = k.fillRuns || (k.style >> 31) == 0 ? k.fourth : static_cast<uint8_t>(k.fourth | 1);
        EXPECT_EQ(buffer[1], colour | uint32_t{fourth} << 24) << k.kind << " " << k.style;
        EXPECT_EQ(buffer[2], colour | uint32_t{fourth} << 24) << k.kind << " " << k.style;
    }
}

}  // namespace
}  // namespace gravure

#include <cfenv>

#include <xmmintrin.h>

namespace gravure {
namespace {

// Every new kind painted with invalid-operation, division and overflow traps enabled, on frames whose
// horizon crosses the destination: nothing traps and the host's control word comes back as it was.
TEST(PerspectiveGraduation, PaintsWithExceptionsUnmasked) {
    const PathPoint p0{10 * Px + 77, 9 * Px}, p1{19 * Px, 3 * Px}, p2{-Px, 18 * Px};
    // The first two: a horizon through the middle of the destination (exact), then a trapezoid (per row).
    const PathPoint quads[2][4] = {{{0, 0}, {20 * Px, 2 * Px}, {11 * Px, 6 * Px}, {9 * Px, 5 * Px}},
                                   {{8 * Px, 12 * Px}, {12 * Px, 12 * Px}, {20 * Px, 20 * Px}, {0, 20 * Px}}};
    for (const Format& format : Formats) {
        for (uint32_t style : {0u, 1u, 2u, 3u, 0x80u, 0x81u, 0x83u}) {
            Canvas canvas(format, 20, 20, 2048);
            SetAntialiasing(canvas.context, style % 2);
            uint8_t bytes[2048];
            for (int i = 0; i < 2048; ++i) bytes[i] = static_cast<uint8_t>(i);
            const uint32_t host = _mm_getcsr();
            feclearexcept(FE_ALL_EXCEPT);  // a sticky x87 flag would trap at once
            feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
            const uint32_t unmasked = _mm_getcsr();
            std::vector<int32_t> results;
            std::vector<uint32_t> modes;
            const uint32_t shape = style & 3, transparency = shape | (style & 0x80 ? 0x10100u : 0u);
            results.push_back(SetGraduatedTransparency(canvas.context, transparency, bytes, &p0, &p2, &p1));
            results.push_back(SetGraduatedFill(canvas.context, style | 7 << 8, canvas.graduation(), &p0, &p1, &p2));
            results.push_back(canvas.fillAll());
            for (const auto& q : quads) {
                results.push_back(SetPerspectiveGraduatedTransparency(canvas.context, transparency, bytes, &q[0], &q[1],
                                                                      &q[2], &q[3]));
                results.push_back(SetPerspectiveGraduatedFill(canvas.context, style | 7 << 8, canvas.graduation(),
                                                              &q[0], &q[1], &q[2], &q[3]));
                results.push_back(canvas.fillAll());
                modes.push_back(canvas.context.get()->slots.fourPointApproximate);
            }
            const uint32_t after = _mm_getcsr();
            fedisableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);  // the x87 control word too
            _mm_setcsr(host);
            for (int32_t result : results) EXPECT_EQ(result, 0) << format.name << " " << style << " " << canvas.context.error();
            EXPECT_EQ(after & ~uint32_t{_MM_EXCEPT_MASK}, unmasked & ~uint32_t{_MM_EXCEPT_MASK}) << format.name;
            if (shape != GraduationConical) {
                EXPECT_EQ(modes, (std::vector<uint32_t>{0, 1})) << style;  // exact, per row
            }
        }
    }
}

}  // namespace
}  // namespace gravure
