#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "graduation/conical_spans.h"
#include "graduation/graduation_canvas.h"
#include "graduation/radial_spans.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using namespace graduation_test;

uint32_t IntegerRoot(uint64_t n) {
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
    while (r * r > n) --r;
    while ((r + 1) * (r + 1) <= n) ++r;
    return static_cast<uint32_t>(r);
}

// The clamped radial index of floor(65536 r^2) = s, written plainly.
uint32_t ClampedRadialOracle(uint64_t s, uint32_t entries) {
    if (s >= 65536) return entries - 1;
    return entries == 256 ? IntegerRoot(s) : IntegerRoot(64 * s + 32);
}

// The repeating index: the single-precision root of q, rounded to nearest, masked.
uint32_t RepeatRadialOracle(double q, uint32_t entries) {
    return static_cast<uint32_t>(std::lrint(std::sqrt(static_cast<float>(q)))) & (entries - 1);
}

TEST(RadialGraduation, SquareRootTables) {
    EXPECT_EQ(SquareRootTable[0], 0);
    EXPECT_EQ(SquareRootTable[16384], 128);
    EXPECT_EQ(SquareRootTable[65535], 255);
    // 2048 entries never show entries 0 to 4.
    EXPECT_EQ(FineSquareRootTable[0], 5);
    EXPECT_EQ(FineSquareRootTable[1], 9);
    EXPECT_EQ(FineSquareRootTable[2], 12);
    EXPECT_EQ(FineSquareRootTable[65535], 2047);
    for (uint32_t s = 0; s < 65536; s += 97) {
        EXPECT_EQ(SquareRootTable[s], IntegerRoot(s));
        EXPECT_EQ(FineSquareRootTable[s], IntegerRoot(64 * uint64_t{s} + 32));
    }
}

TEST(RadialGraduation, RepeatingAndExactIndexRules) {
    EXPECT_EQ(RepeatRadiusIndex<256>(255.6 * 255.6), 0u);
    EXPECT_EQ(RepeatRadiusIndex<256>(255.4 * 255.4), 255u);
    EXPECT_EQ(RepeatRadiusIndex<256>(256.4 * 256.4), 0u);
    EXPECT_EQ(RepeatRadiusIndex<2048>(2047.4 * 2047.4), 2047u);
    EXPECT_EQ(RepeatRadiusIndex<256>(std::nan("")), 0u);
    // The exact four-point rule on q = s^2 + k with s = 0: k is q itself.
    const auto exact = [](double q, bool repeat, uint32_t entries) {
        const PerspectiveRadius r{0.0, 0.0, q, 1.0};
        if (repeat) {
            return entries == 256 ? PerspectiveRadiusIndex<256, true>(r, 1.0) : PerspectiveRadiusIndex<2048, true>(r, 1.0);
        }
        return entries == 256 ? PerspectiveRadiusIndex<256, false>(r, 1.0) : PerspectiveRadiusIndex<2048, false>(r, 1.0);
    };
    EXPECT_EQ(exact(65536.0, false, 256), 255u);
    EXPECT_EQ(exact(1e300, false, 2048), 2047u);
    EXPECT_EQ(exact(0.0, false, 256), 0u);
    EXPECT_EQ(exact(0.0, false, 2048), 5u);
    EXPECT_EQ(exact(65535.9, false, 256), 255u);
    EXPECT_EQ(exact(16384.5, false, 256), 128u);
    EXPECT_EQ(exact(65536.0, true, 256), 0u);
    EXPECT_EQ(exact(257.0 * 257.0, true, 256), 1u);
    EXPECT_EQ(exact(3.99, true, 256), 1u);  // truncated, not rounded
    EXPECT_EQ(exact(1e300, true, 256), 0u);
    // The horizon: the last entry clamped, entry 0 repeating.
    const PerspectiveRadius far{1.0, 0.0, 0.0, 0.0};
    EXPECT_EQ((PerspectiveRadiusIndex<256, false>(far, 0.0)), 255u);
    EXPECT_EQ((PerspectiveRadiusIndex<2048, true>(far, 0.0)), 0u);
}

// A circle of radius 16 pixels (or an ellipse of 16 by 32) around a pixel corner: every sample point (the
// pixel's left edge on the row's top, as the clamped and repeating rows take it) has an integer 65536 r^2,
// so the index is exact.
struct RadialCase {
    bool longTable;
    bool repeat;
    bool fourPoints;
};

