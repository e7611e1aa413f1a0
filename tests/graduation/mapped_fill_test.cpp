#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <vector>

#include <xmmintrin.h>

#include "context/context.h"
#include "support/test_support.h"

namespace gravure {
namespace {

constexpr int32_t Px = 16384;  // user units per pixel under the device matrix

struct Canvas {
    test::TestContext context;
    test::TestBitmap bitmap;
    std::vector<uint32_t> table;
    Canvas(int32_t width, int32_t height) : bitmap(width, height, 32), table(3 + 256) {
        EXPECT_EQ(bitmap.attach(context), 0);
        test::SetDeviceMatrix(context);
        bitmap.fill(0);
        table[0] = 256;
        for (uint32_t i = 0; i < 256; ++i) table[3 + i] = 0x00a50000u | i;
    }
    Context& c() { return *context.get(); }
    GraduationTable* graduation() { return reinterpret_cast<GraduationTable*>(table.data()); }
    int32_t fillAll() {
        const PathPoint corners[2] = {{0, 0}, {bitmap.width() * Px, bitmap.height() * Px}};
        return FillRectangle(context, corners);
    }
};

// Corners in pixels (P0, P1, P2, P3 with P3 opposite P0) and the frame points in the saved fill's frame.
CornerMappingRecord Mapping(std::initializer_list<std::pair<double, double>> p,
                            std::initializer_list<std::pair<double, double>> q) {
    CornerMappingRecord record{};
    int i = 0;
    for (auto [x, y] : p) record.p[i][0] = x * Px, record.p[i++][1] = y * Px;
    i = 0;
    for (auto [x, y] : q) record.q[i][0] = x, record.q[i++][1] = y;
    return record;
}

const CornerMappingRecord UnitFrame(double x0, double y0, double x1, double y1) {
    return Mapping({{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}, {{0, 0}, {1, 0}, {0, 1}});
}

// A linear graduation mapped onto a rectangle: entry 0 at the P0 P1 side, the last at P2 P3, constant along
// P0 P1; within one entry of the same graduation set up directly (rounded, where the direct one floors).
TEST(MappedFill, LinearGraduationOnARectangle) {
    Canvas mapped(40, 64), direct(40, 64);
    const PathPoint p0{4 * Px, 0}, p1{36 * Px, 0}, p2{4 * Px, 64 * Px};
    for (Canvas* canvas : {&mapped, &direct}) {
        ASSERT_EQ(SetGraduatedFill(canvas->context, 0, canvas->graduation(), &p0, &p1, &p2), 0);
    }
    ASSERT_EQ(SaveFillStyle(mapped.context), 0);
    const CornerMappingRecord record = UnitFrame(4, 0, 36, 64);
    ASSERT_EQ(SetMappedFill(mapped.context, &record), 0);
    EXPECT_EQ(mapped.c().fillKind, 33u);
    EXPECT_EQ(mapped.c().spanIndex, 1085u);
    ASSERT_EQ(mapped.fillAll(), 0) << mapped.context.error();
    ASSERT_EQ(direct.fillAll(), 0);
    for (int32_t y = 0; y < 64; ++y) {
        const uint32_t expected = std::min<uint32_t>(255, static_cast<uint32_t>(std::nearbyint((y + 0.5) * 4)));
        for (int32_t x = 4; x < 36; ++x) {
            ASSERT_EQ(mapped.bitmap.pixel(x, y), 0x00a50000u | expected) << x << ", " << y;
            ASSERT_LE(std::abs(int(mapped.bitmap.pixel(x, y) & 0xff) - int(direct.bitmap.pixel(x, y) & 0xff)), 1);
        }
    }
}

TEST(MappedFill, MappingClasses) {
    Canvas canvas(16, 16);
    ASSERT_EQ(SaveFillStyle(canvas.context), 0);
    const struct {
        CornerMappingRecord record;
        uint32_t n;
    } cases[] = {
        {UnitFrame(1, 1, 9, 5), 0},
        {Mapping({{0, 0}, {8, 0}, {2, 6}, {6, 6}}, {{0, 0}, {1, 0}, {0, 1}}), 1},  // P0 P1 parallel to P2 P3
        {Mapping({{0, 0}, {8, 2}, {0, 8}, {8, 6}}, {{0, 0}, {1, 0}, {0, 1}}), 2},  // P0 P2 parallel to P1 P3
        {Mapping({{0, 0}, {8, 1}, {1, 7}, {9, 9}}, {{0, 0}, {1, 0}, {0, 1}}), 3},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(SetMappedFill(canvas.context, &c.record), 0);
        EXPECT_EQ(canvas.c().fillKind, 33 + c.n);
        ASSERT_EQ(SetMappedTransparency(canvas.context, &c.record), 0);
        EXPECT_EQ(canvas.c().transparencyKind, 55 + c.n);
    }
    const uint32_t kind = canvas.c().fillKind;
    EXPECT_EQ(SetMappedFill(canvas.context, nullptr), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadParameters);
    EXPECT_EQ(canvas.c().fillKind, kind);
    EXPECT_EQ(SetMappedTransparency(canvas.context, nullptr), -1);
}

// On every class the corners show their frame points: a four-colour fill mapped with its own frame shows c1 at
// P0, c2 at P1, c3 at P3, c4 at P2 (pixels whose centres are the corners).
TEST(MappedFill, CornersShowTheirFramePointsOnEveryClass) {
    const uint32_t colours[4] = {0x000000ff, 0x0000ff00, 0x00ff0000, 0x00ffffff};  // host colours
    const uint32_t pixels[4] = {0x00ff0000, 0x0000ff00, 0x000000ff, 0x00ffffff};
    const double quads[4][4][2] = {
        {{2, 2}, {18, 2}, {2, 18}, {18, 18}},
        {{2, 2}, {18, 2}, {6, 18}, {14, 18}},
        {{2, 2}, {18, 6}, {2, 18}, {18, 14}},
        {{2, 2}, {18, 4}, {4, 18}, {22, 17}},
    };
    for (uint32_t n = 0; n < 4; ++n) {
        Canvas canvas(24, 24);
        const PathPoint f0{0, 0}, f1{Px, 0}, f2{0, Px};
        ASSERT_EQ(SetFourColourGraduatedFill(canvas.context, 0, colours[0], colours[1], colours[2], colours[3], &f0,
                                             &f1, &f2), 0);
        ASSERT_EQ(SaveFillStyle(canvas.context), 0);
        const auto& q = quads[n];
        // Corners at pixel centres.
        const CornerMappingRecord record = Mapping({{q[0][0] + 0.5, q[0][1] + 0.5}, {q[1][0] + 0.5, q[1][1] + 0.5},
                                                    {q[2][0] + 0.5, q[2][1] + 0.5}, {q[3][0] + 0.5, q[3][1] + 0.5}},
                                                   {{0, 0}, {1, 0}, {0, 1}});
        ASSERT_EQ(SetMappedFill(canvas.context, &record), 0);
        ASSERT_EQ(canvas.c().fillKind, 33 + n);
        ASSERT_EQ(canvas.fillAll(), 0) << canvas.context.error();
        EXPECT_EQ(canvas.bitmap.pixel(int(q[0][0]), int(q[0][1])), pixels[0]) << n;
        EXPECT_EQ(canvas.bitmap.pixel(int(q[1][0]), int(q[1][1])), pixels[1]) << n;
        EXPECT_EQ(canvas.bitmap.pixel(int(q[3][0]), int(q[3][1])), pixels[2]) << n;
        EXPECT_EQ(canvas.bitmap.pixel(int(q[2][0]), int(q[2][1])), pixels[3]) << n;
    }
}

// The evaluators at frame points that every pixel shares (Q0 = Q1 = Q2).
struct ConstantPoint : Canvas {
    ConstantPoint() : Canvas(4, 2) {}
    uint32_t at(double qx, double qy) {
        const CornerMappingRecord record = Mapping({{0, 0}, {4, 0}, {0, 2}, {4, 2}}, {{qx, qy}, {qx, qy}, {qx, qy}});
        EXPECT_EQ(SetMappedFill(context, &record), 0);
        EXPECT_EQ(fillAll(), 0) << context.error();
        return bitmap.pixel(1, 1);
    }
};

TEST(MappedFill, SquareFoldsAboutMinusOneHalf) {
    ConstantPoint canvas;
    const PathPoint p0{0, 0}, p1{Px, 0}, p2{0, Px};
    ASSERT_EQ(SetGraduatedFill(canvas.context, 3, canvas.graduation(), &p0, &p1, &p2), 0);
    ASSERT_EQ(SaveFillStyle(canvas.context), 0);
    EXPECT_EQ(canvas.at(-1.0 / 256, 0), 0x00a50000u);  // U = -1 and 0 give entry 0
    EXPECT_EQ(canvas.at(0, 0), 0x00a50000u);
    EXPECT_EQ(canvas.at(1.0 / 256, 0), 0x00a50001u);
    EXPECT_EQ(canvas.at(300.0 / 256, 0), 0x00a500ffu);
    EXPECT_EQ(canvas.at(0, -10.0 / 256), 0x00a50009u);
}

TEST(MappedFill, CornerColourEvaluators) {
    constexpr uint32_t H1 = 0x00102030, H2 = 0x00f0a000, H3 = 0x0000ff40, H4 = 0x00ffffff;
    const auto channels = [](uint32_t host) {
        return std::array<float, 3>{float(host >> 16 & 0xff), float(host >> 8 & 0xff), float(host & 0xff)};
    };
    const auto pixel = [](std::array<float, 3> c) {
        return uint32_t(std::nearbyint(c[0])) | uint32_t(std::nearbyint(c[1])) << 8 | uint32_t(std::nearbyint(c[2])) << 16;
    };
    const auto c1 = channels(H1), c2 = channels(H2), c3 = channels(H3);
    ConstantPoint three;
    const PathPoint p0{0, 0}, p1{Px, 0}, p2{0, Px};
    ASSERT_EQ(SetThreeColourGraduatedFill(three.context, 0, H1, H2, H3, &p0, &p1, &p2), 0);
    ASSERT_EQ(SaveFillStyle(three.context), 0);
    std::array<float, 3> edge, inside;
    for (int j = 0; j < 3; ++j) {
        edge[j] = c2[j] + 0.5f * (c3[j] - c2[j]) / (1.0f - 0.0f);
        inside[j] = 0.5f * c1[j] + 0.25f * c2[j] + 0.25f * c3[j];
    }
    EXPECT_EQ(three.at(0.5, 0.5), pixel(edge));
    EXPECT_EQ(three.at(0.25, 0.25), pixel(inside));
    EXPECT_EQ(three.at(-1, -1), pixel(c1));
    EXPECT_EQ(three.at(3, -1), pixel(c2));
    // The extending rule has no mapped form.
    ASSERT_EQ(SetThreeColourGraduatedFill(three.context, 1, H1, H2, H3, &p0, &p1, &p2), 0);
    ASSERT_EQ(SaveFillStyle(three.context), 0);
    const CornerMappingRecord record = UnitFrame(0, 0, 4, 2);
    ASSERT_EQ(SetMappedFill(three.context, &record), 0);
    EXPECT_EQ(three.fillAll(), -1);
    EXPECT_EQ(three.context.error(), ErrorBadGraduationStyle);

    ConstantPoint four;
    ASSERT_EQ(SetFourColourGraduatedFill(four.context, 2, H1, H2, H3, H4, &p0, &p1, &p2), 0);
    ASSERT_EQ(SaveFillStyle(four.context), 0);
    const uint32_t half = four.at(0.5, 0.25);
    EXPECT_EQ(four.at(1.5, 0.25), half);
    EXPECT_EQ(four.at(-0.5, 0.25), half);
    EXPECT_EQ(four.at(2.0, 0.0), four.at(0.0, 0.0));
}

// A saved four-point graduation maps at set-up and fails at the first fill; the host's floating-point state is
// unchanged and nothing traps on a quadrilateral whose corners nearly coincide.
TEST(MappedFill, RefusalsAndFloatingPointState) {
    Canvas canvas(24, 24);
    const PathPoint c[4] = {{0, 0}, {8 * Px, 0}, {9 * Px, 7 * Px}, {0, 8 * Px}};
    ASSERT_EQ(SetPerspectiveGraduatedFill(canvas.context, 0, canvas.graduation(), &c[0], &c[1], &c[2], &c[3]), 0);
    ASSERT_EQ(SaveFillStyle(canvas.context), 0);
    const CornerMappingRecord rectangle = UnitFrame(0, 0, 20, 20);
    ASSERT_EQ(SetMappedFill(canvas.context, &rectangle), 0);
    EXPECT_EQ(canvas.fillAll(), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadGraduationStyle);

    const PathPoint p0{0, 0}, p1{Px, 0}, p2{0, Px};
    ASSERT_EQ(SetGraduatedFill(canvas.context, 1, canvas.graduation(), &p0, &p1, &p2), 0);
    ASSERT_EQ(SaveFillStyle(canvas.context), 0);
    const CornerMappingRecord thin = Mapping({{2, 2}, {20, 2}, {2, 2.0001}, {20.0001, 2}}, {{0, 0}, {1, 0}, {0, 1}});
    const CornerMappingRecord bilinear = Mapping({{2, 2}, {20, 3}, {2, 20}, {2.001, 2.001}}, {{0, 0}, {1, 0}, {0, 1}});
    const uint32_t host = _mm_getcsr();
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    const uint32_t unmasked = _mm_getcsr();
    // Four coincident corners: every parameter 0 / 0, a NaN that the evaluators must clamp.
    const CornerMappingRecord point = Mapping({{5, 5}, {5, 5}, {5, 5}, {5, 5}}, {{0, 0}, {1, 0}, {0, 1}});
    int32_t results[9];
    results[0] = SetMappedFill(canvas.context, &thin);
    results[1] = canvas.fillAll();
    results[2] = SetMappedFill(canvas.context, &bilinear);
    results[3] = canvas.fillAll();
    results[4] = SetMappedFill(canvas.context, &point);
    results[5] = canvas.fillAll();
    results[6] = SetGraduatedFill(canvas.context, 0x83, canvas.graduation(), &p0, &p1, &p2);
    results[7] = SaveFillStyle(canvas.context) | SetMappedFill(canvas.context, &point);
    results[8] = canvas.fillAll();
    const uint32_t after = _mm_getcsr();
    _mm_setcsr(host);
    for (int32_t result : results) EXPECT_EQ(result, 0) << canvas.context.error();
    EXPECT_EQ(after, unmasked);
}

// A mapped transparency: the saved linear transparency's byte by the mapped frame.
TEST(MappedTransparency, LinearValuesOnARectangle) {
    Canvas canvas(8, 32);
    uint8_t bytes[256];
    for (int i = 0; i < 256; ++i) bytes[i] = i < 128 ? 0 : 255;
    const PathPoint p0{0, 0}, p1{8 * Px, 0}, p2{0, 32 * Px};
    ASSERT_EQ(SetGraduatedTransparency(canvas.context, 0, bytes, &p0, &p1, &p2), 0);
    ASSERT_EQ(SaveFillStyle(canvas.context), 0);
    const CornerMappingRecord record = UnitFrame(0, 0, 8, 32);
    ASSERT_EQ(SetMappedTransparency(canvas.context, &record), 0);
    ASSERT_EQ(SetTransparentColour(canvas.context, 0x00ffffff, 7), 0);
    ASSERT_EQ(canvas.fillAll(), 0) << canvas.context.error();
    for (int32_t y = 0; y < 32; ++y) {
        const double t = std::nearbyint((y + 0.5) / 32 * 256);
        if (std::fabs(t - 128) < 2) continue;
        EXPECT_EQ(canvas.bitmap.pixel(3, y) & 0xffffff, t < 128 ? 0xffffffu : 0u) << y;
    }
}

// A saved graduation of 2048 entries, then a 256-entry table set up before the mapped fill paints: the short
// table is never read as a long one, whose last 1792 entries lie past it. The table lies against an inaccessible
// page, so such a read faults.
TEST(MappedFill, SavedLongGraduationWithAShortTableIsRefused) {
    Canvas canvas(16, 16);
    std::vector<uint32_t> longTable(3 + 2048);
    longTable[0] = 2048;
    const PathPoint p0{0, 0}, p1{16 * Px, 0}, p2{0, 16 * Px};
    const size_t shortBytes = (3 + 256) * sizeof(uint32_t);
    uint32_t* const guarded = static_cast<uint32_t*>(test::AllocateGuarded(shortBytes));
    std::copy(canvas.table.begin(), canvas.table.end(), guarded);
    const CornerMappingRecord record = UnitFrame(0, 0, 16, 16);
    for (const uint32_t shape : {0u, 1u, 3u}) {  // linear, radial, square
        ASSERT_EQ(SetGraduatedFill(canvas.context, shape, reinterpret_cast<GraduationTable*>(longTable.data()), &p0,
                                   &p1, &p2), 0);
        ASSERT_EQ(SaveFillStyle(canvas.context), 0);
        ASSERT_EQ(SetGraduatedFill(canvas.context, shape, reinterpret_cast<GraduationTable*>(guarded), &p0, &p1, &p2), 0);
        ASSERT_EQ(SetMappedFill(canvas.context, &record), 0);
        const std::vector<uint8_t> before = canvas.bitmap.bits;
        EXPECT_EQ(canvas.fillAll(), -1) << shape;
        EXPECT_EQ(canvas.context.error(), ErrorBadGraduationTable) << shape;
        EXPECT_EQ(canvas.bitmap.bits, before) << shape;
        // Saved with the short table, the mapped fill paints.
        ASSERT_EQ(SetGraduatedFill(canvas.context, shape, reinterpret_cast<GraduationTable*>(guarded), &p0, &p1, &p2), 0);
        ASSERT_EQ(SaveFillStyle(canvas.context), 0);
        ASSERT_EQ(SetMappedFill(canvas.context, &record), 0);
        EXPECT_EQ(canvas.fillAll(), 0) << shape;
    }
    test::FreeGuarded(guarded, shortBytes);
}

// The same for a saved transparency: a long transparency of each shape saved, a short table set up since.
TEST(MappedTransparency, SavedLongGraduationWithAShortTableIsRefused) {
    Canvas canvas(16, 16);
    std::vector<uint8_t> longTable(2048, 0x80);
    const PathPoint p0{0, 0}, p1{16 * Px, 0}, p2{0, 16 * Px};
    uint8_t* const guarded = static_cast<uint8_t*>(test::AllocateGuarded(256));
    std::fill(guarded, guarded + 256, 0x40);
    const CornerMappingRecord record = UnitFrame(0, 0, 16, 16);
    ASSERT_EQ(SetTransparentColour(canvas.context, 0x00ffffff, 7), 0);
    for (const uint32_t shape : {0u, 1u, 2u, 3u}) {  // linear, radial, conical, square
        ASSERT_EQ(SetGraduatedTransparency(canvas.context, shape | 1u << 8, longTable.data(), &p0, &p1, &p2), 0);
        ASSERT_EQ(SaveFillStyle(canvas.context), 0);
        ASSERT_EQ(SetGraduatedTransparency(canvas.context, shape, guarded, &p0, &p1, &p2), 0);
        ASSERT_EQ(SetMappedTransparency(canvas.context, &record), 0);
        const std::vector<uint8_t> before = canvas.bitmap.bits;
        const int32_t result = canvas.fillAll();
        if (shape == 2) {
            // A conical transparency takes the table size of the latest set-up: short, and within the table.
            EXPECT_EQ(result, 0) << canvas.context.error();
            continue;
        }
        EXPECT_EQ(result, -1) << shape;
        EXPECT_EQ(canvas.context.error(), ErrorBadGraduationTable) << shape;
        EXPECT_EQ(canvas.bitmap.bits, before) << shape;
    }
    test::FreeGuarded(guarded, 256);
}

}  // namespace
}  // namespace gravure
