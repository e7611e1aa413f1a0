#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <random>
#include <vector>

#include <xmmintrin.h>

#include "context/context.h"
#include "graduation/corner_spans.h"
#include "raster/span_selection.h"
#include "support/test_support.h"

namespace gravure {
namespace {

constexpr int32_t Px = 16384;  // user units per pixel under the device matrix

// A 32-bit destination; the frame's origin at the centre of pixel (Ox, Oy), 16 pixels per frame unit, so
// that pixel (Ox + i, Oy + j) sits at u = 16 i, v = 16 j (256 per unit).
constexpr int32_t Ox = 20, Oy = 20, Unit = 16;
struct Canvas {
    test::TestContext context;
    test::TestBitmap bitmap{72, 72, 32};
    PathPoint p0{Ox * Px + Px / 2, Oy * Px + Px / 2}, p1{p0.x + Unit * Px, p0.y}, p2{p0.x, p0.y + Unit * Px};
    Canvas() {
        EXPECT_EQ(bitmap.attach(context), 0);
        test::SetDeviceMatrix(context);
        bitmap.fill(0);
    }
    Context& c() { return *context.get(); }
    int32_t fillAll() {
        const PathPoint corners[2] = {{0, 0}, {bitmap.width() * Px, bitmap.height() * Px}};
        return FillRectangle(context, corners);
    }
    // The pixel at frame position (u, v) in 1/256 units (multiples of 16).
    uint32_t at(int32_t u, int32_t v) { return bitmap.pixel(Ox + u / 16, Oy + v / 16); }
};

// Host colours (red low) and their PixelColours.
constexpr uint32_t H1 = 0x80102030, H2 = 0x00f0a000, H3 = 0x0000ff40, H4 = 0x00ffffff;
constexpr uint32_t Pixel(uint32_t host) { return (host & 0xff) << 16 | (host & 0xff00) | ((host >> 16) & 0xff); }
constexpr uint32_t C1 = Pixel(H1), C2 = Pixel(H2), C3 = Pixel(H3), C4 = Pixel(H4);

uint32_t Ch(uint32_t c, int j) { return (c >> (8 * j)) & 0xff; }
// The weighted sum per channel, plainly: high 16 bits of 257c · 257l, summed, >> 8, saturated.
uint32_t Weighted(std::initializer_list<std::pair<uint32_t, uint32_t>> terms) {
    uint32_t pixel = 0;
    for (int j = 0; j < 3; ++j) {
        uint32_t sum = 0;
        for (auto [c, l] : terms) sum += (257 * Ch(c, j) * (257 * l)) >> 16;
        pixel |= std::min(sum >> 8, 255u) << (8 * j);
    }
    return pixel;
}

TEST(ThreeColourSetUp, StoresColoursKindsAndRecolouring) {
    Canvas canvas;
    ASSERT_EQ(SetThreeColourGraduatedFill(canvas.context, 0x18000003, 0x80ff0000, H2, H3, &canvas.p0, &canvas.p1,
                                          &canvas.p2), 0);
    EXPECT_EQ(canvas.c().multiColour.cornerColours[0], 0x000000ffu);  // the transparency byte dropped
    EXPECT_EQ(canvas.c().spanIndex, 1066u);  // sub-kinds 2 and 3 share the lattice
    EXPECT_EQ(canvas.c().fillKind, 24u);
    EXPECT_EQ(canvas.c().colourCubeEnabled, 0);  // no colour lookup table
    EXPECT_EQ(SetFourColourGraduatedFill(canvas.context, 1, H1, H2, H3, H4, &canvas.p0, &canvas.p1, &canvas.p2), 0);
    EXPECT_EQ(canvas.c().spanIndex, 1073u);
    EXPECT_EQ(SetFourColourGraduatedFill(canvas.context, 3, H1, H2, H3, H4, &canvas.p0, &canvas.p1, &canvas.p2), 0);
    EXPECT_EQ(canvas.c().spanIndex, 1074u);
    // A square on four corners: per row.
    const PathPoint q2{canvas.p1.x, canvas.p2.y};
    EXPECT_EQ(SetPerspectiveThreeColourGraduatedFill(canvas.context, 1, H1, H2, H3, &canvas.p0, &canvas.p1, &q2,
                                                     &canvas.p2), 0);
    EXPECT_EQ(canvas.c().spanIndex, 1068u);
    EXPECT_EQ(canvas.c().fillKind, 25u);
    // A general quadrilateral divides per pixel; its value transparency kinds list the exact form first.
    const PathPoint k2{canvas.p1.x + 5 * Px, canvas.p2.y + 3 * Px};
    EXPECT_EQ(SetPerspectiveFourColourGraduatedFill(canvas.context, 2, H1, H2, H3, H4, &canvas.p0, &canvas.p1, &k2,
                                                    &canvas.p2), 0);
    EXPECT_EQ(canvas.c().spanIndex, 1078u);
    EXPECT_EQ(canvas.c().fillKind, 29u);
    EXPECT_EQ(SetPerspectiveThreeValueGraduatedTransparency(canvas.context, 0, 1, 2, 3, &canvas.p0, &canvas.p1, &k2,
                                                            &canvas.p2), 0);
    EXPECT_EQ(canvas.c().transparencyKind, 39u);
    EXPECT_EQ(SetPerspectiveThreeValueGraduatedTransparency(canvas.context, 0, 1, 2, 3, &canvas.p0, &canvas.p1, &q2,
                                                            &canvas.p2), 0);
    EXPECT_EQ(canvas.c().transparencyKind, 40u);
    EXPECT_EQ(SetFourValueGraduatedTransparency(canvas.context, 2, 1, 2, 3, 0x104, &canvas.p0, &canvas.p1, &canvas.p2), 0);
    EXPECT_EQ(canvas.c().transparencyKind, 41u);
    EXPECT_EQ(canvas.c().multiColour.cornerTransparencies[3], 4);
    EXPECT_EQ(canvas.c().multiColour.graduationSubKinds[1], 1);
}

TEST(ThreeColourSetUp, RefusalsAndDegenerateFrames) {
    Canvas canvas;
    EXPECT_EQ(SetThreeColourGraduatedFill(canvas.context, 0, H1, H2, H3, &canvas.p0, nullptr, &canvas.p2), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadParameters);
    EXPECT_EQ(SetFourColourGraduatedFill(canvas.context, 4, H1, H2, H3, H4, &canvas.p0, &canvas.p1, &canvas.p2), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadGraduationStyle);
    EXPECT_EQ(SetThreeColourGraduatedFill(canvas.context, 10 << 8, H1, H2, H3, &canvas.p0, &canvas.p1, &canvas.p2), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadTransparencyStyle);
    EXPECT_EQ(canvas.fillAll(), -1);
    EXPECT_EQ(canvas.context.error(), ErrorUndefinedFillStyle);
    EXPECT_EQ(SetThreeValueGraduatedTransparency(canvas.context, 4, 1, 2, 3, &canvas.p0, &canvas.p1, &canvas.p2), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadGraduationStyle);
    EXPECT_EQ(SetPerspectiveFourValueGraduatedTransparency(canvas.context, 0, 1, 2, 3, 4, &canvas.p0, &canvas.p1,
                                                           &canvas.p2, nullptr), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadParameters);

    // p2 = p0: colour1 flat under the requested type and value (uniform mix of 0 keeps it opaque).
    ASSERT_EQ(SetThreeColourGraduatedFill(canvas.context, 0, H1, H2, H3, &canvas.p0, &canvas.p1, &canvas.p0), 0);
    ASSERT_EQ(canvas.fillAll(), 0);
    EXPECT_EQ(canvas.bitmap.pixel(3, 3) & 0xffffff, C1);
    ASSERT_EQ(SetThreeValueGraduatedTransparency(canvas.context, 0, 77, 2, 3, &canvas.p0, &canvas.p0, &canvas.p2), 0);
    EXPECT_EQ(canvas.c().transparencyKind, 0u);
    EXPECT_EQ(canvas.c().graduationTransparencyValue, 77);
}

// The projecting rule: the corners exactly, the edge p1 p2 half way, the centroid-ish interior, and beyond
// each edge the projection along the ray (the region tests in order w, u, v).
TEST(ThreeColourSpans, ProjectingRuleValues) {
    Canvas canvas;
    ASSERT_EQ(SetThreeColourGraduatedFill(canvas.context, 0, H1, H2, H3, &canvas.p0, &canvas.p1, &canvas.p2), 0);
    ASSERT_EQ(canvas.fillAll(), 0) << canvas.context.error();
    EXPECT_EQ(canvas.at(0, 0), C1);
    EXPECT_EQ(canvas.at(256, 0), C2);
    EXPECT_EQ(canvas.at(0, 256), C3);
    EXPECT_EQ(canvas.at(128, 128), Weighted({{C2, 128}, {C3, 128}}));
    EXPECT_EQ(canvas.at(64, 64), Weighted({{C1, 128}, {C2, 64}, {C3, 64}}));
    // w < 0 with u, v >= 0: t = 256 v / (256 - w) on the edge c2 c3.
    EXPECT_EQ(canvas.at(256, 128), Weighted({{C2, 255 - 256 * 128 / 384}, {C3, 256 * 128 / 384}}));
    EXPECT_EQ(canvas.at(-16, 512), C3);  // w < 0 and u < 0
    EXPECT_EQ(canvas.at(512, -16), C2);
    EXPECT_EQ(canvas.at(-32, -32), C1);
    EXPECT_EQ(canvas.at(-64, 96), Weighted({{C1, 255 - 256 * 96 / 320}, {C3, 256 * 96 / 320}}));
    EXPECT_EQ(canvas.at(96, -64), Weighted({{C1, 255 - 256 * 96 / 320}, {C2, 256 * 96 / 320}}));
}

// SetFillGeometry moves the frame of a three- or four-colour fill and keeps its colours.
TEST(ThreeColourSpans, SetFillGeometryReplacesTheFrame) {
    Canvas canvas;
    const PathPoint q0{2 * Px, 3 * Px}, q1{9 * Px, 3 * Px}, q2{2 * Px, 40 * Px};
    ASSERT_EQ(SetThreeColourGraduatedFill(canvas.context, 0, H1, H2, H3, &q0, &q1, &q2), 0);
    ASSERT_EQ(SetFillGeometry(canvas.context, &canvas.p0, &canvas.p1, &canvas.p2), 0);
    ASSERT_EQ(canvas.fillAll(), 0) << canvas.context.error();
    EXPECT_EQ(canvas.at(0, 0), C1);
    EXPECT_EQ(canvas.at(256, 0), C2);
    EXPECT_EQ(canvas.at(0, 256), C3);
}

// The per-row forms (generated loops 1067, 1068, 1076 and the fixed 1069, 1075) on a parallelogram paint as the
// three-point forms do (here the steps are exact).
TEST(ThreeColourSpans, PerRowFormsMatchThreePoints) {
    for (uint32_t sub = 0; sub < 4; ++sub) {
        for (bool four : {false, true}) {
            Canvas three, perRow;
            const PathPoint q2{three.p1.x, three.p2.y};
            if (four) {
                ASSERT_EQ(SetFourColourGraduatedFill(three.context, sub, H1, H2, H3, H4, &three.p0, &three.p1, &three.p2), 0);
                ASSERT_EQ(SetPerspectiveFourColourGraduatedFill(perRow.context, sub, H1, H2, H3, H4, &perRow.p0, &perRow.p1,
                                                                &q2, &perRow.p2), 0);
            } else {
                ASSERT_EQ(SetThreeColourGraduatedFill(three.context, sub, H1, H2, H3, &three.p0, &three.p1, &three.p2), 0);
                ASSERT_EQ(SetPerspectiveThreeColourGraduatedFill(perRow.context, sub, H1, H2, H3, &perRow.p0, &perRow.p1,
                                                                 &q2, &perRow.p2), 0);
            }
            ASSERT_EQ(perRow.c().fillKind % 3, 1u);  // 25 or 28: per row
            ASSERT_EQ(three.fillAll(), 0);
            ASSERT_EQ(perRow.fillAll(), 0) << perRow.context.error();
            int32_t worst = 0;
            for (int32_t y = 0; y < 72; ++y) {
                for (int32_t x = 0; x < 72; ++x) {
                    for (int j = 0; j < 3; ++j) {
                        worst = std::max(worst, std::abs(int(Ch(three.bitmap.pixel(x, y), j)) - int(Ch(perRow.bitmap.pixel(x, y), j))));
                    }
                }
            }
            EXPECT_EQ(worst, 0) << "sub-kind " << sub << (four ? " four" : " three");
        }
    }
}

// The extending rule beyond p0 p1 (v < 0): constant along v, the c1-c2 blend by clamp(w) - clamp(u).
TEST(ThreeColourSpans, ExtendingRuleIsConstantAlongV) {
    Canvas canvas;
    ASSERT_EQ(SetThreeColourGraduatedFill(canvas.context, 1, H1, H2, H3, &canvas.p0, &canvas.p1, &canvas.p2), 0);
    ASSERT_EQ(canvas.fillAll(), 0) << canvas.context.error();
    for (int32_t u : {0, 48, 128, 208}) {
        // w = 256 - u - v >= 256 - u: clamp(w) = 255 once v <= -u... and for v < 0 near the edge it varies.
        const int32_t d = 255 - u;
        uint32_t expected = 0;
        for (int j = 0; j < 3; ++j) {
            const int a = Ch(C1, j), b = Ch(C2, j);
            const int mean = (a + b + 1) / 2, half = std::abs(a - b) >> 1;
            const int r = static_cast<int>(std::lround(d * half / 255.0));
            expected |= static_cast<uint32_t>((a >= b ? mean + r : mean - r) & 0xff) << (8 * j);
        }
        for (int32_t v : {-16 * 17, -16 * 18, -16 * 19}) EXPECT_EQ(canvas.at(u, v), expected) << u << ", " << v;
    }
    EXPECT_EQ(canvas.at(64, 64), Weighted({{C1, 128}, {C2, 64}, {C3, 64}}));  // inside as the projecting rule
}

// The lattice: period three units both ways, the lattice point (1, 1) carries c1, (1, 0) c2, (0, 1) c3.
TEST(ThreeColourSpans, LatticeRepeatsEveryThreeUnits) {
    Canvas canvas;
    ASSERT_EQ(SetThreeColourGraduatedFill(canvas.context, 2, H1, H2, H3, &canvas.p0, &canvas.p1, &canvas.p2), 0);
    ASSERT_EQ(canvas.fillAll(), 0) << canvas.context.error();
    EXPECT_EQ(canvas.at(256, 256), C1);
    EXPECT_EQ(canvas.at(256, 0), C2);
    EXPECT_EQ(canvas.at(0, 256), C3);
    EXPECT_EQ(canvas.at(512, 0), C3);  // (2, 0): (2 + 0) mod 3
    for (int32_t u = -320; u <= 48; u += 16) {
        for (int32_t v = -320; v <= 48; v += 16) {
            ASSERT_EQ(canvas.at(u, v), canvas.at(u + 768, v)) << u << ", " << v;
            ASSERT_EQ(canvas.at(u, v), canvas.at(u, v + 768)) << u << ", " << v;
        }
    }
}

// Four colours: corners exactly c1..c4 (256 clamps to 255), the mean in the middle; the mirrored fill folds
// every coordinate by the triangle wave of period two units.
TEST(FourColourSpans, CornersClampAndMirror) {
    Canvas canvas;
    ASSERT_EQ(SetFourColourGraduatedFill(canvas.context, 0, H1, H2, H3, H4, &canvas.p0, &canvas.p1, &canvas.p2), 0);
    ASSERT_EQ(canvas.fillAll(), 0) << canvas.context.error();
    EXPECT_EQ(canvas.at(0, 0), C1);
    EXPECT_EQ(canvas.at(256, 0), C2);
    EXPECT_EQ(canvas.at(256, 256), C3);
    EXPECT_EQ(canvas.at(0, 256), C4);
    EXPECT_EQ(canvas.at(-320, 512), C4);
    // The bilinear blend written plainly.
    const auto bilinear = [](int u, int v) {
        uint32_t pixel = 0;
        for (int j = 0; j < 3; ++j) {
            const uint32_t top = ((257 * Ch(C1, j) * (257 * (255 - u))) >> 16) + ((257 * Ch(C2, j) * (257 * u)) >> 16);
            const uint32_t bottom = ((257 * Ch(C4, j) * (257 * (255 - u))) >> 16) + ((257 * Ch(C3, j) * (257 * u)) >> 16);
            const uint32_t sum = (((top * (257 * (255 - v))) >> 16) + ((bottom * (257 * v)) >> 16)) >> 8;
            pixel |= std::min(sum, 255u) << (8 * j);
        }
        return pixel;
    };
    EXPECT_EQ(canvas.at(128, 128), bilinear(128, 128));
    EXPECT_EQ(canvas.at(128, 400), bilinear(128, 255));

    ASSERT_EQ(SetFourColourGraduatedFill(canvas.context, 2, H1, H2, H3, H4, &canvas.p0, &canvas.p1, &canvas.p2), 0);
    ASSERT_EQ(canvas.fillAll(), 0) << canvas.context.error();
    EXPECT_EQ(canvas.at(512, 0), canvas.at(0, 0));  // u = 2 equals u = 0
    EXPECT_EQ(canvas.at(384, 64), bilinear(127, 64));  // u = 1.5: 511 - 384
    EXPECT_EQ(canvas.at(-128, 64), bilinear(127, 64));  // -0.5 folds to 383, 511 - 383 = 128 - 1
    EXPECT_EQ(canvas.at(-320, -16), bilinear(-320 & 511, 15));  // 192 stays, 496 becomes 15
}

// The exact four-point loops, driven straight with a block whose per-pixel coordinates A + M / (x + 1/2 + D)
// are known: the four-colour loops equal the stepped loops at the rounded coordinates; the projecting rule
// weighs by the truncated coordinates with w = 255.99999999 - u - v.
struct ExactBlock {
    Canvas canvas;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(40);
    ExactBlock() {
        MappingBlock& block = canvas.c().slots.mappingNumerators[SlotFill];
        block.termX[0] = 300;  // u = 300 - 4096 / w, v = 40 + 2048 / w, w = x + 1/2 + 10.5
        block.termX[1] = 40;
        block.runningNumerator[0] = -4096;
        block.runningNumerator[1] = 2048;
        block.runningDenominator = 10.5;
    }
    static double U(int32_t x) { return 300 + -4096 / (x + 11.0); }
    static double V(int32_t x) { return 40 + 2048 / (x + 11.0); }
    void run(uint32_t index, int32_t firstX, int32_t endX) {
        SpanSetupTable[index](canvas.c());
        SpanRoutine routine = SpanRoutineTable[index];
        if (routine == GeneratedCodeMarker) routine = canvas.c().codeBufferRoutine;
        routine(canvas.c(), reinterpret_cast<uint8_t*>(pixels.data()), firstX, endX, 0);
    }
};

TEST(CornerSpans, ExactFourColourLoopsRoundThePerPixelCoordinates) {
    for (uint32_t sub : {0u, 2u}) {
        ExactBlock exact, stepped;
        for (ExactBlock* b : {&exact, &stepped}) {
            ASSERT_EQ(SetFourColourGraduatedFill(b->canvas.context, sub, H1, H2, H3, H4, &b->canvas.p0, &b->canvas.p1,
                                                 &b->canvas.p2), 0);
        }
        exact.run(sub == 0 ? 1077 : 1078, 0, 40);
        for (int32_t x = 0; x < 40; ++x) {
            SlotStep& s = stepped.canvas.c().slots.slotSteps[SlotFill];
            double (&d)[4] = stepped.canvas.c().slots.slotStepsDouble[SlotFill];
            s.duDx = s.dvDx = 0;
            d[StepDuDx] = d[StepDvDx] = 0;
            s.rowU = std::lrint(ExactBlock::U(x) - 0.5) * (int64_t{1} << 32);
            s.rowV = std::lrint(ExactBlock::V(x) - 0.5) * (int64_t{1} << 32);
            stepped.run(sub == 0 ? 1073 : 1074, x, x + 1);
            EXPECT_EQ(exact.pixels[x], stepped.pixels[x]) << sub << " at " << x;
        }
    }
}

TEST(CornerSpans, ExactProjectingRuleTruncates) {
    ExactBlock exact;
    ASSERT_EQ(SetThreeColourGraduatedFill(exact.canvas.context, 0, H1, H2, H3, &exact.canvas.p0, &exact.canvas.p1,
                                          &exact.canvas.p2), 0);
    exact.canvas.c().slots.mappingNumerators[SlotFill].termX[0] = 200;  // inside, and beyond p0 p2 (u < 0)
    exact.run(1070, 0, 40);
    for (int32_t x = 0; x < 40; ++x) {
        const double u = 200 + -4096 / (x + 11.0), v = ExactBlock::V(x), w = 255.99999999 - u - v;
        uint32_t expected;
        if (u < 0) {
            const auto t = static_cast<uint32_t>(std::trunc(255.99999999 * v / (256 - u))) & 0xff;
            expected = Weighted({{C1, 255 - t}, {C3, t}});
        } else {
            ASSERT_GE(w, 0);
            expected = Weighted({{C1, uint32_t(std::trunc(w))}, {C2, uint32_t(std::trunc(u))}, {C3, uint32_t(std::trunc(v))}});
        }
        EXPECT_EQ(exact.pixels[x], expected) << x;
    }
    for (uint32_t index : {1071u, 1072u}) exact.run(index, 0, 40);  // rule 1 and the lattice on rounded coordinates
}

// A three-value transparency stores its value over the colour's fourth byte; with bit 31 (a two-circle fill
// masked by its own transparency) it ORs it in.
TEST(ValueTransparency, ThreeAndFourValuesStoreOrOr) {
    Canvas canvas;
    ASSERT_EQ(SetThreeValueGraduatedTransparency(canvas.context, 0, 0, 255, 0, &canvas.p0, &canvas.p1, &canvas.p2), 0);
    ASSERT_EQ(SetTransparentColour(canvas.context, 0x00ffffff, 7), 0);  // per-pixel mix of white
    ASSERT_EQ(canvas.fillAll(), 0) << canvas.context.error();
    EXPECT_EQ(canvas.at(0, 0) & 0xffffff, 0xffffffu);  // value 0 at p0: opaque white
    EXPECT_EQ(canvas.at(256, 0) & 0xffffff, 0u);       // 255 at p1: clear
    EXPECT_EQ(canvas.at(0, 256) & 0xffffff, 0xffffffu);
    // Half way along p0 p1: round(128·255/255) = 128 of transparency, mixed over black.
    const uint32_t half = canvas.at(128, 0) & 0xff;
    EXPECT_NEAR(static_cast<int>(half), 127, 1);

    for (uint32_t sub : {0u, 2u}) {
        Canvas four;
        ASSERT_EQ(SetFourValueGraduatedTransparency(four.context, sub, 0, 255, 255, 0, &four.p0, &four.p1, &four.p2), 0);
        ASSERT_EQ(SetTransparentColour(four.context, 0x00ffffff, 7), 0);
        ASSERT_EQ(four.fillAll(), 0) << four.context.error();
        EXPECT_EQ(four.at(0, 0) & 0xffffff, 0xffffffu);
        EXPECT_EQ(four.at(256, 128) & 0xffffff, 0u);
        EXPECT_EQ(four.at(512, 128) & 0xffffff, sub == 0 ? 0u : 0xffffffu);  // mirrored: u = 2 is u = 0
    }
}

// The value-only entries straight on a span buffer whose fourth bytes are 0x0f: stored, or ORed with bit 31.
TEST(ValueTransparency, OrFormKeepsTheOwnTransparency) {
    for (bool orForm : {false, true}) {
        Canvas canvas;
        ASSERT_EQ(SetFourValueGraduatedTransparency(canvas.context, 0, 0x30, 0xc0, 0xc0, 0x30, &canvas.p0, &canvas.p1,
                                                    &canvas.p2), 0);
        Context& c = canvas.c();
        c.transparencyStyle = 7 | 1u << 30 | (orForm ? 1u << 31 : 0);
        c.fillBounds.y0 = Oy;
        c.savedFillStartRoutine = [](Context&) { return RowCursor{nullptr, 0}; };
        const SpanRoutine generator = TransparencySetupTable[41](c);
        c.fillStartRoutine(c);
        std::vector<uint32_t> row(72, 0x0f000000);
        generator(c, reinterpret_cast<uint8_t*>(row.data()), Ox, Ox + 17, Oy);
        EXPECT_EQ(row[Ox] >> 24, orForm ? 0x3fu : 0x30u);
        EXPECT_EQ(row[Ox + 16] >> 24, orForm ? 0xcfu : 0xc0u);  // u = 256 clamps to 255
        EXPECT_EQ(row[Ox - 1], 0x0f000000u);
    }
}

TEST(CornerSpans, PaintWithExceptionsUnmasked) {
    Canvas canvas;
    const uint32_t host = _mm_getcsr();
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    const uint32_t unmasked = _mm_getcsr();
    std::vector<int32_t> results;
    const PathPoint q2{canvas.p1.x + 3 * Px, canvas.p2.y};
    const PathPoint q3{canvas.p2.x - 2 * Px, canvas.p2.y};
    for (uint32_t sub = 0; sub < 4; ++sub) {
        results.push_back(SetThreeColourGraduatedFill(canvas.context, sub, H1, H2, H3, &canvas.p0, &canvas.p1, &canvas.p2));
        results.push_back(canvas.fillAll());
        results.push_back(SetPerspectiveFourColourGraduatedFill(canvas.context, sub, H1, H2, H3, H4, &canvas.p0,
                                                                &canvas.p1, &q2, &q3));
        results.push_back(canvas.fillAll());
        results.push_back(SetFourValueGraduatedTransparency(canvas.context, sub, 1, 2, 3, 4, &canvas.p0, &canvas.p1,
                                                            &canvas.p2));
        results.push_back(SetTransparentColour(canvas.context, 0x00ffffff, 7));
        results.push_back(canvas.fillAll());
    }
    const uint32_t after = _mm_getcsr();
    _mm_setcsr(host);
    for (int32_t result : results) EXPECT_EQ(result, 0) << canvas.context.error();
    EXPECT_EQ(after & ~uint32_t{_MM_EXCEPT_MASK}, unmasked & ~uint32_t{_MM_EXCEPT_MASK});
}

}  // namespace
}  // namespace gravure