TEST(RadialGraduation, EveryPixelOfAxisAlignedFramesAtEveryFormat) {
    std::mt19937 random(1130);
    for (int round = 0; round < 84; ++round) {
        const Format& format = Formats[round % 7];
        const RadialCase k{random() % 2 != 0, random() % 2 != 0, random() % 2 != 0};
        const uint32_t entries = k.longTable ? 2048 : 256;
        const int32_t width = 45, height = 41;
        Canvas canvas(format, width, height, entries);
        const int32_t ox = static_cast<int32_t>(random() % 30) + 5, oy = static_cast<int32_t>(random() % 30) + 5;
        const int32_t a = 16, b = random() % 2 != 0 ? 16 : 32;
        const PathPoint p0{ox * Px, oy * Px}, p1{(ox + a) * Px, oy * Px}, p2{ox * Px, (oy + b) * Px};
        const PathPoint p3{(ox + a) * Px, (oy + b) * Px};
        const uint32_t style = 1 | (k.repeat ? 0x80u : 0u);
        ASSERT_EQ(SetAntialiasing(canvas.context, round % 3 == 1), 0);
        ASSERT_EQ(k.fourPoints ? SetPerspectiveGraduatedFill(canvas.context, style, canvas.graduation(), &p0, &p1, &p3, &p2)
                               : SetGraduatedFill(canvas.context, style, canvas.graduation(), &p0, &p1, &p2),
                  0);
        ASSERT_EQ(canvas.fillAll(), 0) << canvas.context.error();
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const int64_t dx = x - ox, dy = y - oy;
                // 65536 r^2 with r^2 = (dx / a)^2 + (dy / b)^2.
                const uint64_t s = static_cast<uint64_t>(256 * dx * dx + 256 * dy * dy * a * a / (b * b));
                uint32_t index;
                if (k.repeat) {
                    // q = (N r)^2; at 32 bits the estimated roots may differ near half-way.
                    const double q = static_cast<double>(s) * (k.longTable ? 64.0 : 1.0);
                    const double root = std::sqrt(q);
                    if (format.bitCount == 32 && std::fabs(root - std::floor(root) - 0.5) < 0.01) continue;
                    index = RepeatRadialOracle(q, entries);
                } else {
                    index = ClampedRadialOracle(s, entries);
                }
                ASSERT_EQ(canvas.bitmap.pixel(x, y), Revealed(format, index, y & 3))
                    << format.name << (k.repeat ? " repeating" : "") << (k.fourPoints ? " four points" : "") << " N "
                    << entries << " b " << b << " origin " << ox << ", " << oy << " at " << x << ", " << y;
            }
        }
    }
}

// A 256-entry fill: the origin takes entry 0, r = 0.5 entry 128, r >= 1 the row plane's last entry; rows at
// least the half-height away take the outer entry only.
TEST(RadialGraduation, OriginHalfRadiusAndOuterRows) {
    const Format& format = Formats[1];  // 4 bits: planes and nibbles
    Canvas canvas(format, 40, 40, 256);
    const PathPoint p0{20 * Px, 20 * Px}, p1{36 * Px, 20 * Px}, p2{20 * Px, 36 * Px};
    ASSERT_EQ(SetGraduatedFill(canvas.context, 1, canvas.graduation(), &p0, &p1, &p2), 0);
    ASSERT_EQ(canvas.fillAll(), 0);
    EXPECT_EQ(canvas.bitmap.pixel(20, 20), Revealed(format, 0, 0));
    EXPECT_EQ(canvas.bitmap.pixel(28, 20), Revealed(format, 128, 0));
    EXPECT_EQ(canvas.bitmap.pixel(36, 20), Revealed(format, 255, 0));
    EXPECT_EQ(canvas.bitmap.pixel(20, 39), Revealed(format, 255, 3));
    for (int32_t x = 0; x < 40; ++x) EXPECT_EQ(canvas.bitmap.pixel(x, 36), Revealed(format, 255, 0)) << x;
    EXPECT_EQ(canvas.bitmap.pixel(20, 35), Revealed(format, 240, 3));  // sqrt(256 x 15^2)
}

