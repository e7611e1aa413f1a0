#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bitmapfill/bitmap_fetch_stages.h"
#include "bitmapfill/bitmap_sources.h"
#include "bitmapfill/smoothed_spans.h"
#include "bitmapfill/texture_stepping.h"
#include "context/colour_adjustment.h"
#include "raster/span_selection.h"
#include "support/test_support.h"

namespace gravure {
namespace {

constexpr double Fixed = 0x1p32;

// The blend of two levels at a 16-bit fraction, from the rule: widened by 257, weighted across, then down
// by a fraction 0 (65535 / 65536), the byte the high one.
uint32_t BlendOracle(uint32_t a, uint32_t b, uint32_t f) {
    const uint64_t top = uint64_t(a) * 257 * (65535 - f) / 65536 + uint64_t(b) * 257 * f / 65536;
    return uint32_t(top * 65535 / 65536) >> 8;
}

// Slot 0 as a one-row 8-bit source whose column c shows 40 + 50 c in blue: each pixel shows its sample.
// Other formats read the same bytes.
struct SmoothedFixture {
    test::TestContext owner;
    Context& c = *owner.get();
    std::vector<uint8_t> texels;
    std::vector<uint32_t> span = std::vector<uint32_t>(16);

    SmoothedFixture(int32_t width, uint32_t tile, double start, double step, uint32_t format = 2) {
        for (int32_t u = 0; u < width; ++u) texels.push_back(uint8_t(40 + 50 * u));
        texels.resize(size_t(4) * width);  // room for the widest format read
        SourceSlot& slot = c.slots.sourceSlots[SlotFill];
        slot = {width, 1, width - 1, 0, 2 * width, 2, 0, 0, 0, 0, int32_t(format), int32_t(tile)};
        c.slotRowTables[SlotFill][0] = texels.data();
        for (uint32_t i = 0; i < 256; ++i) c.colourAdjustment.adjustedPalette[i] = i;
        c.slots.slotOrigins[SlotFill][0] = 512;
        c.slots.slotStepsDouble[SlotFill][StepDuDx] = step * 0x1p22;
        c.slots.slotSteps[SlotFill] = {int64_t(step * Fixed), 0, 0, 0, int64_t(start * Fixed), 0};
        if (tile >= TileRepeat) ReduceFillSteps(c);
        c.spanIndex = SpanBaseBitmapSmoothed + 32 * tile + format;
        c.bitmapFill.slotOutsideColour = 0x00ff00f0;
    }
    std::vector<uint32_t> walk(int32_t count) {
        SelectTileSpanRoutine(c);
        c.bitmapFill.bitmapInnerRoutine(c, reinterpret_cast<uint8_t*>(span.data()), 0, count, 0);
        return {span.begin(), span.begin() + count};
    }
    uint32_t level(double s) const {  // the blend of the repeat at sample s
        const int32_t w = c.slots.sourceSlots[SlotFill].width;
        const double whole = std::floor(s);
        const int32_t left = ((int32_t(whole) % w) + w) % w;
        return BlendOracle(texels[size_t(left)], texels[size_t((left + 1) % w)], uint32_t((s - whole) * 65536));
    }
};

TEST(SmoothedSpans, TileStyleWalks) {
    // Repeat, width 4, from 3 by -1.25: 3, 1.75, 0.5, then wrapped to 3.25; the pair at the edge is (3, 0).
    for (uint32_t format : {2u, 28u}) {  // the specialised routine and the general one
        SmoothedFixture repeat(4, TileRepeat, 3.0, -1.25, format);
        const std::vector<uint32_t> levels = repeat.walk(4);
        const double samples[4] = {3.0, 1.75, 0.5, 3.25};
        for (int k = 0; k < 4; ++k) EXPECT_EQ(levels[k], repeat.level(samples[k])) << format << " " << k;
    }
    // Mirror, width 4, from 2 by 1: texels 2, 3, 3, 2, 1, 0, 0, 1, 2 (to within a rounding step).
    SmoothedFixture mirror(4, TileMirror, 2.0, 1.0);
    const std::vector<uint32_t> levels = mirror.walk(9);
    const int texels[9] = {2, 3, 3, 2, 1, 0, 0, 1, 2};
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(double(levels[k]), 40.0 + 50 * texels[k], 1.0) << k;
    // The mirror's reflected steps are its own.
    EXPECT_EQ(mirror.c.slots.slotSteps[SlotFill].duDx, int64_t(Fixed));

    // Clamp: a 1 x 1 bitmap is that texel everywhere; beyond the edges the edge texel blends with itself.
    SmoothedFixture one(1, TileClamp, -3.25, 0.75);
    EXPECT_EQ(one.walk(8), std::vector<uint32_t>(8, 40));
    // Samples -2.5, -0.25, 2 and 4.25.
    EXPECT_EQ(SmoothedFixture(4, TileClamp, -2.5, 2.25).walk(4),
              (std::vector<uint32_t>{BlendOracle(40, 40, 0x8000), BlendOracle(40, 40, 0xc000), BlendOracle(140, 190, 0),
                                     BlendOracle(190, 190, 0x4000)}));

    // Single: half a texel left of the tile is half the outside colour and half column 0; wholly outside is
    // the outside colour.
    SmoothedFixture single(4, TileSingle, -0.5, -2.0);
    const std::vector<uint32_t> pixels = single.walk(2);
    const uint32_t half = BlendOracle(0xf0, 40, 0x8000) | BlendOracle(0, 0, 0x8000) << 8 | BlendOracle(0xff, 0, 0x8000) << 16;
    EXPECT_EQ(pixels[0], half);
    EXPECT_EQ(pixels[1], BlendOracle(0xf0, 0xf0, 0x8000) | BlendOracle(0xff, 0xff, 0x8000) << 16);
}

TEST(SmoothedSpans, Blends) {
    test::TestContext owner;
    Context& c = *owner.get();
    uint32_t* cells = c.bitmapFill.tileFetchState;
    uint8_t pixel[4];
    const auto blend = [&](TexelBlendRoutine routine, uint32_t a, uint32_t b, uint32_t d, uint32_t e, uint32_t fu, uint32_t fv) {
        cells[0] = a, cells[1] = b, cells[2] = d, cells[3] = e;
        routine(c, fu, fv, pixel);
        uint32_t word;
        std::memcpy(&word, pixel, 4);
        return word;
    };
    // Fractions 0: every value comes back but 1, which becomes 0; the opaque blend's fourth byte is 0.
    EXPECT_EQ(blend(BlendTexelsOpaque, 0xc8ff0201, 0, 0, 0, 0, 0), 0x00ff0200u);
    EXPECT_EQ(blend(BlendTexelsFourChannel, 0x01ff0280, 0, 0, 0, 0, 0), 0x00ff0280u);
    // Premultiplied: four clear texels give colour 0, fourth 255; four opaque ones a step low for small values.
    EXPECT_EQ(blend(BlendTexelsPremultiplied, 0xff405060, 0xff405060, 0xff405060, 0xff405060, 0, 0), 0xff000000u);
    EXPECT_EQ(blend(BlendTexelsPremultiplied, 0x00ff0002, 0x00ff0002, 0x00ff0002, 0x00ff0002, 0, 0), 0x00ff0001u);
    // Across and down: the middle of 0 and 255 in blue.
    EXPECT_EQ(blend(BlendTexelsOpaque, 0, 0, 255, 255, 0x80000000u, 0) & 0xff, BlendOracle(0, 255, 0x8000));

    // Transparency at the midpoint of 0, 255, 0, 255 ((u, v), (u+1, v), (u, v+1), (u+1, v+1)) is 128.
    cells[4] = 0, cells[6] = 255, cells[5] = 0, cells[7] = 255;
    pixel[3] = 0x01;
    BlendTexelTransparency(c, 0x80000000u, 0x80000000u, pixel);
    EXPECT_EQ(pixel[3], 128);
    pixel[3] = 0x01;
    BlendTexelTransparencyOr(c, 0x80000000u, 0x80000000u, pixel);
    EXPECT_EQ(pixel[3], 129);
}

TEST(SmoothedSpans, Fetchers) {
    test::TestContext owner;
    Context& c = *owner.get();
    for (uint32_t i = 0; i < 256; ++i) c.bitmapFill.transparencyMap[i] = uint8_t(255 - i);
    const uint8_t blue16[2] = {0x1f, 0x00}, blue24[3] = {255, 0, 0};
    c.slotRowTables[SlotTransparency][0] = blue16;
    const uint8_t from16 = TransparencyTexelFetchTable[SourceDepth16Bpp](c, 0, 0);
    c.slotRowTables[SlotTransparency][0] = blue24;
    EXPECT_EQ(from16, TransparencyTexelFetchTable[SourceDepth24Bpp](c, 0, 0));
    // Colour: 4 bits, even columns in the high nibble; 16 bits widened 5-5-5.
    const uint8_t nibbles[1] = {0x5a};
    for (uint32_t i = 0; i < 256; ++i) c.colourAdjustment.adjustedPalette[i] = i * 3;
    c.slotRowTables[SlotFill][0] = nibbles;
    uint32_t cell = 0;
    TileFetchTable[1](c, 1, 0, cell);
    EXPECT_EQ(cell, 30u);
    c.slotRowTables[SlotFill][0] = blue16;
    TileFetchTable[18](c, 0, 0, cell);
    EXPECT_EQ(cell, 0xffu);
    EXPECT_EQ(TileBlendTable[6], BlendTexelsFourChannel);
    EXPECT_EQ(TileBlendTable[24], BlendTexelsPremultiplied);
    EXPECT_EQ(TileBlendTable[26], BlendTexelsOpaque);
}

void Inner(Context&, uint32_t, uint32_t, uint8_t* pixel) { std::memcpy(pixel, "\x10\x20\x30\x40", 4); }

TEST(SmoothedSpans, ColourStageChain) {
    test::TestContext owner;
    Context& c = *owner.get();
    // No stage: the inner routine itself; format 4 (channel tables) always has one.
    EXPECT_EQ(BuildColourStageChain(c, Inner, 14), Inner);
    EXPECT_EQ(BuildColourStageChain(c, Inner, 2), Inner);
    EXPECT_NE(BuildColourStageChain(c, Inner, 4), Inner);
    EXPECT_EQ(c.bitmapFill.colourStageCount, 1u);
    EXPECT_EQ(c.bitmapFill.colourStages[0], ApplyChannelTablesAfterMasks);
    // 16 bits in the luminance-table variant with a first mask: channel tables, mask, luminance colour.
    c.colourAdjustFlags[AdjustMask1] = 1;
    c.colourAdjustFlags[AdjustHue] = 1;
    BuildColourStageChain(c, Inner, 8);
    ASSERT_EQ(c.bitmapFill.colourStageCount, 4u);
    EXPECT_EQ(c.bitmapFill.colourStages[0], ApplyChannelTablesAfterMasks);
    EXPECT_EQ(c.bitmapFill.colourStages[1], ApplyMaskStage<0>);
    EXPECT_EQ(c.bitmapFill.colourStages[2], (MapLuminanceAfterMasks<false, false>));
    EXPECT_EQ(c.bitmapFill.colourStages[3], ShiftPixelHue);
    // A hue shift sends format 14 to the general routine with the chain blend then hue.
    c.colourAdjustFlags[AdjustMask1] = 0;
    SmoothedFixture fixture(4, TileClamp, 0.0, 1.0, 14);
    fixture.walk(1);
    const SpanRoutine specialised = fixture.c.bitmapFill.bitmapInnerRoutine;
    fixture.c.colourAdjustFlags[AdjustHue] = 1;
    fixture.walk(1);
    EXPECT_NE(fixture.c.bitmapFill.bitmapInnerRoutine, specialised);
    EXPECT_EQ(fixture.c.bitmapFill.colourStageCount, 1u);
    EXPECT_EQ(fixture.c.bitmapFill.colourStages[0], ShiftPixelHue);
    EXPECT_EQ(fixture.c.bitmapFill.colourStageInner, BlendTexelsOpaque);

    // Saturation picks its stage by sign.
    c.colourAdjustFlags[AdjustHue] = 0;
    c.colourAdjustFlags[AdjustSaturation] = 1;
    c.saturation = -0.5f;
    BuildColourStageChain(c, Inner, 14);
    EXPECT_EQ(c.bitmapFill.colourStages[0], DesaturatePixel);
    c.saturation = 0.5f;
    BuildColourStageChain(c, Inner, 14);
    EXPECT_EQ(c.bitmapFill.colourStages[0], SaturatePixel);
}

}  // namespace
}  // namespace gravure