namespace gravure {
namespace {

// Below 32 bits the fills go through the format converters: a four-colour fill (plain and mapped) with every
// corner white paints exactly what a flat white fill paints, at every pixel format. (The three-colour rules'
// weights sum to less than a unit where the coordinates have fractions, so their white is 254 there.)
TEST(CornerSpans, EveryPixelFormatPaintsAsTheFlatColour) {
    const struct {
        uint16_t bitCount;
        uint32_t mode;
    } formats[] = {{1, 0}, {4, 0}, {8, 0}, {8, 1}, {16, 0}, {32, 0}};
    for (const auto& format : formats) {
        for (int fill = 2; fill < 4; ++fill) {
            test::TestContext flat, graduated;
            test::TestBitmap a(24, 8, format.bitCount), b(24, 8, format.bitCount);
            ASSERT_EQ(a.attach(flat, format.mode), 0);
            ASSERT_EQ(b.attach(graduated, format.mode), 0);
            a.fill(0);
            b.fill(0);
            test::SetDeviceMatrix(flat);
            test::SetDeviceMatrix(graduated);
            ASSERT_EQ(SetColour(flat, 0x00ffffff), 0);
            const PathPoint p0{Px, Px}, p1{9 * Px, 2 * Px}, p2{3 * Px, 7 * Px};
            const uint32_t w = 0x00ffffff;
            ASSERT_EQ(SetFourColourGraduatedFill(graduated, 3, w, w, w, w, &p0, &p1, &p2), 0);
            if (fill == 3) {
                ASSERT_EQ(SaveFillStyle(graduated), 0);
                CornerMappingRecord record{{{0, 0}, {24.0 * Px, 2.0 * Px}, {1.0 * Px, 8.0 * Px}, {20.0 * Px, 9.0 * Px}},
                                           {{0, 0}, {3, 0}, {0, 2}}};
                ASSERT_EQ(SetMappedFill(graduated, &record), 0);
            }
            const PathPoint corners[2] = {{0, 0}, {24 * Px, 8 * Px}};
            ASSERT_EQ(FillRectangle(flat, corners), 0);
            ASSERT_EQ(FillRectangle(graduated, corners), 0) << graduated.error();
            EXPECT_EQ(a.bits, b.bits) << format.bitCount << " bits, fill " << fill;
        }
    }
}

}  // namespace
}  // namespace gravure

