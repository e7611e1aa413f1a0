#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "bitmapfill/bitmap_fetch_stages.h"
#include "bitmapfill/bitmap_spans.h"
#include "bitmapfill/filter_kernels.h"
#include "bitmapfill/texture_stepping.h"
#include "blend/transparency_types.h"
#include "raster/span_selection.h"
#include "support/test_support.h"

namespace gravure {
namespace {

constexpr double Fixed = 0x1p32;

// Slot 0 as a one-row 8-bit source of `width` whose palette entry i is i: each span pixel shows the column
// it read. The frame puts u = start at the centre of pixel 0 and steps `step` texels per pixel.
struct WalkFixture {
    test::TestContext owner;
    Context& c = *owner.get();
    std::vector<uint8_t> row;
    std::vector<uint32_t> span = std::vector<uint32_t>(32);

    WalkFixture(int32_t width, int32_t height, uint32_t tile, double start, double step, double vStep = 0.0) {
        row.resize(size_t(width) * height);
        for (int32_t v = 0; v < height; ++v) {
            for (int32_t u = 0; u < width; ++u) row[size_t(v * width + u)] = uint8_t(u | v << 4);
        }
        SourceSlot& slot = c.slots.sourceSlots[SlotFill];
        slot = {width, height, width - 1, height - 1, 2 * width, 2 * height, 0, 0, 0, 0, SourceDepth8Bpp, int32_t(tile)};
        for (int32_t v = 0; v < height; ++v) c.slotRowTables[SlotFill][v] = row.data() + v * width;
        for (uint32_t i = 0; i < 256; ++i) c.colourAdjustment.adjustedPalette[i] = i;
        c.slots.slotOrigins[SlotFill][0] = 512;
        c.slots.slotOrigins[SlotFill][1] = 512;
        c.slots.slotStepsDouble[SlotFill][StepDuDx] = step * 0x1p22;
        c.slots.slotStepsDouble[SlotFill][StepDvDx] = vStep * 0x1p22;
        SlotStep& steps = c.slots.slotSteps[SlotFill];
        steps = {int64_t(step * Fixed), int64_t(vStep * Fixed), 0, 0, int64_t(start * Fixed), 0};
        if (tile >= TileRepeat) ReduceFillSteps(c);
        c.spanIndex = SpanBaseBitmap + 32 * tile + 2;
    }
    std::vector<uint32_t> walk(int32_t count) {
        BuildAffineBitmapSpan(c);
        RunGeneratedBitmapSpan(c, reinterpret_cast<uint8_t*>(span.data()), 0, count, 0);
        return {span.begin(), span.begin() + count};
    }
};

TEST(BitmapSpans, TileWalks) {
    using Columns = std::vector<uint32_t>;
    EXPECT_EQ(WalkFixture(4, 1, TileMirror, 0.0, 0.75).walk(13), (Columns{0, 0, 1, 2, 3, 3, 3, 2, 1, 1, 0, 0, 1}));
    EXPECT_EQ(WalkFixture(4, 1, TileRepeat, 0.5, -1.25).walk(5), (Columns{0, 3, 2, 0, 3}));
    EXPECT_EQ(WalkFixture(4, 1, TileClamp, -1.5, 1.0).walk(7), (Columns{0, 0, 0, 1, 2, 3, 3}));
    // Reduced steps: 13.5 texels a pixel repeat as 3.5, mirror as -6.5 over a width of 10.
    EXPECT_EQ(WalkFixture(10, 1, TileRepeat, 0.25, 13.5).walk(4), (Columns{0, 3, 7, 0}));
    EXPECT_EQ(WalkFixture(10, 1, TileMirror, 0.25, 13.5).walk(4), (Columns{0, 6, 7, 0}));

    // The horizontal single tile: a row outside the tile is the outside colour across the span.
    WalkFixture single(4, 2, TileSingle, 1.0, 1.0);
    single.c.bitmapFill.slotOutsideColour = 0xabcdef;
    EXPECT_EQ(single.walk(5), (Columns{1, 2, 3, 0xabcdef, 0xabcdef}));
    single.c.slots.slotSteps[SlotFill].rowV = int64_t(2.5 * Fixed);
    EXPECT_EQ(single.walk(3), (Columns{0xabcdef, 0xabcdef, 0xabcdef}));

    // The general form steps v too: rows 0, 1, then the mirror brings it back.
    WalkFixture diagonal(4, 2, TileMirror, 0.5, 1.0, 0.5);
    EXPECT_EQ(diagonal.walk(6), (Columns{0x00, 0x01, 0x12, 0x13, 0x13, 0x12}));
    // The mirror never changes the slot's steps.
    EXPECT_EQ(diagonal.c.slots.slotSteps[SlotFill].duDx, int64_t(Fixed));
}

TEST(BitmapSpans, StagesInOrderAndMaskVariants) {
    WalkFixture fixture(4, 1, TileClamp, 0.0, 1.0);
    Context& c = fixture.c;
    uint8_t* flags = c.colourAdjustFlags;
    flags[AdjustMask1] = flags[AdjustMask2] = flags[AdjustHue] = flags[AdjustSaturation] = 1;
    c.saturation = -0.5f;
    BitmapStageRoutine stages[MaxBitmapStages];
    ASSERT_EQ(CollectColourStages(c, 12, stages), 5u);
    EXPECT_EQ(stages[0], ApplyMaskStage<0>);
    EXPECT_EQ(stages[1], ApplyMaskStage<1>);
    EXPECT_EQ(stages[2], (MapLuminanceAfterMasks<false, true>));
    EXPECT_EQ(stages[3], ShiftPixelHue);
    EXPECT_EQ(stages[4], DesaturatePixel);
    // Formats 13-17 have no post-mask piece; with a mask, format 12 fetches as 7 and 20 as 15.
    EXPECT_EQ(CollectColourStages(c, 15, stages), 4u);
    EXPECT_EQ(GetFetchFormat(12, true), 7u);
    EXPECT_EQ(GetFetchFormat(12, false), 12u);
    EXPECT_EQ(GetFetchFormat(20, true), 15u);
    EXPECT_EQ(GetFetchFormat(28, true), 2u);

    // A mask weight of 255 toward a curve of white whitens every pixel but black.
    std::memset(c.colourAdjustment.mask1Curve, 255, 256);
    c.bitmapFill.spanEndX = 10;
    c.bitmapFill.spanPixelsLeft = 7;
    c.bitmapFill.maskBuffers[0][3] = 255;
    uint8_t pixel[4] = {10, 0, 200, 77}, black[4] = {0, 0, 0, 5};
    ApplyMaskStage<0>(c, pixel);
    ApplyMaskStage<0>(c, black);
    const uint8_t white[4] = {255, 255, 255, 77}, stillBlack[4] = {0, 0, 0, 5};
    EXPECT_EQ(std::memcmp(pixel, white, 4), 0);
    EXPECT_EQ(std::memcmp(black, stillBlack, 4), 0);
}

// Identity channel tables make every tabled fetch its untabled twin, whose 32-bit forms read whole words.
TEST(BitmapSpans, TabledAndUntabledFetchesAgree) {
    test::TestContext owner;
    Context& c = *owner.get();
    ColourAdjustmentState& tables = c.colourAdjustment;
    for (uint32_t i = 0; i < 256; ++i) {
        tables.redChannelTable[i] = tables.greenChannelTable[i] = tables.blueChannelTable[i] = uint8_t(i);
        tables.fourthChannelTable[i] = uint8_t(i);
        tables.adjustedPalette[i] = i * 0x01020301u;
    }
    const uint8_t texels[8] = {0x12, 0xf4, 0x56, 0x9a, 0xff, 0x00, 0x80, 0x7f};
    for (uint32_t u = 0; u < 2; ++u) {
        EXPECT_EQ(FetchColour<3>(c, texels, u), FetchColour<13>(c, texels, u));
        EXPECT_EQ(FetchColour<4>(c, texels, u), FetchColour<14>(c, texels, u));
        EXPECT_EQ(FetchColour<5>(c, texels, u), FetchColour<15>(c, texels, u));
        EXPECT_EQ(FetchColour<6>(c, texels, u), FetchColour<16>(c, texels, u));
        EXPECT_EQ(FetchColour<7>(c, texels, u), FetchColour<17>(c, texels, u));
        EXPECT_EQ(FetchColour<12>(c, texels, u), FetchColour<22>(c, texels, u));
    }
    EXPECT_EQ(FetchColour<15>(c, texels, 1), 0x0080'00ffu);
    EXPECT_EQ(FetchColour<17>(c, texels, 1), 0x7f80'00ffu);
}

TEST(BitmapSpans, TransparencyFetchesAndTheOrForm) {
    test::TestContext owner;
    Context& c = *owner.get();
    for (uint32_t i = 0; i < 256; ++i) c.bitmapFill.transparencyMap[i] = uint8_t(255 - i);
    const uint8_t blue16[2] = {0x1f, 0x00};
    EXPECT_EQ(FetchTransparency<SourceDepth16Bpp>(c, blue16, 0), 255 - 27);  // luminance of pure blue is 27
    const uint8_t rgba[4] = {0, 0, 0, 40};
    EXPECT_EQ(FetchTransparency<SourceDepth32BppTransparency>(c, rgba, 0), 215);
    EXPECT_EQ(FetchTransparency<SourceDepth32Bpp>(c, rgba, 0), 255);
    const uint8_t nibbles[1] = {0x3c};
    EXPECT_EQ(FetchTransparency<SourceDepth4Bpp>(c, nibbles, 1), 255 - 12);

    // Slot 1 as a one-texel 8-bit source of index 0 (byte 0x0f): the OR form keeps the colour's bits.
    static const uint8_t index[4] = {0};
    c.slots.sourceSlots[SlotTransparency] = {1, 1, 0, 0, 2, 2, 0, 0, 0, 0, SourceDepth8Bpp, TileClamp};
    c.slotRowTables[SlotTransparency][0] = index;
    c.bitmapFill.transparencyMap[0] = 0x0f;
    c.fillSpanRoutine = [](Context&, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
        static constexpr uint8_t colour[4] = {1, 2, 3, 0xf0};
        for (int32_t x = firstX; x < endX; ++x) std::memcpy(row + 4 * x, colour, 4);
    };
    for (const auto& [style, fourth] : {std::pair{0u, 0x0fu}, std::pair{StyleMaskByOwnTransparency, 0xffu}}) {
        c.transparencyStyle = style | TransparencyTypeMixPerPixel;
        const SpanRoutine generator = SetUpAffineBitmapTransparency(c);
        uint32_t buffer[3] = {};
        generator(c, reinterpret_cast<uint8_t*>(buffer), 1, 3, 0);
        EXPECT_EQ(buffer[0], 0u);
        EXPECT_EQ(buffer[2], 0x030201u | fourth << 24) << style;
    }
}

// The maps a transparency or mask bitmap's set-up builds, read through the context.
TEST(BitmapSpans, TransparencyAndMaskMaps) {
    test::TestContext owner;
    Context& c = *owner.get();
    test::TestBitmap destination(4, 4, 32);
    ASSERT_EQ(destination.attach(owner), 0);
    test::TestBitmap nibbles(2, 2, 4);
    const PathPoint p0{0, 0}, p1{test::Pixels(2), 0}, p2{0, test::Pixels(2)};
    ASSERT_EQ(SetBitmapTransparency(owner, &nibbles.header, nibbles.bits.data(), 0, &p0, &p1, &p2, 0, nullptr), 0);
    EXPECT_EQ(c.bitmapFill.transparencyMap[15], 255);
    EXPECT_EQ(c.bitmapFill.transparencyMap[13], 221);
    EXPECT_EQ(c.transparencyKind, 50u);

    // Lighten mask, threshold 128: level 0 weighs 255, 64 weighs 127, 128 and above 0.
    test::TestBitmap levels(2, 2, 24);
    ASSERT_EQ(SetLightenMaskOptions(owner, 1.0, 128, 0), 0);
    ASSERT_EQ(SetLightenMaskBitmap(owner, &levels.header, levels.bits.data(), 0, &p0, &p1, &p2, nullptr), 0);
    EXPECT_EQ(c.bitmapFill.mask1Map[0], 255);
    EXPECT_EQ(c.bitmapFill.mask1Map[64], 127);
    EXPECT_EQ(c.bitmapFill.mask1Map[128], 0);
    EXPECT_EQ(c.bitmapFill.maskReciprocal[0], 16777215u / 128);
    EXPECT_EQ(c.maskOptions[0].bitmapSet, 1);
    ASSERT_EQ(SetDarkenMaskOptions(owner, 1.0, 128, 0), 0);
    ASSERT_EQ(SetDarkenMaskBitmap(owner, &levels.header, levels.bits.data(), 0, &p0, &p1, &p2, nullptr), 0);
    EXPECT_EQ(c.bitmapFill.mask2Map[255], 255);
    EXPECT_EQ(c.bitmapFill.mask2Map[127], 0);
    // A palette mask weighs its entries' luminance; a threshold of 0 weighs nothing.
    test::TestBitmap mono(8, 1, 1);
    const RGBQUAD palette[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    ASSERT_EQ(SetLightenMaskOptions(owner, 1.0, 0, 0), 0);
    ASSERT_EQ(SetLightenMaskBitmap(owner, &mono.header, mono.bits.data(), 0, &p0, &p1, &p2, palette), 0);
    EXPECT_EQ(c.bitmapFill.mask1Map[0], 0);
    EXPECT_EQ(c.bitmapFill.maskReciprocal[0], 0u);
    // A degenerate frame removes the mask.
    ASSERT_EQ(SetLightenMaskBitmap(owner, &mono.header, mono.bits.data(), 0, &p0, &p0, &p2, palette), 0);
    EXPECT_EQ(c.maskOptions[0].bitmapSet, 0);
}

// The own-transparency decisions of the set-up, read back from the context.
TEST(BitmapSpans, OwnTransparencyAndFormats) {
    struct Case {
        uint16_t bitCount;
        uint16_t destinationBits;
        uint32_t style;
        uint32_t outside;
        bool smoothing;
        uint32_t transparencyStyle;
        int32_t format;  // as stored, before colour adjustment raises it
    };
    const Case cases[] = {
        {8, 32, TileStyleSingle, 0xff000000u, false, StyleMaskByOwnTransparency, 25},
        {32, 32, TileStyleSingle, 0xff000000u, false, StyleMaskByOwnTransparency, 7},
        {24, 32, TileStyleSingle, 0xff000000u, false, 0, 4},
        {8, 32, TileStyleSingle, 0x40000000u, false, StyleCombineOwnTransparency, 25},
        {8, 32, 0x8000, 0, true, StyleCombineOwnTransparency, 25},       // mask mode while smoothing
        {32, 32, 1 << 8, 0, false, 1, 7},                                 // a plain type at 32 bits
        {32, 16, 1 << 8, 0, false, 1, 5},                                 // the same at 16 bits
        {32, 32, 7 << 8, 0, false, 7, 5},                                 // a per-pixel type
    };
    for (const Case& k : cases) {
        test::TestContext owner;
        Context& c = *owner.get();
        test::TestBitmap destination(4, 4, k.destinationBits);
        ASSERT_EQ(destination.attach(owner), 0);
        ASSERT_EQ(SetBitmapSmoothing(owner, k.smoothing ? 1 : 0), 0);
        test::TestBitmap source(2, 2, k.bitCount);
        const PathPoint p0{0, 0}, p1{test::Pixels(2), 0}, p2{0, test::Pixels(2)};
        ASSERT_EQ(SetBitmapFill(owner, &source.header, source.bits.data(), k.style, &p0, &p1, &p2, k.outside, nullptr,
                                nullptr, nullptr, nullptr, nullptr),
                  0);
        EXPECT_EQ(c.transparencyStyle, k.transparencyStyle) << k.bitCount << " " << k.style;
        // Without adjustments the engine keeps palette formats and raises 3-7 to the untabled 13-17.
        EXPECT_EQ(c.slots.sourceSlots[SlotFill].sourceFormat, k.format < 8 && k.format >= 3 ? k.format + 10 : k.format)
            << k.bitCount << " " << k.style;
    }
}

// Filtering widens the palette in place to four words b x 257, premultiplied by opacity for a palette with
// its own transparency, and takes the filtered span indices.
TEST(BitmapSpans, FilteredSetUpWidensThePalette) {
    test::TestContext owner;
    Context& c = *owner.get();
    test::TestBitmap destination(4, 4, 32);
    ASSERT_EQ(destination.attach(owner), 0);
    test::TestBitmap mono(8, 1, 1);
    const RGBQUAD palette[2] = {{0, 0, 0, 0}, {255, 0, 0, 0x80}};
    const PathPoint p0{0, 0}, p1{test::Pixels(2), 0}, p2{0, test::Pixels(2)};
    ASSERT_EQ(SetBitmapFiltering(owner, 1), 0);
    for (const auto& [style, colour, fourth] : {std::tuple{0u, 0xffffu, 32896u}, std::tuple{0x4000u, 32638u, 32895u}}) {
        ASSERT_EQ(SetBitmapFill(owner, &mono.header, mono.bits.data(), style, &p0, &p1, &p2, 0, palette, nullptr, nullptr,
                                nullptr, nullptr),
                  0);
        const uint32_t* wide = c.colourAdjustment.adjustedPalette;
        EXPECT_EQ(wide[2], colour) << style;  // blue, green 0
        EXPECT_EQ(wide[3], fourth << 16) << style;  // red 0, the fourth word
        EXPECT_EQ(c.spanIndex, SpanBaseBitmapFiltered + (style != 0 ? 23u : 0u));
        EXPECT_EQ(c.fillKind, 23u);
    }
    ASSERT_EQ(SetBitmapSharpness(owner, 50), 0);
    ASSERT_EQ(SetBitmapFill(owner, &mono.header, mono.bits.data(), 2, &p0, &p1, &p2, 0, palette, nullptr, nullptr,
                            nullptr, nullptr),
              0);
    EXPECT_EQ(c.spanIndex, SpanBaseBitmapSharpened + 64);
}

TEST(FilterKernels, TapCounts) {
    const struct {
        double scale;
        uint32_t taps, step;
    } cases[] = {{1.0, 2, 1}, {0.5, 4, 1}, {1.0 / 3.0, 6, 1}, {0.01, 51, 4}, {2.0 / 127.0, 43, 3}, {1e-30, 63, 0}};
    for (const auto& c : cases) {
        const FilterTapCount count = GetFilterTapCount(c.scale, 64);
        EXPECT_EQ(count.taps, c.taps) << c.scale;
        if (c.step != 0) {
            EXPECT_EQ(count.step, c.step) << c.scale;
        }
        EXPECT_LE(count.taps, 64u);
    }
    EXPECT_EQ(GetFilterScale(64.0 * 64.0, 256, 256), 0.25);
    EXPECT_EQ(GetFilterScale(1e6, 4, 4), 1.0);  // magnified
    EXPECT_EQ(GetFilterScale(16.0, 0, 4), 1.0);
}

// Kernel rows against the rule: reversed symmetry, sums a little above 65536, and the same kernel for an
// amount of 100 at scale 1 as for scale 1/2.
TEST(FilterKernels, PhaseRows) {
    test::TestContext owner;
    Context& c = *owner.get();
    c.slots.sourceSlots[SlotFill].width = c.slots.sourceSlots[SlotFill].height = 64;
    const auto row = [&](uint32_t p, uint32_t e) {
        uint16_t w;
        std::memcpy(&w, c.bitmapFill.kernels.slotKernels[KernelFill] + (size_t(p) * 64 + e) * 8, 2);
        return uint32_t{w};
    };
    for (double area : {64.0 * 64.0, 32.0 * 32.0, 21.0 * 21.0}) {
        c.slots.slotFilterScale[SlotFill] = area;
        c.fillSharpness = 0;
        BuildFillFilterKernels(c);
        const uint32_t taps = c.bitmapFill.kernels.filterTaps[KernelFill];
        for (uint32_t p = 0; p < 64; ++p) {
            uint32_t sum = 0;
            for (uint32_t e = 0; e < taps; ++e) {
                sum += row(p, e);
                EXPECT_EQ(row(p, e), row(63 - p, taps - 1 - e));
            }
            EXPECT_GE(sum, 65536u) << taps << " " << p;
            EXPECT_LE(sum, 65536u + 2 * taps) << taps << " " << p;
        }
    }
    // At 1:1, phase 0 puts nearly all weight on one texel, phases 31 and 32 about half on each.
    c.slots.slotFilterScale[SlotFill] = 64.0 * 64.0;
    BuildFillFilterKernels(c);
    EXPECT_GT(row(0, 0) + row(0, 1), 65536u);
    EXPECT_GT(std::max(row(0, 0), row(0, 1)), 65000u);
    EXPECT_NEAR(double(row(31, 0)), 32768.0, 2000.0);
    std::vector<uint8_t> plain(c.bitmapFill.kernels.slotKernels[KernelFill], c.bitmapFill.kernels.slotKernels[KernelFill] + 64 * 64 * 8);

    c.slots.slotFilterScale[SlotFill] = 32.0 * 32.0;
    BuildFillFilterKernels(c);
    std::vector<uint8_t> half(c.bitmapFill.kernels.slotKernels[KernelFill], c.bitmapFill.kernels.slotKernels[KernelFill] + 64 * 64 * 8);
    c.slots.slotFilterScale[SlotFill] = 64.0 * 64.0;
    c.fillSharpness = 100;
    BuildFillFilterKernels(c);
    EXPECT_EQ(c.bitmapFill.kernels.filterTaps[KernelFill], 4u);
    EXPECT_EQ(std::memcmp(half.data(), c.bitmapFill.kernels.slotKernels[KernelFill], half.size()), 0);
    // The second kernel is the plain one, centred on the first: reaches 3 and 1 give an offset of 1.
    BuildFillSecondKernel(c);
    EXPECT_EQ(c.bitmapFill.kernels.filterTaps[KernelFillSecond], 2u);
    EXPECT_EQ(c.bitmapFill.kernels.secondKernelOffset[0], int64_t{1} << 32);
    EXPECT_EQ(c.slots.sourceSlots[SlotFill].directLimitX, 61u);
    EXPECT_EQ(c.bitmapFill.kernels.secondKernelLimits[0][2], 127u);
    EXPECT_NE(plain, half);
}

}  // namespace
}  // namespace gravure