// Sheared and rotated frames: the oracle's r^2 at the routine's sample point (the pixel's left edge, the chord
// centre of the row's centre and the distance of its top) in long double, skipping points within a hair of
// an index boundary.
TEST(RadialGraduation, RandomFramesAgainstTheSamplePoint) {
    std::mt19937 random(4130);
    std::uniform_real_distribution<double> coordinate(-8.0, 48.0), axis(-30.0, 30.0);
    for (int round = 0; round < 40; ++round) {
        const bool longTable = round % 2 != 0;
        const uint32_t entries = longTable ? 2048 : 256;
        const Format& format = Formats[5 + round % 2];
        Canvas canvas(format, 40, 40, entries);
        const auto snap = [](double v) { return static_cast<int32_t>(std::lround(v * 1024)) * 16; };
        const PathPoint p0{snap(coordinate(random)), snap(coordinate(random))};
        const PathPoint p1{p0.x + snap(axis(random)), p0.y + snap(axis(random))};
        const PathPoint p2{p0.x + snap(axis(random)), p0.y + snap(axis(random))};
        ASSERT_EQ(SetGraduatedFill(canvas.context, 1, canvas.graduation(), &p0, &p1, &p2), 0);
        ASSERT_EQ(canvas.fillAll(), 0);
        const long double ox = p0.x / 16384.0L, oy = p0.y / 16384.0L;
        const long double a1x = (p1.x - p0.x) / 16384.0L, a1y = (p1.y - p0.y) / 16384.0L;
        const long double a2x = (p2.x - p0.x) / 16384.0L, a2y = (p2.y - p0.y) / 16384.0L;
        const long double w = a1x * a2y - a1y * a2x;
        if (std::fabs(static_cast<double>(w)) < 4.0) continue;
        const long double s = a1y * a1y + a2y * a2y, bs = (a1x * a1y + a2x * a2y) / s;
        for (int32_t y = 0; y < 40; ++y) {
            // The chord centre at the row's centre; the distance term at its top.
            const long double centre = ox + bs * (y + 0.5L - oy), dy = y - oy;
            for (int32_t x = 0; x < 40; ++x) {
                const long double dx = x - centre;
                const long double r2 = 65536.0L * (s / (w * w) * dx * dx + dy * dy / s);
                const long double fraction = r2 - std::floor(r2);
                if (r2 < 65536.0L && (fraction < 1e-3L || fraction > 1 - 1e-3L)) continue;
                const uint32_t index = ClampedRadialOracle(r2 >= 65536.0L ? 65536 : static_cast<uint64_t>(r2), entries);
                ASSERT_EQ(canvas.bitmap.pixel(x, y), Revealed(format, index, 0)) << round << " at " << x << ", " << y;
            }
        }
    }
}