namespace gravure {
namespace {

// The vector colour forms against the plain ones, bit for bit, over random colours and coordinates (near the
// frame and far from it, stepped and divided per pixel).
template <CornerRule rule, bool exact>
void CompareCornerForms(Context& context, std::mt19937_64& random) {
    std::vector<uint32_t> vector(64), plain(64);
    CornerColourSpan<rule, exact, CornerColourVectorOps>(context, reinterpret_cast<uint8_t*>(vector.data()), 0, 64, 0);
    CornerColourSpan<rule, exact, CornerColourOps>(context, reinterpret_cast<uint8_t*>(plain.data()), 0, 64, 0);
    ASSERT_EQ(vector, plain) << static_cast<int>(rule) << (exact ? " exact" : "") << " start " << random();
}

TEST(CornerSpans, VectorFormsMatchThePlainOnes) {
    test::TestContext context;
    Context& c = *context.get();
    std::mt19937_64 random(12);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int round = 0; round < 400; ++round) {
        for (uint32_t i = 0; i < 4; ++i) c.multiColour.cornerColours[i] = static_cast<uint32_t>(random()) & 0xffffff;
        if (round % 5 == 0) c.multiColour.cornerColours[round / 5 % 4] = 0xffffff;
        WriteCornerColourParameters(c);
        const double scale = round % 3 == 0 ? 1e6 : 600.0;
        c.slots.slotOrigins[SlotFill][0] = 0;
        double (&d)[4] = c.slots.slotStepsDouble[SlotFill];
        d[StepDuDx] = unit(random) * 0x1p22 / 8;
        d[StepDvDx] = unit(random) * 0x1p22 / 8;
        SlotStep& s = c.slots.slotSteps[SlotFill];
        s.duDx = static_cast<int64_t>(d[StepDuDx] * 1024);
        s.dvDx = static_cast<int64_t>(d[StepDvDx] * 1024);
        s.rowU = static_cast<int64_t>(unit(random) * scale * 0x1p32);
        s.rowV = static_cast<int64_t>(unit(random) * scale * 0x1p32);
        MappingBlock& m = c.slots.mappingNumerators[SlotFill];
        m.termX[0] = unit(random) * scale;
        m.termX[1] = unit(random) * scale;
        m.runningNumerator[0] = unit(random) * scale * 50;
        m.runningNumerator[1] = unit(random) * scale * 50;
        m.runningDenominator = unit(random) * 80;
        CompareCornerForms<CornerRule::Projecting, false>(c, random);
        CompareCornerForms<CornerRule::Extending, false>(c, random);
        CompareCornerForms<CornerRule::Lattice, false>(c, random);
        CompareCornerForms<CornerRule::Clamped, false>(c, random);
        CompareCornerForms<CornerRule::Mirrored, false>(c, random);
        CompareCornerForms<CornerRule::Projecting, true>(c, random);
        CompareCornerForms<CornerRule::Extending, true>(c, random);
        CompareCornerForms<CornerRule::Lattice, true>(c, random);
        CompareCornerForms<CornerRule::Clamped, true>(c, random);
        CompareCornerForms<CornerRule::Mirrored, true>(c, random);
    }
}

}  // namespace
}  // namespace gravure

