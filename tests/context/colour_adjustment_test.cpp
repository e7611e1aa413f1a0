/*
 * Checks the colour adjustment set-up by running it on small sources and comparing the raised
 * format, palettes, tables, flags and row pointers with values computed here. A test fills in a
 * source held by Engine, applies settings to its context, calls setUp and then reads the resulting
 * state. Settings and source fields persist between calls on one Engine, so later steps in a test
 * build on earlier ones. Expected values come mostly from integer formulas written out beside the
 * checks, with the project's HSV converters used for hue. The last test repeats set-ups under
 * unmasked floating-point exceptions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>
#include <xmmintrin.h>

#include "context/colour_adjustment.h"
#include "context/colour_spaces.h"
#include "context/context.h"
#include "context/export_frame.h"
#include "gravure/gravure.h"
#include "raster/span_selection.h"
#include "support/test_support.h"
#include "tables/interpolation_tables.h"

namespace gravure {
namespace {

using test::TestContext;

// Blue sits in the lowest byte and red in the third, so Pixel(1, 2, 3) is 0x030201. The arguments
// are not masked: a value above 255 would spill into the next field, so callers pass bytes.
constexpr uint32_t Pixel(uint32_t blue, uint32_t green, uint32_t red, uint32_t fourth = 0) {
    return blue | green << 8 | red << 16 | fourth << 24;
}
uint32_t RedOf(uint32_t pixel) { return (pixel >> 16) & 0xff; }
uint32_t GreenOf(uint32_t pixel) { return (pixel >> 8) & 0xff; }
uint32_t BlueOf(uint32_t pixel) { return pixel & 0xff; }

// A context, a source of a few rows and a row table of its own, beyond whose written rows a marker stays.
struct Engine {
    TestContext context;
    std::vector<uint8_t> bits = std::vector<uint8_t>(4096);
    // An odd offset cannot be mistaken for a real row, since the row offsets tested here are
    // multiples of four. Members initialise in declaration order, so bits must stay declared
    // before marker, and marker before rows.
    const uint8_t* const marker = bits.data() + 1;
    // One entry more than the largest table the set-up may fill, so that a write past the end
    // changes a marker the tests can read.
    std::vector<const uint8_t*> rows = std::vector<const uint8_t*>(MaxBitmapHeight + 1, marker);
    ColourSource source{};

    Engine() {
        source.bits = bits.data();
        source.width = 5;
        source.height = 3;
        source.rowTable = rows.data();
    }
    explicit Engine(const std::vector<RGBQUAD>& palette) : Engine() { usePalette(palette); }
    // Only the pointer and count are stored, so the caller's vector must outlive every later setUp
    // and must not be resized meanwhile.
    void usePalette(const std::vector<RGBQUAD>& palette) {
        source.palette = palette.data();
        source.paletteCount = static_cast<uint32_t>(palette.size());
    }
    Context& c() { return *context.get(); }
    const ColourAdjustmentState& state() { return context.get()->colourAdjustment; }
    // The raised format, or -1 with the error stored.
    int64_t setUp(uint32_t format) {
        source.sourceFormat = format;
        return RunExport(context.get(), [this](Context& c) { return int64_t{SetUpColourAdjustment(c, source)}; });
    }
    bool anyFlag() {
        for (uint8_t flag : c().colourAdjustFlags) {
            if (flag != 0) return true;
        }
        return false;
    }
};

// The fixed seed makes a failure repeatable. Elements of a braced list are evaluated left to
// right, so the four draws land in blue, green, red and reserved in that order, each cut to its
// low byte.
std::vector<RGBQUAD> RandomPalette(uint32_t count, uint32_t start) {
    std::mt19937 random(start);
    std::vector<RGBQUAD> palette(count);
    for (RGBQUAD& entry : palette) {
        entry = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                 static_cast<uint8_t>(random())};
    }
    return palette;
}

uint32_t PixelOf(const RGBQUAD& entry, uint32_t fourth) { return Pixel(entry.rgbBlue, entry.rgbGreen, entry.rgbRed, fourth); }

// The weights 77, 151 and 28 add up to 256, and the factor 0x10101 makes greys come out exact.
// White sums to 255 x 256 x 65793 = 0xffffff00, which still fits 32 bits and gives 255 after the
// shift.
uint32_t Luminance(uint32_t red, uint32_t green, uint32_t blue) {
    return (red * 77 * 0x10101 + green * 151 * 0x10101 + blue * 28 * 0x10101) >> 24;
}

// ---- Row table ------------------------------------------------------------------------------------------

TEST(ColourAdjustmentRows, StridesByDepthClass) {
    struct Case {
        uint32_t depthClass, width;
        uint64_t stride;
    };
    // Rows are padded to whole 32-bit words: 33 one-bit pixels need 5 bytes and take 8, five
    // 24-bit pixels need 15 and take 16. The two widest cases need 64-bit arithmetic: 3 x
    // 0xffffffff is 0x2fffffffd, which rounds up to 0x300000000.
    const Case cases[] = {
        {0, 33, 8}, {0, 32, 4}, {1, 9, 8}, {2, 5, 8}, {3, 3, 8}, {4, 1, 4}, {4, 5, 16},
        {5, 3, 12}, {6, 1, 4}, {7, 2, 8}, {5, 0xffffffffu, 0x3fffffffcu}, {4, 0xffffffffu, 0x300000000u},
    };
    std::vector<uint8_t> bits(16);
    for (const Case& test : cases) {
        // Two entries more than the three rows asked for, so the null after the last row shows
        // that the builder stopped in time.
        std::vector<const uint8_t*> rows(5, nullptr);
        BuildSourceRowTable(rows.data(), bits.data(), test.width, 3, test.depthClass);
        for (uint32_t row = 0; row < 3; ++row) {
            // The addresses are compared as integers because the large strides lead far outside
            // the 16-byte buffer. The row pointers must not be dereferenced here.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(rows[row]) - reinterpret_cast<uintptr_t>(bits.data()), row * test.stride)
                << test.depthClass << " " << test.width;
        }
        EXPECT_EQ(rows[3], nullptr);
    }
}

// The engine writes the rows of its source, never more than a row table holds, and nothing for height 0.
TEST(ColourAdjustmentRows, EngineWritesAtMostTheTable) {
    Engine engine;
    // More rows than the table holds. Five 24-bit pixels take 16 bytes a row, which gives the
    // address expected in the last entry.
    engine.source.height = 70000;
    ASSERT_EQ(engine.setUp(4), 14);
    EXPECT_EQ(engine.rows[MaxBitmapHeight - 1], engine.bits.data() + (MaxBitmapHeight - 1) * uint64_t{16});
    EXPECT_EQ(engine.rows[MaxBitmapHeight], engine.marker);

    Engine empty;
    empty.source.height = 0;
    // An empty bitmap is not an error: the format comes back as usual and the first row entry
    // keeps its marker.
    ASSERT_EQ(empty.setUp(2), 2);
    EXPECT_EQ(empty.rows[0], empty.marker);
}

// ---- Formats --------------------------------------------------------------------------------------------

TEST(ColourAdjustmentFormats, DefaultsRaiseDirectFormatsAndSetNoFlag) {
    for (uint32_t format = 3; format <= 7; ++format) {
        Engine engine;
        EXPECT_EQ(engine.setUp(format), format + 10);
        EXPECT_FALSE(engine.anyFlag());
        // Five pixels take 20 bytes at 32 bits, 15 padded to 16 for format 4, and 10 padded to 12
        // for format 3, hence the corrections of -4 and -8.
        EXPECT_EQ(engine.rows[1], engine.bits.data() + 20 + (format == 3 ? -8 : format == 4 ? -4 : 0));
    }
    // Identity colour tables count as absent; any other table keeps the tabled fetch.
    uint8_t identity[256], inverse[256];
    for (uint32_t v = 0; v < 256; ++v) identity[v] = static_cast<uint8_t>(v), inverse[v] = static_cast<uint8_t>(255 - v);
    // The table slots run red, green, blue, fourth, the reverse of the colour bytes in a pixel.
    // Slot 1 is left null at first, so identity and absent tables are tried together.
    Engine engine;
    engine.source.channelTables[0] = identity;
    engine.source.channelTables[2] = identity;
    EXPECT_EQ(engine.setUp(5), 15);
    engine.source.channelTables[1] = inverse;
    EXPECT_EQ(engine.setUp(5), 5);
    // Once one table is real, all the colour channels are fetched through tables, so red must hold
    // the identity rather than stale content.
    for (uint32_t v = 0; v < 256; ++v) {
        ASSERT_EQ(engine.state().greenChannelTable[v], 255 - v);
        ASSERT_EQ(engine.state().redChannelTable[v], v);
    }
    Engine fourth;
    // For format 7 a table on the fourth channel alone is enough to keep the tabled fetch.
    fourth.source.channelTables[3] = inverse;
    EXPECT_EQ(fourth.setUp(7), 7);
    EXPECT_EQ(fourth.state().fourthChannelTable[0], 255);
}

// A refused format must also leave the row table alone, which the marker in the first entry shows.
TEST(ColourAdjustmentFormats, FormatsWithoutAPathFail) {
    for (const uint32_t format : {8u, 12u, 17u, 22u, 26u, 31u, 32u, 48u, 1000u}) {
        Engine engine;
        EXPECT_EQ(engine.setUp(format), -1) << format;
        EXPECT_EQ(engine.context.error(), ErrorFailed) << format;
        EXPECT_EQ(engine.rows[0], engine.marker) << format;
    }
}

// Without any table the palette is copied as it stands, fourth bytes included; with one the colour bytes
// pass through it and only the own-transparency formats keep a (tabled) fourth byte.
TEST(ColourAdjustmentFormats, PaletteCopiesAndTransferTables) {
    const std::vector<RGBQUAD> palette = RandomPalette(256, 7);
    uint8_t tables[4][256];
    for (uint32_t v = 0; v < 256; ++v) {
        // The multipliers 3, 5, 7 and 9 are odd, so each table is a permutation of the byte values
        // and no two tables agree throughout. A swapped channel shows up: the value 1 maps to 4,
        // 6, 8 or 10 depending on the table.
        for (uint32_t t = 0; t < 4; ++t) tables[t][v] = static_cast<uint8_t>(v * (2 * t + 3) + 1);
    }
    for (const uint32_t format : {0u, 1u, 2u, 23u, 24u, 25u}) {
        const uint32_t count = PaletteSizeTable[format];
        Engine plain(palette);
        ASSERT_EQ(plain.setUp(format), format);
        for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(plain.state().adjustedPalette[i], PixelOf(palette[i], palette[i].rgbReserved));

        Engine tabled(palette);
        for (uint32_t t = 0; t < 4; ++t) tabled.source.channelTables[t] = tables[t];
        ASSERT_EQ(tabled.setUp(format), format);
        for (uint32_t i = 0; i < count; ++i) {
            const RGBQUAD& p = palette[i];
            // Formats 23 to 25 keep the fourth byte and pass it through its own table; for 0 to 2
            // it becomes zero as soon as tables are present.
            const uint32_t fourth = format >= 23 ? tables[3][p.rgbReserved] : 0;
            ASSERT_EQ(tabled.state().adjustedPalette[i],
                      Pixel(tables[2][p.rgbBlue], tables[1][p.rgbGreen], tables[0][p.rgbRed], fourth)) << format << " " << i;
        }
    }
}

// A null palette is the grey palette of the class; a short one is read only within its count.
TEST(ColourAdjustmentFormats, DefaultAndShortPalettes) {
    Engine grey;
    ASSERT_EQ(grey.setUp(1), 1);
    // Sixteen even steps of 17 reach from 0 to 255, so entry 1 is 0x111111 and entry 15 is
    // 0xffffff, with the fourth byte zero.
    for (uint32_t k = 0; k < 16; ++k) ASSERT_EQ(grey.state().adjustedPalette[k], 17 * k * 0x10101u);
    ASSERT_EQ(grey.setUp(0), 0);
    EXPECT_EQ(grey.state().adjustedPalette[0], 0u);
    EXPECT_EQ(grey.state().adjustedPalette[1], 0xffffffu);

    const std::vector<RGBQUAD> palette = RandomPalette(3, 9);
    Engine shortPalette(palette);
    // The format has 16 entries but the source supplies three. The remaining thirteen must read as
    // zero, not as memory beyond the vector.
    ASSERT_EQ(shortPalette.setUp(1), 1);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(shortPalette.state().adjustedPalette[i], PixelOf(palette[i], palette[i].rgbReserved));
    for (uint32_t i = 3; i < 16; ++i) EXPECT_EQ(shortPalette.state().adjustedPalette[i], 0u) << i;
}

// ---- Palette pass ---------------------------------------------------------------------------------------

TEST(ColourAdjustmentPalette, HueShiftOf180RotatesEachEntryOnce) {
    const std::vector<RGBQUAD> palette = RandomPalette(16, 3);
    Engine engine(palette);
    ASSERT_EQ(SetHueShift(engine.context, 180.0), 0);
    ASSERT_EQ(engine.setUp(1), 1);
    // A flag left set would ask the per-pixel stage to turn the colours again, and a second half
    // turn would undo the first.
    EXPECT_FALSE(engine.anyFlag());
    for (uint32_t i = 0; i < 16; ++i) {
        const RGBQUAD& p = palette[i];
        const uint32_t hsv = ConvertRGBToHSV(p.rgbRed | p.rgbGreen << 8 | p.rgbBlue << 16);
        // Hue fills the low 16 bits with a full turn at 65536, so 180 degrees is 32768. The mask
        // wraps the sum without carrying into the fields above: 40000 becomes 72768 and then 7232.
        const uint32_t turned = ConvertHSVToRGB((hsv & 0xffff0000u) | ((hsv + 32768) & 0xffff));
        // The HSV converters hold red in the lowest byte while pixels hold blue there, so the
        // outer two bytes change places.
        const uint32_t expected = Pixel(turned >> 16 & 0xff, turned >> 8 & 0xff, turned & 0xff, p.rgbReserved);
        EXPECT_EQ(engine.state().adjustedPalette[i], expected) << i;
    }
}

// At the lowest setting the colour distance vanishes and each channel becomes the luminance. The
// flag must be clear afterwards, because the work has already been done in the palette, and the
// fourth byte passes through unchanged.
TEST(ColourAdjustmentPalette, SaturationMinus4GivesLuminanceGreys) {
    const std::vector<RGBQUAD> palette = RandomPalette(256, 4);
    Engine engine(palette);
    ASSERT_EQ(SetSaturation(engine.context, -4.0), 0);
    ASSERT_EQ(engine.setUp(2), 2);
    EXPECT_EQ(engine.c().colourAdjustFlags[AdjustSaturation], 0);
    for (uint32_t i = 0; i < 256; ++i) {
        const RGBQUAD& p = palette[i];
        EXPECT_EQ(engine.state().adjustedPalette[i], Luminance(p.rgbRed, p.rgbGreen, p.rgbBlue) * 0x10101u + (p.rgbReserved << 24u)) << i;
    }
}

// Saturation 4 scales each channel's distance from the luminance by 5 (f = 5 x 1052688, in 20 fraction bits);
// full colourising toward red keeps the largest and smallest channels and puts the middle one at the smallest.
TEST(ColourAdjustmentPalette, SaturateAndColouriseFollowTheirFormulas) {
    const std::vector<RGBQUAD> palette = RandomPalette(256, 11);
    Engine saturated(palette);
    ASSERT_EQ(SetSaturation(saturated.context, 4.0), 0);
    ASSERT_EQ(saturated.setUp(2), 2);
    Engine colourised(palette);
    ASSERT_EQ(SetColourise(colourised.context, 0.0, 1.0), 0);
    ASSERT_EQ(colourised.setUp(2), 2);
    for (uint32_t i = 0; i < 256; ++i) {
        const RGBQUAD& p = palette[i];
        const int32_t level = static_cast<int32_t>(Luminance(p.rgbRed, p.rgbGreen, p.rgbBlue));
        const auto saturate = [level](int32_t c) {
            const int32_t d = c - level;
            // The magnitude is scaled and the sign put back, so both directions round toward zero.
            // With level 100, a channel of 110 gives 10 x 5263440 >> 20 = 50 and so 150, and 90
            // gives 50. A distance of 255 still fits a signed 32-bit product.
            const int32_t scaled = d >= 0 ? d * 5263440 >> 20 : -((-d) * 5263440 >> 20);
            return static_cast<uint32_t>(std::clamp(level + scaled, 0, 255));
        };
        EXPECT_EQ(saturated.state().adjustedPalette[i],
                  Pixel(saturate(p.rgbBlue), saturate(p.rgbGreen), saturate(p.rgbRed), p.rgbReserved)) << i;
        const uint32_t largest = std::max({p.rgbRed, p.rgbGreen, p.rgbBlue});
        const uint32_t smallest = std::min({p.rgbRed, p.rgbGreen, p.rgbBlue});
        // The rounded fraction 65535/65536 loses nothing over a byte range: for a range of 200 the
        // expression gives 13139768 >> 16 = 200, so the middle channel equals the smallest.
        const uint32_t middle = largest - (((largest - smallest) * 65535 + 0x8000) >> 16);
        EXPECT_EQ(colourised.state().adjustedPalette[i], Pixel(smallest, middle, largest, p.rgbReserved)) << i;
    }
}

// Colourise before saturation: full colourising then full desaturation leaves greys; the other order would
// leave the colourise hue.
TEST(ColourAdjustmentPalette, StagesRunInOrder) {
    const std::vector<RGBQUAD> palette = RandomPalette(16, 5);
    Engine engine(palette);
    ASSERT_EQ(SetColourise(engine.context, 120.0, 1.0), 0);
    ASSERT_EQ(SetSaturation(engine.context, -4.0), 0);
    ASSERT_EQ(engine.setUp(24), 24);
    EXPECT_FALSE(engine.anyFlag());
    for (uint32_t i = 0; i < 16; ++i) {
        // Only the colour bytes are compared; format 24 keeps a fourth byte of its own, which need
        // not match them.
        const uint32_t entry = engine.state().adjustedPalette[i];
        EXPECT_EQ(RedOf(entry), GreenOf(entry)) << i;
        EXPECT_EQ(BlueOf(entry), GreenOf(entry)) << i;
    }
}

// The palette pass reads the packed tables as the per-pixel stage does: each field less 256, clamped.
TEST(ColourAdjustmentPalette, TemperatureThroughThePackedTables) {
    const std::vector<RGBQUAD> palette = RandomPalette(256, 6);
    Engine engine(palette);
    ASSERT_EQ(SetColourTemperature(engine.context, 0.6), 0);
    ASSERT_EQ(engine.setUp(2), 2);
    const ColourMatrix& matrix = engine.state().colourMatrix;
    for (uint32_t i = 0; i < 256; ++i) {
        const RGBQUAD& p = palette[i];
        const uint32_t in[3] = {p.rgbRed, p.rgbGreen, p.rgbBlue};
        uint32_t out[3];
        for (uint32_t j = 0; j < 3; ++j) {
            int32_t sum = 0;
            // Index k is the input channel and j the output channel. Each product is rounded
            // before the sum, because rounding only the total can differ: 0.4 + 0.4 gives 0 this
            // way and 1 the other.
            for (uint32_t k = 0; k < 3; ++k) sum += static_cast<int32_t>(std::nearbyint(matrix.rows[k][j] * static_cast<float>(in[k])));
            out[j] = static_cast<uint32_t>(sum < 0 ? 0 : sum > 255 ? 255 : sum);
        }
        // a warmer setting's negative contributions sit in the green and blue fields, whose carries fall into
        // unread bits, so the packed sum gives the plain one exactly
        EXPECT_EQ(engine.state().adjustedPalette[i], Pixel(out[2], out[1], out[0], p.rgbReserved)) << i;
    }
}

// ---- Saturation tables and per-pixel flags --------------------------------------------------------------

TEST(ColourAdjustmentStages, FlagsAndSaturationTables) {
    Engine engine;
    ASSERT_EQ(SetSaturation(engine.context, 1.0), 0);
    ASSERT_EQ(SetHueShift(engine.context, 10.0), 0);
    ASSERT_EQ(SetColourise(engine.context, 10.0, 0.5), 0);
    ASSERT_EQ(SetColourTemperature(engine.context, 0.5), 0);
    ASSERT_EQ(SetColouriseHSV(engine.context, 1, 0, 0, 0), 0);
    ASSERT_EQ(engine.setUp(5), 15);  // direct colour: the stages stay per pixel
    const uint8_t* flags = engine.c().colourAdjustFlags;
    for (const ColourAdjustFlag flag : {AdjustHue, AdjustColourise, AdjustTemperature, AdjustSaturation, AdjustHSVColourise}) {
        EXPECT_EQ(flags[flag], 1) << flag;
    }
    // No mask was configured, so its flag must stay clear while the five colour stages are on.
    EXPECT_EQ(flags[AdjustMask1], 0);
    // The table is indexed by a signed distance from the luminance, so the pointer is moved to the
    // centre and -255 to 255 are valid.
    const int32_t* table = engine.state().luminanceTable + LuminanceTableCentre;
    for (int32_t d = 0; d < 256; ++d) {
        // A distance of 100 gives 210537600 >> 20 = 200, and 255 gives 511. The values are not
        // clamped to a byte here, and the negative half mirrors the positive one exactly.
        ASSERT_EQ(table[d], d * 2105376 >> 20) << d;  // (1 + 1) x 1052688
        ASSERT_EQ(table[-d], -table[d]) << d;
    }
    ASSERT_EQ(SetSaturation(engine.context, -1.0), 0);
    ASSERT_EQ(engine.setUp(5), 15);
    EXPECT_EQ(engine.state().desaturateRow, InterpolationRowTable[64]);  // 63.75 to nearest

    // A luminance graduation takes the place of every colour stage.
    ASSERT_EQ(SetLuminanceGraduation(engine.context, 1, 0, 0xffffff), 0);
    // The colour settings made above are still in force, so this set-up has to clear flags that
    // the previous one raised.
    ASSERT_EQ(engine.setUp(5), 20);
    EXPECT_FALSE(engine.anyFlag());
}

// ---- Tone curves in the tables --------------------------------------------------------------------------

TEST(ColourAdjustmentToneCurves, DirectSourcesComposeTheCurvesAfterTheHostTables) {
    uint8_t inverse[256];
    for (uint32_t v = 0; v < 256; ++v) inverse[v] = static_cast<uint8_t>(255 - v);
    const auto step = [](uint32_t v) { return v >= 128 ? 255u : 0u; };  // contrast 1
    Engine engine;
    ASSERT_EQ(SetContrast(engine.context, 1.0), 0);
    engine.source.channelTables[0] = inverse;
    ASSERT_EQ(engine.setUp(4), 4);
    for (uint32_t v = 0; v < 256; ++v) {
        // A red value of 100 becomes 155 in the host table and then 255 on the curve. Green has no
        // host table and takes the curve alone, so 100 gives 0. The separate toneCurves copy holds
        // the curve without any host table.
        ASSERT_EQ(engine.state().redChannelTable[v], step(255 - v)) << v;
        ASSERT_EQ(engine.state().greenChannelTable[v], step(v)) << v;
        ASSERT_EQ(engine.state().toneCurves[2][v], step(v)) << v;
    }
    Engine curvesOnly;
    ASSERT_EQ(SetContrast(curvesOnly.context, 1.0), 0);
    ASSERT_EQ(curvesOnly.setUp(3), 3);  // no host table, but the curves keep the tabled fetch
    EXPECT_EQ(curvesOnly.state().blueChannelTable[200], 255);

    // With a mask the host tables stay in the fetch and the curves wait for the post-mask piece.
    Engine masked;
    ASSERT_EQ(SetContrast(masked.context, 1.0), 0);
    // The last field must be nonzero for the mask to count; the strength alone does not switch it
    // on.
    masked.c().maskOptions[0] = {0.5f, 0, 0, 1};
    masked.source.channelTables[0] = inverse;
    ASSERT_EQ(masked.setUp(4), 4);
    for (uint32_t v = 0; v < 256; ++v) {
        ASSERT_EQ(masked.state().redChannelTable[v], 255 - v) << v;
        ASSERT_EQ(masked.state().greenChannelTable[v], v) << v;
        ASSERT_EQ(masked.state().postMaskRedTable[v], step(v)) << v;
    }
}

// Only master settings: one curve serves every channel, each within its own output range.
TEST(ColourAdjustmentToneCurves, MasterCurveWithChannelOutputRanges) {
    Engine engine;
    ASSERT_EQ(SetBrightness(engine.context, -0.5), 0);
    ASSERT_EQ(SetChannelOutputRange(engine.context, 1, 0, 100), 0);
    ASSERT_EQ(engine.setUp(5), 5);
    for (uint32_t v = 0; v < 256; ++v) {
        // Brightness -0.5 halves the level: 200 gives 100 on red, and 39.2, rounded to 39, on
        // green with its range of 0 to 100. The order of the float products matters, since odd
        // levels lie close to a rounding tie.
        const float level = static_cast<float>(v) * (1.0f / 255.0f) * 0.5f;
        ASSERT_EQ(engine.state().redChannelTable[v], std::nearbyint(level * 255.0f)) << v;
        ASSERT_EQ(engine.state().greenChannelTable[v], std::nearbyint(level * 100.0f)) << v;
    }
}

// The same source is set up twice. Without a mask the curve is baked into the palette; with one
// the palette stays as given and the curve is found in the channel tables, where 254 gives 0 and
// 255 gives 255.
TEST(ColourAdjustmentToneCurves, PalettesTakeTheCurvesUnlessMasked) {
    const std::vector<RGBQUAD> palette = RandomPalette(16, 8);
    Engine engine(palette);
    ASSERT_EQ(SetToneCurveBias(engine.context, -1.0), 0);  // black below white
    ASSERT_EQ(engine.setUp(1), 1);
    for (uint32_t i = 0; i < 16; ++i) {
        const RGBQUAD& p = palette[i];
        EXPECT_EQ(engine.state().adjustedPalette[i],
                  Pixel(p.rgbBlue == 255 ? 255 : 0, p.rgbGreen == 255 ? 255 : 0, p.rgbRed == 255 ? 255 : 0, p.rgbReserved));
    }
    engine.c().maskOptions[1] = {0.5f, 0, 0, 1};
    ASSERT_EQ(SetHueShift(engine.context, 30.0), 0);
    ASSERT_EQ(engine.setUp(1), 1);
    EXPECT_EQ(engine.c().colourAdjustFlags[AdjustMask2], 1);
    EXPECT_EQ(engine.c().colourAdjustFlags[AdjustHue], 1);  // stays per pixel, after the masks
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(engine.state().adjustedPalette[i], PixelOf(palette[i], palette[i].rgbReserved));
    EXPECT_EQ(engine.state().redChannelTable[254], 0);
    EXPECT_EQ(engine.state().redChannelTable[255], 255);
}

// ---- Masks ----------------------------------------------------------------------------------------------

TEST(ColourAdjustmentMasks, CurvesAndTheirLimits) {
    Engine engine;
    Context& c = engine.c();
    // Strength without a bitmap, so neither mask may raise its flag.
    c.maskOptions[0] = {0.5f, 0, 0, 0};
    c.maskOptions[1] = {0.5f, 0, 0, 0};
    ASSERT_EQ(engine.setUp(5), 15);
    EXPECT_FALSE(engine.anyFlag());  // no mask bitmap set

    for (const float strength : {0.5f, 0.25f, 0.999f}) {
        c.maskOptions[0] = {strength, 0, 0, 1};
        c.maskOptions[1] = {strength, 0, 0, 1};
        ASSERT_EQ(engine.setUp(5), 15);
        EXPECT_EQ(c.colourAdjustFlags[AdjustMask1], 1);
        EXPECT_EQ(c.colourAdjustFlags[AdjustMask2], 1);
        for (uint32_t x = 0; x < 256; ++x) {
            const double u = x / 255.0;
            // This curve keeps 0 and 1 fixed and sends 0.5 to a. At strength 0.5 the first mask
            // uses a = 0.75 and lifts the middle to about 191, while the second uses 0.25 and
            // lowers it to about 64. The tolerance covers rounding to a byte and a little float
            // error.
            const auto bias = [u](double a) { return 255.0 * u / (u * (2.0 - 1.0 / a) + (1.0 / a - 1.0)); };
            ASSERT_NEAR(engine.state().mask1Curve[x], bias((strength + 1.0) / 2.0), 0.51) << strength << " " << x;
            ASSERT_NEAR(engine.state().mask2Curve[x], bias((1.0 - strength) / 2.0), 0.51) << strength << " " << x;
        }
    }
    // Full strength: the lightening curve's limit is white everywhere, the darkening one black below 255.
    c.maskOptions[0] = {1.0f, 0, 0, 1};
    c.maskOptions[1] = {1.0f, 0, 0, 1};
    ASSERT_EQ(engine.setUp(5), 15);
    // The formula above cannot supply these values: a = 1 gives 0/0 at x = 0, and a = 0 divides by
    // zero. The limits are therefore written out, including white at x = 0 for the first mask.
    for (uint32_t x = 0; x < 256; ++x) {
        ASSERT_EQ(engine.state().mask1Curve[x], 255) << x;
        ASSERT_EQ(engine.state().mask2Curve[x], x == 255 ? 255 : 0) << x;
    }
}

// ---- Luminance graduation -------------------------------------------------------------------------------

TEST(ColourAdjustmentLuminance, DirectSourcesGetAGraduationByLevel) {
    uint8_t table[256];
    for (uint32_t v = 0; v < 256; ++v) table[v] = static_cast<uint8_t>(v / 2);
    struct Case {
        uint32_t format;
        int tables;  // bit 0 a red table, bit 1 a fourth table
        uint32_t raised;
    };
    // A source with no table that counts rises by 15, and one with such a table by 5, so format 7
    // gives 22 or 12. A fourth table counts for formats 6 and 7 but not for 5, which still gives
    // 20.
    const Case cases[] = {{3, 0, 18}, {5, 2, 20}, {7, 0, 22}, {7, 2, 12}, {6, 2, 11}, {6, 0, 21}, {4, 1, 9}};
    for (const Case& test : cases) {
        Engine engine;
        // Colours given to the settings hold red in the lowest byte, so 0x0000ff is red and
        // 0xff0000 is blue.
        ASSERT_EQ(SetLuminanceGraduation(engine.context, 1, 0x0000ff, 0xff0000), 0);  // red to blue
        if (test.tables & 1) engine.source.channelTables[0] = table;
        if (test.tables & 2) engine.source.channelTables[3] = table;
        ASSERT_EQ(engine.setUp(test.format), test.raised) << test.format;
        for (uint32_t y = 0; y < 256; ++y) {
            // Adding 127 before the division rounds to nearest, and here blue comes out as y
            // itself: level 200 gives blue 200 and red 55.
            const uint32_t blue = (y * 255 + 127) / 255, red = 255 - blue;
            ASSERT_EQ(engine.state().adjustedPalette[y], Pixel(blue, 0, red)) << y;
        }
        // The palette is indexed by luminance, so a host table on red has to act earlier, in the
        // channel table, where 200 is halved to 100.
        EXPECT_EQ(engine.state().redChannelTable[200], test.tables & 1 ? 100 : 200);
    }
}

// Black has level 0 and takes the first colour, and white has level 255 and takes the second, so
// the two entries show both ends of the graduation with their fourth bytes.
TEST(ColourAdjustmentLuminance, PaletteSourcesAndTheMasterCurve) {
    const RGBQUAD palette[2] = {{0, 0, 0, 0x11}, {255, 255, 255, 0x22}};
    uint8_t fourth[256];
    for (uint32_t v = 0; v < 256; ++v) fourth[v] = static_cast<uint8_t>(v + 1);
    Engine engine;
    engine.source.palette = palette;
    engine.source.paletteCount = 2;
    ASSERT_EQ(SetLuminanceGraduation(engine.context, 1, 0x00ff00, 0x0000ff), 0);  // green to red
    ASSERT_EQ(engine.setUp(0), 26);
    EXPECT_EQ(engine.state().adjustedPalette[0], Pixel(0, 255, 0, 0x11));  // no table: the fourth byte as given
    EXPECT_EQ(engine.state().adjustedPalette[1], Pixel(0, 0, 255, 0x22));
    engine.source.channelTables[3] = fourth;
    ASSERT_EQ(engine.setUp(23), 29);
    EXPECT_EQ(engine.state().adjustedPalette[0], Pixel(0, 255, 0, 0x12));
    // With a fourth table present, format 0 drops the fourth byte to zero, whereas format 23 above
    // mapped 0x11 to 0x12.
    ASSERT_EQ(engine.setUp(0), 26);
    EXPECT_EQ(engine.state().adjustedPalette[1], Pixel(0, 0, 255, 0));

    // The master curve maps the level first: with bias -1 only white reaches the second colour.
    ASSERT_EQ(SetToneCurveBias(engine.context, -1.0), 0);
    ASSERT_EQ(engine.setUp(4), 19);  // the fourth table alone does not count for a 24-bit source
    for (uint32_t y = 0; y < 255; ++y) ASSERT_EQ(engine.state().adjustedPalette[y], Pixel(0, 255, 0)) << y;
    EXPECT_EQ(engine.state().adjustedPalette[255], Pixel(0, 0, 255));
}

// The two HSV modes between two ends of the same hue: the short way keeps it, the long way turns once.
TEST(ColourAdjustmentLuminance, HsvModes) {
    Engine engine;
    ASSERT_EQ(SetLuminanceGraduation(engine.context, 2, 0x0000ff, 0x000080), 0);
    ASSERT_EQ(engine.setUp(5), 20);
    for (uint32_t y = 0; y < 256; ++y) {
        // Interpolates from 255 down to 128 in 24 fraction bits, with 0x800000 as the rounding
        // half. The negative product wraps modulo 2^32 and the sum comes out right: y = 51 gives
        // 230 and y = 255 gives 128.
        const uint32_t value = (y * (0x80 - 0xff) * 0x10101u + (0xffu << 24) + 0x800000u) >> 24;
        ASSERT_EQ(engine.state().adjustedPalette[y], Pixel(0, 0, value)) << y;
    }
    ASSERT_EQ(SetLuminanceGraduation(engine.context, 3, 0x0000ff, 0x0000ff), 0);
    ASSERT_EQ(engine.setUp(5), 20);
    for (uint32_t y = 0; y < 256; ++y) {
        // The step of 257 spreads 255 levels over 65535 hue units, counting downward and wrapping
        // at 65536. Level 1 gives 65279 and level 255 gives 1, so the turn ends just short of
        // where it began.
        const uint32_t hue = (0x8000u - y * 257 * 65536u) >> 16;
        const uint32_t colour = ConvertHSVToRGB(MakeHsvColour(hue, 255, 255));
        ASSERT_EQ(engine.state().adjustedPalette[y], Pixel(colour >> 16 & 0xff, colour >> 8 & 0xff, colour & 0xff)) << y;
    }
    EXPECT_EQ(engine.state().adjustedPalette[128] & 0xff0000u, 0u);  // half way round: no red
}

// ---- Floating-point state -------------------------------------------------------------------------------

// The settings and set-ups at their extremes with the faults a host may unmask: nothing traps, no NaN
// reaches a conversion, and the control word comes back as it was.
TEST(ColourAdjustmentFloatingPoint, ExtremesWithExceptionsUnmasked) {
    constexpr double Huge = 1e300, Infinity = INFINITY, NaN = NAN;
    Engine engine;
    Context* context = engine.context;
    const std::vector<RGBQUAD> palette = RandomPalette(256, 10);
    engine.usePalette(palette);
    // The settings pile up in one context in this order, so each later set-up also meets the
    // extremes before it. Their return values are not checked; what matters is that none of the
    // calls traps.
    const std::vector<std::function<void()>> settings = {
        [&] { SetContrast(context, 0.9999999); }, [&] { SetContrast(context, 1.0); }, [&] { SetContrast(context, -1.0); },
        [&] { SetToneCurveBias(context, -0.9999999); }, [&] { SetToneCurveBias(context, Infinity); },
        [&] { SetToneCurveGain(context, -0.9999999); }, [&] { SetToneCurveGain(context, 0.9999999); },
        [&] { SetToneCurveGain(context, 0.99999997); }, [&] { SetToneCurveBias(context, 0.99999997); },
        [&] { SetBrightness(context, NaN); }, [&] { SetToneCurveMix(context, -Huge); },
        [&] { SetChannelGamma(context, 0, 0.0); }, [&] { SetChannelGamma(context, 3, Huge); },
        [&] { SetChannelInputRange(context, 3, 255, 0); }, [&] { SetChannelInputRange(context, 1, 3, 4); },
        [&] { SetChannelOutputRange(context, 2, 9, 9); }, [&] { SetSaturation(context, Infinity); },
        [&] { SetHueShift(context, -Infinity); }, [&] { SetColourise(context, NaN, Huge); },
        [&] { SetColourTemperature(context, NaN); }, [&] { SetColourTemperature(context, -Huge); },
        [&] { SetColouriseHSV(context, 2, 0x12345678, 1, 1); }, [&] { SetLuminanceGraduation(context, 0, 0, 0); },
        [&] { engine.c().maskOptions[0] = {1.0f, 0, 0, 1}; engine.c().maskOptions[1] = {1.0f, 0, 0, 1}; },
    };
    const uint32_t saved = _mm_getcsr();
    // Unmasks the three faults for both x87 and SSE, so that one raised by the code under test
    // stops the process instead of passing unnoticed.
    feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
    const uint32_t host = _mm_getcsr();
    for (const auto& set : settings) {
        set();
        // Mixes palette formats 1, 2 and 24 with direct formats 5 and 7, so the extremes reach
        // both the palette pass and the table set-up.
        for (const uint32_t format : {1u, 2u, 5u, 7u, 24u}) {
            ASSERT_GE(engine.setUp(format), 0);
        }
        float matrix[9];
        uint8_t curves[4][256];
        ASSERT_EQ(GetColourTemperatureMatrix(context, -1.0, matrix), 0);
        ASSERT_EQ(GetToneCurves(context, nullptr, nullptr, nullptr, nullptr, curves[0], curves[1], curves[2], curves[3]), 0);
    }
    const uint32_t after = _mm_getcsr();
    // The SSE register is read just before this, while the host's setting is still in place. Both
    // calls are needed to restore: fedisableexcept masks the x87 side too, and _mm_setcsr puts
    // back only the SSE register.
    fedisableexcept(FE_ALL_EXCEPT);
    _mm_setcsr(saved);
    const uint32_t faults = _MM_EXCEPT_DIV_ZERO | _MM_EXCEPT_INVALID | _MM_EXCEPT_OVERFLOW;
    // The sticky status bits are left out because ordinary inexact results set them; the masks,
    // rounding mode and other control bits must match.
    EXPECT_EQ(after & ~uint32_t{_MM_EXCEPT_MASK}, host & ~uint32_t{_MM_EXCEPT_MASK});
    // The sticky bits for the three faults must be clear as well, which would reveal a fault that
    // happened while exceptions were temporarily masked.
    EXPECT_EQ(after & faults, 0u);
}

}  // namespace
}  // namespace gravure