// Four points per row on the horizon (a zero row denominator) with the row's line through the origin: the
// chord is the single pixel at its centre, whose radius is not a number: entry 0 at 32 bits, the outer
// entry below, where the whole span takes the outer entry.
TEST(RadialGraduation, PerRowHorizonKeepsOnePixel) {
    for (uint32_t format : {PixelFormat8BitGrey, PixelFormat32Bit}) {
        TestContext context;
        Context& c = *context.get();
        std::vector<uint32_t> table(4 * 256);
        for (uint32_t i = 0; i < table.size(); ++i) table[i] = (i % 256) * 0x01010101u;
        c.graduation.graduationTable = table.data();
        MappingBlock& m = c.slots.mappingNumerators[SlotFill];
        m = MappingBlock{{1.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, 0.0, {0.0, 0.0}};
        c.fillBounds = IntRect{0, 0, 4, 1};
        StartApproximatedRadialFill(c);
        SetUpApproximatedRadialFillRow(c, RowCursor{nullptr, 0});
        ASSERT_EQ(c.graduation.radialFillTerms.rowOutside, 0);
        uint32_t row[4] = {7, 7, 7, 7};
        RadialGraduationSpanTable[format + 8](c, reinterpret_cast<uint8_t*>(row), 0, 4, 0);
        if (format == PixelFormat32Bit) {
            EXPECT_EQ(row[0], 0u);
            for (uint32_t x : {1, 2, 3}) EXPECT_EQ(row[x], 255u * 0x01010101u);
        } else {
            EXPECT_EQ(row[0], 0xffffffffu);  // four 8-bit pixels
        }
    }
}

// Radial transparency: a mix by a clamped or repeating radial table of 0 (opaque) below entry 64 and 255
// above; the flat colour shows exactly where the index lies below 64.
TEST(RadialTransparency, ValuesPlaceTheMix) {
    for (uint32_t kind = 0; kind < 4; ++kind) {
        const bool repeat = kind % 2 != 0, fourPoints = kind / 2 == 1;
        Canvas canvas(Formats[5], 40, 40, 256);
        canvas.bitmap.fill(0);
        uint8_t bytes[256];
        for (int i = 0; i < 256; ++i) bytes[i] = i < 64 ? 0 : 255;
        const PathPoint p0{20 * Px, 20 * Px}, p1{36 * Px, 20 * Px}, p2{20 * Px, 36 * Px}, p3{36 * Px, 36 * Px};
        const uint32_t style = repeat ? 0x10001u : 1u;
        ASSERT_EQ(fourPoints ? SetPerspectiveGraduatedTransparency(canvas.context, style, bytes, &p0, &p1, &p3, &p2)
                             : SetGraduatedTransparency(canvas.context, style, bytes, &p0, &p1, &p2),
                  0);
        ASSERT_EQ(SetTransparentColour(canvas.context, 0x00abcdef, 7), 0);  // a flat colour under the per-pixel mix
        ASSERT_EQ(canvas.fillAll(), 0) << canvas.context.error();
        ASSERT_NE(canvas.bitmap.pixel(20, 20) & 0xffffff, 0u);
        for (int32_t y = 0; y < 40; ++y) {
            for (int32_t x = 0; x < 40; ++x) {
                const uint64_t s = 256 * uint64_t((x - 20) * (x - 20) + (y - 20) * (y - 20));
                const uint32_t index = repeat ? RepeatRadialOracle(double(s), 256) : ClampedRadialOracle(s, 256);
                const uint32_t expected = index < 64 ? canvas.bitmap.pixel(20, 20) & 0xffffff : 0;
                ASSERT_EQ(canvas.bitmap.pixel(x, y) & 0xffffff, expected) << kind << " at " << x << ", " << y;
            }
        }
    }
}

// Conical: index-revealing angle tables (quarter q, row j -> entry (2050 q + j) mod 2047) against the regions
// and slope ratios of every pixel, computed plainly.
TEST(ConicalGraduation, RegionsAndRatiosAtEveryFormat) {
    std::mt19937 random(4133);
    for (int round = 0; round < 28; ++round) {
        const Format& format = Formats[round % 7];
        Canvas canvas(format, 37, 29, 2048);
        const int32_t ox = static_cast<int32_t>(random() % 60) - 10, oy = static_cast<int32_t>(random() % 50) - 10;
        const PathPoint p0{ox * Px, oy * Px}, p1{(ox + 5) * Px, (oy + 2) * Px};
        ASSERT_EQ(SetGraduatedFill(canvas.context, 2, canvas.graduation(), &p0, &p1, &p1), 0);
        Context& c = *canvas.context.get();
        for (uint32_t q = 0; q < 4; ++q) {
            for (uint32_t j = 0; j < ConicalAngleEntries; ++j) c.graduation.conicalAngleTables[q][j] = (2050 * q + j) % 2047;
        }
        ASSERT_EQ(SetAntialiasing(canvas.context, round % 2), 0);
        // Two boxes with unpainted rows between them, which still step the column ratios.
        const test::Path path = test::PixelBox(0, 20, 30, 29, test::PixelBox(3, 0, 37, 6));
        ASSERT_EQ(FillPath(canvas.context, path.points.data(), path.types.data(), path.count(), 0), 0);
        for (int32_t y = 0; y < 29; ++y) {
            for (int32_t x = 0; x < 37; ++x) {
                const int64_t dx = x - ox, dy = y - oy;
                const int64_t cx = 2 * dx + 1, cy = 2 * dy + 1;  // twice the centre's offsets
                uint32_t q;
                int64_t num, den;
                if (std::llabs(cx) <= std::llabs(cy)) {
                    q = dy >= 0 ? 0 : 2;
                    num = cx;
                    den = cy;
                } else {
                    q = dx >= 0 ? 1 : 3;
                    num = cy;
                    den = std::llabs(cx);
                }
                // floor(1024 num / den); diagonals (|num| = |den|) may drift to 1023 after stepping.
                const long double ratio = 1024.0L * num / den;
                if (std::llabs(num) == std::llabs(den)) continue;
                const int64_t j = static_cast<int64_t>(std::floor(ratio));
                const uint32_t index = static_cast<uint32_t>((2050 * q + j + 1025) % 2047);
                const bool painted = (y < 6 && x >= 3) || (y >= 20 && x < 30);
                ASSERT_EQ(canvas.bitmap.pixel(x, y), painted ?  Revealed(format, index, y & 3) : 0u) << format.name << " at " << x << ", " << y;
            }
        }
    }
}

// The conical transparency takes the same regions and ratios on its own origin: a mix by a table opaque in
// its lower half shows the colour exactly where the conical colour fill on that frame shows a low index.
TEST(ConicalTransparency, MatchesTheColourFillsIndex) {
    for (bool antialiased : {false, true}) {
        Canvas colour(Formats[5], 37, 29, 256), mixed(Formats[5], 37, 29, 256);
        mixed.bitmap.fill(0);
        const PathPoint p0{13 * Px + 300, 17 * Px}, p1{2 * Px, 3 * Px};
        ASSERT_EQ(SetGraduatedFill(colour.context, 2, colour.graduation(), &p0, &p1, &p1), 0);
        ASSERT_EQ(colour.fillAll(), 0);
        uint8_t bytes[256];
        for (int i = 0; i < 256; ++i) bytes[i] = i < 128 ? 0 : 255;
        ASSERT_EQ(SetAntialiasing(mixed.context, antialiased), 0);
        ASSERT_EQ(SetGraduatedTransparency(mixed.context, 2, bytes, &p0, &p1, &p1), 0);
        ASSERT_EQ(SetTransparentColour(mixed.context, 0x00abcdef, 7), 0);
        ASSERT_EQ(mixed.fillAll(), 0) << mixed.context.error();
        int shown = 0;
        for (int32_t y = 0; y < 29; ++y) {
            for (int32_t x = 0; x < 37; ++x) {
                const bool opaque = (colour.bitmap.pixel(x, y) & 0xffff) < 128;
                shown += opaque;
                ASSERT_EQ((mixed.bitmap.pixel(x, y) & 0xffffff) != 0, opaque) << x << ", " << y;
            }
        }
        EXPECT_GT(shown, 200);
        EXPECT_LT(shown, 37 * 29 - 200);
    }
}

// The column arrays hold a fill as wide as the widest destination, one column beyond it on each side.
TEST(ConicalGraduation, WidestDestination) {
    for (int32_t origin : {-5, 20000, 8000}) {
        TestContext context;
        TestBitmap bitmap(16384, 2, 8);
        ASSERT_EQ(bitmap.attach(context), 0);
        test::SetDeviceMatrix(context);
        std::vector<uint32_t> table(3 + 4 * 256);
        table[0] = 256;
        for (uint32_t i = 0; i < 4 * 256; ++i) table[3 + i] = (i % 256) * 0x01010101u;
        const PathPoint p0{origin * Px, 0}, p1{origin * Px + Px, 0};
        ASSERT_EQ(SetGraduatedFill(context, 2, reinterpret_cast<GraduationTable*>(table.data()), &p0, &p1, &p1), 0);
        const PathPoint corners[2] = {{0, 0}, {16384 * Px, 2 * Px}};
        ASSERT_EQ(FillRectangle(context, corners), 0);
        EXPECT_LE(context.get()->conicalColumns[SlotFill].count, int32_t{ConicalColumnCount});
        // Far from the origin along its row the direction is along the axis or against it.
        const uint32_t far = origin < 0 ? bitmap.pixel(16383, 0) : bitmap.pixel(0, 0);
        EXPECT_TRUE(far < 8 || far > 247) << origin << ": " << far;
    }
}

// Through the span routine directly: a pixel on the diagonal at the centre region's start takes j = -1024
// (table row 1); on the origin's row the centre region is the columns ox - 1 and ox.
TEST(ConicalGraduation, DiagonalsAndTheOriginRow) {
    TestContext context;
    TestBitmap bitmap(30, 30, 32);
    ASSERT_EQ(bitmap.attach(context), 0);
    Context& c = *context.get();
    c.slots.slotOrigins[SlotFill][0] = 10;
    c.slots.slotOrigins[SlotFill][1] = 10;
    struct Seen {
        uint32_t quarter, row;
    };
    for (int32_t y : {0, 9, 10, 13}) {
        // The column ratios of row y: the fill starts there.
        c.fillBounds = IntRect{0, y, 30, 30};
        const RowCursor cursor = StartConicalFill(c);
        SetUpConicalFillRow(c, cursor);
        std::vector<Seen> seen(30);
        VisitConicalSpan(c, SlotFill, 0, 30, y, [&](int32_t x, uint32_t q, uint32_t j) { seen[x] = {q, j}; });
        const int32_t a = y >= 10 ? y - 10 : 9 - y;
        for (int32_t x = 0; x < 30; ++x) {
            const bool centre = x >= 10 - a - 1 && x < 10 + a + 1;
            const uint32_t expected = centre ? (y >= 10 ? 0u : 2u) : x < 10 ? 3u : 1u;
            EXPECT_EQ(seen[x].quarter, expected) << x << ", " << y;
        }
        // (dx + 1/2) / (dy + 1/2) = -1 below the origin, +1 above it.
        EXPECT_EQ(seen[10 - a - 1].row, y >= 10 ? 1u : 2049u) << y;
        if (y == 10) {
            EXPECT_EQ(seen[8].quarter, 3u);
            EXPECT_EQ(seen[9].quarter, 0u);
            EXPECT_EQ(seen[10].quarter, 0u);
            EXPECT_EQ(seen[11].quarter, 1u);
        }
    }
}

}  // namespace
}  // namespace gravure
