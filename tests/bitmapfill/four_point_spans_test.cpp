#include <gtest/gtest.h>

#include <cfenv>
#include <vector>

#include <xmmintrin.h>

#include "bitmapfill/bitmap_sources.h"
#include "bitmapfill/bitmap_spans.h"
#include "bitmapfill/texture_stepping.h"
#include "blend/transparency_types.h"
#include "raster/span_selection.h"
#include "support/test_support.h"

namespace gravure {
namespace {

// Slot 0 as an 8-bit source whose texel (u, v) shows u | v << 4, mapped by the exact four-point form with
// the denominator d = x + 1/2 + r and constant numerators: pixel x reads u = nu / d + a, v = nv / d + b.
// With r = -1/2, pixel 0 lies on the horizon and pixel x has d = x.
struct PerspectiveFixture {
    test::TestContext owner;
    Context& c = *owner.get();
    std::vector<uint8_t> texels;
    std::vector<uint32_t> span = std::vector<uint32_t>(16);

    PerspectiveFixture(int32_t width, int32_t height, uint32_t tile, double a, double nu, double r = 1e9,
                       double b = 0.5, double nv = 0.0) {
        texels.resize(size_t(width) * height);
        for (int32_t v = 0; v < height; ++v) {
            for (int32_t u = 0; u < width; ++u) texels[size_t(v * width + u)] = uint8_t(u | v << 4);
        }
        SourceSlot& slot = c.slots.sourceSlots[SlotFill];
        slot = {width, height, width - 1, height - 1, 2 * width, 2 * height, 0, 0, 0, 0, SourceDepth8Bpp, int32_t(tile)};
        for (int32_t v = 0; v < height; ++v) c.slotRowTables[SlotFill][v] = texels.data() + v * width;
        for (uint32_t i = 0; i < 256; ++i) c.colourAdjustment.adjustedPalette[i] = i;
        MappingBlock& m = c.slots.mappingNumerators[SlotFill];
        m = {{a, b}, {0.0, 0.0}, {nu, nv}, {0.0, r}, 0.0, {0.0, 0.0}};
        StartSlotPerspectiveRows(c, SlotFill, 0);
        c.spanIndex = SpanBaseBitmapExact + 32 * tile + 2;
        c.bitmapFill.slotOutsideColour = 0xabcdef;
    }
    std::vector<uint32_t> walk(int32_t firstX, int32_t endX) {
        BuildPerspectiveBitmapSpan(c);
        c.codeBufferRoutine(c, reinterpret_cast<uint8_t*>(span.data()), firstX, endX, 0);
        return {span.begin() + firstX, span.begin() + endX};
    }
    uint32_t at(int32_t x) { return walk(x, x + 1)[0]; }
};

constexpr uint32_t Outside = 0xabcdef;

TEST(PerspectiveSpans, TexelsByTileStyle) {
    // A u on the edge between two texels takes the even one: 2.0 gives 2, 3.0 gives 2.
    EXPECT_EQ(PerspectiveFixture(8, 1, TileClamp, 2.0, 0.0).at(1), 2u);
    EXPECT_EQ(PerspectiveFixture(8, 1, TileClamp, 3.0, 0.0).at(1), 2u);
    EXPECT_EQ(PerspectiveFixture(8, 1, TileClamp, 3.0001, 0.0).at(1), 3u);

    const struct {
        uint32_t tile;
        double u;  // the texel coordinate of every pixel
        uint32_t expected;
    } cases[] = {
        {TileClamp, 1e300, 3}, {TileClamp, -1e300, 0}, {TileClamp, 9.5, 3}, {TileClamp, -7.0, 0},
        {TileSingle, 0x1p33 + 1.5, Outside},  // beyond 32 bits: outside, not wrapped into the tile
        {TileSingle, -0.2, Outside}, {TileSingle, 4.2, Outside}, {TileSingle, 3.7, 3},
        {TileRepeat, -0.5, 3},  // texel -1
        {TileRepeat, 4.5, 0}, {TileRepeat, -4.5, 3},
        {TileRepeat, 1e12 + 2.5, 0},  // beyond 32 bits: the most negative integer, a multiple of 4
        {TileMirror, -0.5, 0},  // -1
        {TileMirror, 4.5, 3},   // w
        {TileMirror, 8.5, 0},   // 2w
        {TileMirror, 6.5, 1}, {TileMirror, -5.5, 2}, {TileMirror, 1e12 + 5.5, 0},
    };
    for (const auto& t : cases) {
        EXPECT_EQ(PerspectiveFixture(4, 1, t.tile, t.u, 0.0).at(3), t.expected) << t.tile << " " << t.u;
    }
}

// Across a span the quotient changes per pixel: u = 12 / x + 1/2 for d = x reads 12, 6, 4, 3, 2.4, 2.
TEST(PerspectiveSpans, DividesPerPixel) {
    using Columns = std::vector<uint32_t>;
    EXPECT_EQ(PerspectiveFixture(16, 1, TileClamp, 0.5, 12.0, -0.5).walk(1, 7), (Columns{12, 6, 4, 3, 2, 2}));
    // A repeat that leaves its tile and comes back: 12 / x over a width of 5.
    EXPECT_EQ(PerspectiveFixture(5, 1, TileRepeat, 0.5, 12.0, -0.5).walk(1, 7), (Columns{2, 1, 4, 3, 2, 2}));
    // Mirrored over 5: 12 is 2w + 2 and reads 2; 6 reads 3.
    EXPECT_EQ(PerspectiveFixture(5, 1, TileMirror, 0.5, 12.0, -0.5).walk(1, 4), (Columns{2, 3, 4}));
    // Rows too: v = 2 / x over three rows, clamped; 0.5 takes row 0.
    EXPECT_EQ(PerspectiveFixture(4, 3, TileClamp, 1.5, 0.0, -0.5, 0.5, 2.0).walk(1, 5), (Columns{0x21, 0x11, 0x11, 0x01}));
}

// On the horizon (d = 0) the clamp takes the first texel for 0 / 0 and -infinity and the last for
// +infinity; the other styles take the most negative integer: outside a single tile, texel 0 of a repeat
// of 4. No exception is raised with every trap armed.
TEST(PerspectiveSpans, Horizon) {
    const struct {
        uint32_t tile;
        double nu;
        uint32_t expected;
    } cases[] = {
        {TileClamp, 1.0, 3}, {TileClamp, 0.0, 0}, {TileClamp, -1.0, 0}, {TileSingle, 1.0, Outside},
        {TileSingle, 0.0, Outside}, {TileRepeat, 1.0, 0}, {TileMirror, -1.0, 0},
    };
    const uint32_t host = _mm_getcsr();
    feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    const uint32_t unmasked = _mm_getcsr();
    std::vector<uint32_t> results;
    for (const auto& t : cases) results.push_back(PerspectiveFixture(4, 1, t.tile, 0.5, t.nu, -0.5).at(0));
    // Tiny denominators overflow the quotient: taken as its infinity.
    results.push_back(PerspectiveFixture(4, 1, TileClamp, 0.5, 1e300, -0.5 + 0x1p-50).at(0));
    results.push_back(PerspectiveFixture(4, 1, TileSingle, 0.5, -1e300, -0.5 + 0x1p-50).at(0));
    const uint32_t after = _mm_getcsr();
    fedisableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    _mm_setcsr(host);
    for (size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(results[k], cases[k].expected) << k;
    EXPECT_EQ(results[std::size(cases)], 3u);
    EXPECT_EQ(results[std::size(cases) + 1], Outside);
    EXPECT_EQ(after & ~uint32_t{_MM_EXCEPT_MASK}, unmasked & ~uint32_t{_MM_EXCEPT_MASK});
}

// The transparency's generator by the style bits: the full entry runs the colour fill first, the value-only
// entry does not; the OR form keeps the fourth byte already there.
TEST(PerspectiveSpans, TransparencyEntries) {
    test::TestContext owner;
    Context& c = *owner.get();
    uint8_t texels[4] = {0x10, 0x20, 0x30, 0x40};
    SourceSlot& slot = c.slots.sourceSlots[SlotTransparency];
    slot = {4, 1, 3, 0, 8, 2, 0, 0, 0, 0, SourceDepth8Bpp, TileClamp};
    c.slotRowTables[SlotTransparency][0] = texels;
    for (uint32_t i = 0; i < 256; ++i) c.bitmapFill.transparencyMap[i] = uint8_t(i);
    c.slots.mappingNumerators[SlotTransparency] = {{2.5, 0.5}, {0.0, 0.0}, {0.0, 0.0}, {0.0, 1e9}, 0.0, {0.0, 0.0}};
    StartSlotPerspectiveRows(c, SlotTransparency, 0);
    c.fillSpanRoutine = [](Context&, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
        for (int32_t x = firstX; x < endX; ++x) row[4 * x + 3] = 0x05, row[4 * x] = 0x77;
    };
    const struct {
        uint32_t style;
        uint32_t expected;
    } cases[] = {
        {0, 0x30000077}, {StyleMaskByOwnTransparency, 0x35000077},
        {StyleCombineOwnTransparency, 0x30000000}, {StyleCombineOwnTransparency | StyleMaskByOwnTransparency, 0x31000000},
    };
    for (const auto& t : cases) {
        c.transparencyStyle = t.style;
        const SpanRoutine generator = SetUpPerspectiveTransparencySpan(c);
        EXPECT_EQ(c.fillStartRoutine, StartPerspectiveTransparency);
        EXPECT_EQ(c.lineEndRoutine, StepPerspectiveTransparency);
        uint32_t cells[3] = {0x01000000, 0x01000000, 0x01000000};
        generator(c, reinterpret_cast<uint8_t*>(cells), 1, 2, 0);
        EXPECT_EQ(cells[1], t.expected) << t.style;
        EXPECT_EQ(cells[0], 0x01000000u);
    }
}

// Corners that converge fast put the horizon inside the painted area: every tile style paints through it
// with the traps armed, on the exact road (fill kind 21, transparency kind 51).
TEST(PerspectiveSpans, PaintsAcrossTheHorizonWithTrapsArmed) {
    constexpr int32_t Px = 16384;
    const PathPoint c0{0, 0}, c1{4 * Px, 0}, c2{39 * Px / 10, 6 * Px / 10}, c3{Px / 10, Px / 2};
    for (uint32_t tile = 0; tile < 4; ++tile) {
        test::TestContext context;
        test::TestBitmap destination(20, 14, 32);
        ASSERT_EQ(destination.attach(context), 0);
        test::SetDeviceMatrix(context);
        test::TestBitmap source(3, 2, 8), mask(2, 2, 8);
        const uint32_t host = _mm_getcsr();
        feclearexcept(FE_ALL_EXCEPT);
        feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
        const uint32_t unmasked = _mm_getcsr();
        const PathPoint box[2] = {{-3 * Px, -3 * Px}, {20 * Px, 14 * Px}};
        int32_t results[3];
        results[0] = SetPerspectiveBitmapTransparency(context, &mask.header, mask.bits.data(), tile, &c0, &c1, &c2, &c3, 9,
                                                      nullptr);
        results[1] = SetPerspectiveBitmapFill(context, &source.header, source.bits.data(), tile, &c0, &c1, &c2, &c3, 0,
                                              nullptr, nullptr, nullptr, nullptr, nullptr);
        const uint32_t kinds[2] = {context.get()->fillKind, context.get()->transparencyKind};
        results[2] = FillRectangle(context, box);
        const uint32_t after = _mm_getcsr();
        fedisableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
        _mm_setcsr(host);
        for (int32_t result : results) EXPECT_EQ(result, 0) << tile << " " << context.error();
        EXPECT_EQ(kinds[0], 21u);
        EXPECT_EQ(kinds[1], 51u);
        EXPECT_EQ(after & ~uint32_t{_MM_EXCEPT_MASK}, unmasked & ~uint32_t{_MM_EXCEPT_MASK});
    }
}

}  // namespace
}  // namespace gravure