namespace gravure {
namespace {

// Slot 1 driven straight on four points exact: A = (a, 40), M = (-4096, 2048) on the first row (y0 = 0, no
// row terms), D = 10.5, so pixel x sits at u = a - 4096 / (x + 11), v = 40 + 2048 / (x + 11). The value-only
// entry of the kind's set-up runs over a span buffer; the fourth bytes are returned.
std::vector<uint32_t> RunExactValues(Canvas& canvas, uint32_t kind, double a) {
    Context& c = canvas.c();
    MappingBlock& block = c.slots.mappingNumerators[SlotTransparency];
    block.termX[0] = a;
    block.termX[1] = 40;
    block.termY[0] = block.termY[1] = 0;
    block.termConst[0] = -4096;
    block.termConst[1] = 2048;
    block.denominator[0] = 0;
    block.denominator[1] = 10.5;
    c.transparencyStyle = 7 | 1u << 30;
    c.fillBounds.y0 = 0;
    c.savedFillStartRoutine = [](Context&) { return RowCursor{nullptr, 0}; };
    const SpanRoutine generator = TransparencySetupTable[kind](c);
    EXPECT_EQ(c.fillStartRoutine, StartPerspectiveTransparency);
    EXPECT_EQ(c.lineEndRoutine, StepPerspectiveTransparency);
    c.fillStartRoutine(c);
    std::vector<uint32_t> row(40, 0x0f000000);
    generator(c, reinterpret_cast<uint8_t*>(row.data()), 0, 40, 0);
    for (uint32_t& pixel : row) pixel >>= 24;
    return row;
}

uint32_t RoundedShare(double weight, int32_t value) { return static_cast<uint32_t>(std::lround(weight * value / 255)); }

// Kind 39: the projecting rule on the doubles, w = 255.99999999 - u - v, truncated weights, edge parameters
// trunc(255.99999999 v / (256 - u)) or (256 - w); even values, so no product rounds from a half.
TEST(ValueTransparency, ExactThreeValuesProjectOnTheDoubles) {
    constexpr int32_t V1 = 20, V2 = 100, V3 = 240;
    constexpr double top = 255.99999999;
    for (double a : {200.0, 300.0}) {
        Canvas canvas;
        ASSERT_EQ(SetThreeValueGraduatedTransparency(canvas.context, 0, V1, V2, V3, &canvas.p0, &canvas.p1, &canvas.p2), 0);
        const std::vector<uint32_t> values = RunExactValues(canvas, 39, a);
        int regions[3] = {};
        for (int32_t x = 0; x < 40; ++x) {
            const double u = a + -4096 / (x + 11.0), v = 40 + 2048 / (x + 11.0), w = top - u - v;
            ASSERT_GE(v, 0);
            uint32_t expected;
            if (w < 0) {
                ASSERT_GE(u, 0);
                expected = V2 + RoundedShare(std::trunc(top * v / (256 - w)), V3 - V2);
                ++regions[0];
            } else if (u < 0) {
                expected = V1 + RoundedShare(std::trunc(top * v / (256 - u)), V3 - V1);
                ++regions[1];
            } else {
                expected = (RoundedShare(std::trunc(w), V1) + RoundedShare(std::trunc(u), V2) +
                            RoundedShare(std::trunc(v), V3)) & 0xff;
                ++regions[2];
            }
            EXPECT_EQ(values[x], expected) << a << " at " << x;
        }
        EXPECT_GT(regions[2], 0);
        EXPECT_GT(regions[a == 200.0 ? 1 : 0], 0);
    }
}

// Kind 42: (u, v) = round(A + M / (x + 1/2 + D) - 1/2), clamped or folded (period 512), then
// top = v1 + round(u (v2 - v1) / 255), bottom = v4 + round(u (v3 - v4) / 255), top + round((bottom - top) v / 255).
TEST(ValueTransparency, ExactFourValuesBlendTheRoundedCoordinates) {
    constexpr int32_t V1 = 10, V2 = 200, V3 = 250, V4 = 60;
    for (uint32_t sub : {0u, 2u}) {
        for (double a : {300.0, 600.0}) {
            Canvas canvas;
            ASSERT_EQ(SetFourValueGraduatedTransparency(canvas.context, sub, V1, V2, V3, V4, &canvas.p0, &canvas.p1,
                                                        &canvas.p2), 0);
            const std::vector<uint32_t> values = RunExactValues(canvas, 42, a);
            const auto fold = [sub](double coordinate) -> uint32_t {
                const long c = std::lrint(coordinate - 0.5);
                if (sub == 0) return c < 0 ? 0 : c > 255 ? 255 : static_cast<uint32_t>(c);
                const long i = c & 0x1ff;
                return static_cast<uint32_t>(i < 256 ? i : 511 - i);
            };
            for (int32_t x = 0; x < 40; ++x) {
                const uint32_t u = fold(a + -4096 / (x + 11.0)), v = fold(40 + 2048 / (x + 11.0));
                const uint32_t t = V1 + RoundedShare(u, V2 - V1), b = V4 + RoundedShare(u, V3 - V4);
                EXPECT_EQ(values[x], t + RoundedShare(v, static_cast<int32_t>(b - t))) << sub << " " << a << " at " << x;
            }
        }
    }
}

// A general quadrilateral divides per pixel: the corners of the value transparencies are their values
// (clear over black or opaque white), painted with every exception unmasked and the host's state kept.
TEST(ValueTransparency, ExactFormsPaintTheCornersWithExceptionsUnmasked) {
    Canvas canvas;
    const PathPoint k2{canvas.p1.x + 5 * Px, canvas.p2.y + 3 * Px};
    std::vector<int32_t> results;
    std::vector<uint32_t> corners;
    const auto paint = [&] {
        results.push_back(SetTransparentColour(canvas.context, 0x00ffffff, 7));
        canvas.bitmap.fill(0);
        results.push_back(canvas.fillAll());
        for (auto [x, y] : {std::pair{Ox, Oy}, {Ox + Unit, Oy}, {Ox + Unit + 5, Oy + Unit + 3}, {Ox, Oy + Unit}}) {
            corners.push_back(canvas.bitmap.pixel(x, y) & 0xffffff);
        }
    };
    uint32_t kinds[3];
    EXPECT_TRUE(test::RunWithExceptionsUnmasked([&] {
        for (uint32_t sub : {0u, 2u}) {
            results.push_back(SetPerspectiveFourValueGraduatedTransparency(canvas.context, sub, 0, 255, 0, 255,
                                                                           &canvas.p0, &canvas.p1, &k2, &canvas.p2));
            kinds[sub / 2] = canvas.c().transparencyKind;
            paint();
        }
        results.push_back(SetPerspectiveThreeValueGraduatedTransparency(canvas.context, 0, 0, 255, 0, &canvas.p0,
                                                                        &canvas.p1, &k2, &canvas.p2));
        kinds[2] = canvas.c().transparencyKind;
        paint();
    }));
    for (int32_t result : results) EXPECT_EQ(result, 0) << canvas.context.error();
    EXPECT_EQ(kinds[0], 42u);
    EXPECT_EQ(kinds[1], 42u);
    EXPECT_EQ(kinds[2], 39u);
    const std::vector<uint32_t> expected = {0xffffff, 0, 0xffffff, 0, 0xffffff, 0, 0xffffff, 0};
    EXPECT_EQ(std::vector<uint32_t>(corners.begin(), corners.begin() + 8), expected);
    // Three values: c1 at p0, c2 at p1; the fourth point is v = 1, c3.
    EXPECT_EQ(corners[8], 0xffffffu);
    EXPECT_EQ(corners[9], 0u);
    EXPECT_EQ(corners[11], 0xffffffu);
}

}  // namespace
}  // namespace gravure

namespace gravure {
namespace {

// Fill kind 26 through the public entries on a general quadrilateral, exceptions unmasked: the corners p0,
// p1 and the fourth point (v = 1) are c1, c2, c3 exactly.
TEST(ThreeColourSpans, ExactFormPaintsTheCornersWithExceptionsUnmasked) {
    Canvas canvas;
    const PathPoint k2{canvas.p1.x + 5 * Px, canvas.p2.y + 3 * Px};
    int32_t set = -1, filled = -1;
    uint32_t kind = 0;
    EXPECT_TRUE(test::RunWithExceptionsUnmasked([&] {
        set = SetPerspectiveThreeColourGraduatedFill(canvas.context, 0, H1, H2, H3, &canvas.p0, &canvas.p1, &k2,
                                                     &canvas.p2);
        kind = canvas.c().fillKind;
        filled = canvas.fillAll();
    }));
    EXPECT_EQ(set, 0);
    EXPECT_EQ(filled, 0) << canvas.context.error();
    EXPECT_EQ(kind, 26u);
    EXPECT_EQ(canvas.bitmap.pixel(Ox, Oy) & 0xffffff, C1);
    EXPECT_EQ(canvas.bitmap.pixel(Ox + Unit, Oy) & 0xffffff, C2);
    EXPECT_EQ(canvas.bitmap.pixel(Ox, Oy + Unit) & 0xffffff, C3);
}

}  // namespace
}  // namespace gravure
