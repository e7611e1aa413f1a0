/*
 * Checks the converters that pack spans of 32-bit colours into 1, 4, 8 and 16-bit pixels against a
 * slower model written out in the fixture. A converter draws its colours from the context's
 * convertedSpanRoutine, here a function that copies them from a global array, and the model
 * computes the wanted pixel from that same array. Whole rows are compared, so a write outside the
 * span shows as well. The 16-bit converter needs its layout set and its writer prepared before it
 * runs. The last test compares the quantising tables with the model's own level search.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "context/context.h"
#include "context/export_frame.h"
#include "raster/format_converters.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::TestContext;

// Each value from 0 to 15 occurs once, indexed by row and then column. The 1-bit case compares
// against the value itself, while the 4-bit and colour-cube cases use 15 minus it, so there a low
// threshold pushes a colour up.
constexpr uint32_t Thresholds[4][4] = {{0, 12, 3, 15}, {8, 4, 11, 7}, {2, 14, 1, 13}, {10, 6, 9, 5}};
// The values run from 0 to 16 without 8. They are added to twice the grey, so the highest ramp
// index is 2 * 255 + 16 = 526.
constexpr uint32_t GreyOffsets[4][4] = {{16, 3, 13, 0}, {7, 12, 4, 9}, {14, 1, 15, 2}, {5, 10, 6, 11}};
// A multiple of 8, so a 1-bit row fills whole bytes.
constexpr int32_t RowPixels = 80;

// The fill under test: a 32-bit span routine that writes a fixed colour per x (fourth byte included).
std::vector<uint32_t> sourceColours(RowPixels);
int32_t sourceCalls = 0;
// The x positions count from the start of the row, not of the span, and must stay below RowPixels,
// the length of sourceColours. The call counter lets the tests see that a span is fetched once.
void SourceSpan(Context&, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    ++sourceCalls;
    for (int32_t x = firstX; x < endX; ++x) std::memcpy(row + 4 * x, &sourceColours[x], 4);
}

uint32_t Red(uint32_t pixel) { return (pixel >> 16) & 0xff; }
uint32_t Green(uint32_t pixel) { return (pixel >> 8) & 0xff; }
uint32_t Blue(uint32_t pixel) { return pixel & 0xff; }
uint32_t Pixel(uint32_t r, uint32_t g, uint32_t b, uint32_t t = 0) { return b | g << 8 | r << 16 | t << 24; }

// Formats 3 and 4 both have 8 bits: the first holds palette indices, the second grey values. The
// format must be below 6.
uint32_t BitsPerPixel(uint32_t format) {
    constexpr uint32_t bits[6] = {1, 2, 4, 8, 8, 16};
    return bits[format];
}

// The leftmost pixel lies in the highest bits: at 1 bit, x = 9 reads bit 6 of byte 1. Sixteen-bit
// pixels are stored low byte first.
uint32_t ReadPixel(const uint8_t* row, uint32_t bits, int32_t x) {
    switch (bits) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4: return (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
    case 8: return row[x];
    default: return uint32_t{row[2 * x]} | uint32_t{row[2 * x + 1]} << 8;
    }
}

// Replaces the bits of one pixel and keeps its neighbours in the same byte, so a row built with it
// still shows the fill around a span. The value must fit the pixel, as it is not masked.
void WritePixel(uint8_t* row, uint32_t bits, int32_t x, uint32_t value) {
    switch (bits) {
    case 1: row[x / 8] = uint8_t((row[x / 8] & ~(0x80 >> (x % 8))) | (value << (7 - x % 8))); break;
    case 4: row[x / 2] = uint8_t(x % 2 ? (row[x / 2] & 0xf0) | value : (row[x / 2] & 0x0f) | value << 4); break;
    case 8: row[x] = uint8_t(value); break;
    default:
        row[2 * x] = uint8_t(value);
        row[2 * x + 1] = uint8_t(value >> 8);
        break;
    }
}

// The default grey tables are the weights 77, 151, 28 in 32-bit fractions of 256.
uint32_t GreySum(uint32_t pixel) { return Red(pixel) * 0x4d4d4d + Green(pixel) * 0x979797 + Blue(pixel) * 0x1c1c1c; }

// Rounds v * 31 / 255 to the nearest level in integers; 128 gives (7936 + 255) / 510 = 16.
uint32_t Quantise5(uint32_t v) { return (62 * v + 255) / 510; }

// The largest level whose expansion to 8 bits is at most v, capped at the top level.
uint32_t FieldLevel(uint32_t v, uint32_t bits) {
    uint32_t level = 0;
    const uint32_t top = (1u << bits) - 1;
    // Repeats the level's top bits below it, so the top level expands to 255 exactly: for 5 bits,
    // 31 gives 248 | 7. For 4 bits, 17 * l is the nibble written twice.
    const auto expand = [bits](uint32_t l) {
        return bits == 4 ? 17 * l : bits == 5 ? (l << 3 | l >> 2) : (l << 2 | l >> 4);
    };
    while (level < top && expand(level + 1) <= v) ++level;
    // With 5 bits, v = 131 gives 15 because level 16 expands to 132. A v above 255, as dithering
    // produces, stops at the top level.
    return level;
}

// Both arrays go in the order red, green, blue.
struct Layout16 {
    uint32_t bits[3], shift[3];
};
constexpr Layout16 Layouts16[4] = {
    {{5, 6, 5}, {11, 5, 0}}, {{6, 5, 5}, {10, 5, 0}}, {{5, 5, 5}, {10, 5, 0}}, {{6, 6, 4}, {10, 4, 0}}};

struct Converter : ::testing::Test {
    TestContext context;
    Context& c() { return *context.get(); }
    // The model's copy of the dither origin. Tests must move the origin through origin(), or the
    // model and the context would disagree.
    int32_t ox = 0, oy = 0;

    // The colours are global and tests overwrite them, so each test starts by refilling them from
    // a fixed seed.
    void SetUp() override {
        c().convertedSpanRoutine = SourceSpan;
        std::mt19937 random(5);
        for (uint32_t& colour : sourceColours) colour = static_cast<uint32_t>(random());
    }
    void origin(int32_t x, int32_t y) {
        ox = x;
        oy = y;
        ASSERT_EQ(SetDitherOrigin(context, x, y), 0);
    }
    // The origin is added for rows but subtracted for columns: with origin (-3, 5), pixel (0, 2)
    // uses row 7 & 3 = 3 and column 3. Unsigned arithmetic wraps, so origins at the ends of
    // int32_t stay well defined.
    uint32_t ditherRow(int32_t y) const { return (uint32_t(y) + uint32_t(oy)) & 3; }
    uint32_t ditherColumn(int32_t x) const { return (uint32_t(x) - uint32_t(ox)) & 3; }
    uint32_t threshold(int32_t x, int32_t y) const { return Thresholds[ditherRow(y)][ditherColumn(x)]; }

    // The pixel the format should show for the source colour at (x, y).
    uint32_t expected(uint32_t format, int32_t x, int32_t y) {
        const uint32_t p = sourceColours[x];
        const uint32_t r = Red(p), g = Green(p), b = Blue(p);
        const PaletteArea& palette = c().paletteArea;
        switch (format) {
        // Scales the luminance to 0..16. White sums to 0xffffff00, and 0xffffff * 17 >> 24 is 16,
        // above even threshold 15; black gives 0, which is not above threshold 0. Shifting by 8
        // first keeps the product within 32 bits.
        case 0: return ((GreySum(p) >> 8) * 17 >> 24) > threshold(x, y) ? 1 : 0;
        case 2: return FindNearestColour16(r, g, b, 16 * (15 - threshold(x, y)) + 7);
        case 3: {
            if (c().ditherType > 2)
                return palette.nearestColourMap[Quantise5(r) + 32 * Quantise5(g) + 1024 * Quantise5(b)];
            // Greys take the ramp at type 2 alone; at types 0 and 1 they go through the colour
            // cube like other colours.
            if (c().ditherType == 2 && r == g && g == b)
                return palette.greyRamp[2 * r + GreyOffsets[ditherRow(y)][ditherColumn(x)]];
            // The offset runs from 49 at threshold 0 down to 1 at threshold 15, less than one cube
            // step of 51. A channel of 100 thus becomes level 149 / 51 = 2 or level 101 / 51 = 1.
            const auto o = static_cast<uint32_t>(std::floor(51.0 * (15.0 - threshold(x, y) + 0.5) / 16.0));
            const auto level = [o](uint32_t v) { return std::min<uint32_t>(5, (v + o) / 51); };
            // Six levels a channel give 216 cube entries, with red varying fastest.
            return palette.cubeToPaletteMap[level(r) + 6 * level(g) + 36 * level(b)];
        }
        case 4: return GreySum(p) >> 24;
        default: {
            const Layout16& layout = Layouts16[c().pixel16Layout > 3 ? 2 : c().pixel16Layout];
            const uint32_t cx = ditherColumn(x) & 1, cy = ditherRow(y) & 1;
            // The 16-bit pattern repeats every 2 by 2 pixels: k is 3, 0 on even dither rows and 1,
            // 2 on odd ones.
            const uint32_t k = cx == 0 && cy == 0 ? 3 : cx == 1 && cy == 0 ? 0 : cx == 0 ? 1 : 2;
            const uint32_t channels[3] = {r, g, b};
            uint32_t pixel = 0;
            for (int i = 0; i < 3; ++i) {
                // Fewer bits need a larger dither step. The most added is 3 * unit, so the sum
                // reaches 261 for 5 bits, 258 for 6 and 267 for 4, which are the last indices the
                // table test reads.
                const uint32_t unit = layout.bits[i] == 5 ? 2 : layout.bits[i] == 6 ? 1 : 4;
                pixel |= FieldLevel(channels[i] + k * unit, layout.bits[i]) << layout.shift[i];
            }
            return pixel;
        }
        }
    }

    // Converts [x0, x1) of row y into a row filled with `fill` and checks every pixel of the row.
    void check(uint32_t format, int32_t x0, int32_t x1, int32_t y, uint8_t fill = 0xa5) {
        const uint32_t bits = BitsPerPixel(format);
        std::vector<uint8_t> row(RowPixels * 2, fill), want(RowPixels * 2, fill);
        for (int32_t x = x0; x < x1; ++x) WritePixel(want.data(), bits, x, expected(format, x, y));
        sourceCalls = 0;
        FormatConverterTable[format](c(), row.data(), x0, x1, y);
        ASSERT_EQ(sourceCalls, 1);
        // Runs over the whole row, since pixels outside [x0, x1) must still hold the fill.
        for (int32_t x = 0; x < RowPixels; ++x) {
            ASSERT_EQ(ReadPixel(row.data(), bits, x), ReadPixel(want.data(), bits, x))
                << "format " << format << " x " << x << " span " << x0 << ".." << x1 << " y " << y << " origin " << ox
                << "," << oy;
        }
    }

    // Every channel value in a few colour shapes (greys, one channel, mixtures across the 128 and
    // intensity boundaries), over whole rows at every pattern row.
    void checkSweeps(uint32_t format) {
        // Kept because checkSpans goes on to use the test's own colours after the sweeps.
        const std::vector<uint32_t> saved = sourceColours;
        for (uint32_t shape = 0; shape < 5; ++shape) {
            // Starts at 0, 80, 160 and 240; the last row passes 255 and wraps round to 63, so each
            // channel value is met.
            for (uint32_t start = 0; start < 256; start += RowPixels) {
                for (int32_t x = 0; x < RowPixels; ++x) {
                    const uint32_t v = (start + uint32_t(x)) & 0xff;
                    const uint32_t shapes[5] = {Pixel(v, v, v), Pixel(v, 0, 0), Pixel(0, v, 255 - v),
                                                Pixel(v, v / 2, 255 - v / 3), Pixel(128 + v / 2, v, v / 4, 0x77)};
                    sourceColours[x] = shapes[shape];
                }
                for (const int32_t o : {0, 1}) {
                    origin(o, o);
                    for (int32_t y = 0; y < 4; ++y) check(format, 0, RowPixels, y);
                }
            }
        }
        sourceColours = saved;
    }

    void checkSpans(uint32_t format) {
        checkSweeps(format);
        const int32_t origins[][2] = {{0, 0}, {1, 2}, {-3, 5}, {7, -1}, {-0x7fffffff, 0x7fffffff}};
        for (const auto& o : origins) {
            origin(o[0], o[1]);
            for (int32_t y = 0; y < 4; ++y) {
                // Ten starts cover each bit position within a byte, and the longest span ends at 9
                // + 40 = 49, inside the row.
                for (int32_t x0 = 0; x0 < 10; ++x0) {
                    for (int32_t length : {1, 2, 3, 5, 8, 13, 40}) check(format, x0, x0 + length, y);
                }
            }
        }
    }
};

// ---- Per format ------------------------------------------------------------------------------------------

TEST_F(Converter, OneBitFollowsTheLuminanceAndTheMatrix) {
    checkSpans(0);
    // White sets every bit (L = 16), black clears every bit, whatever the fill around it.
    for (uint32_t& colour : sourceColours) colour = Pixel(255, 255, 255, 0x12);
    std::vector<uint8_t> row(RowPixels / 8, 0);
    // The span begins and ends inside a byte, so pixels 0 to 2 and 77 to 79 share bytes with
    // written ones and must keep the opposite fill.
    FormatConverterTable[0](c(), row.data(), 3, 77, 1);
    for (int32_t x = 0; x < RowPixels; ++x) ASSERT_EQ(ReadPixel(row.data(), 1, x), x >= 3 && x < 77 ? 1u : 0u) << x;
    for (uint32_t& colour : sourceColours) colour = Pixel(0, 0, 0, 0xff);
    std::fill(row.begin(), row.end(), 0xff);
    FormatConverterTable[0](c(), row.data(), 3, 77, 2);
    for (int32_t x = 0; x < RowPixels; ++x) ASSERT_EQ(ReadPixel(row.data(), 1, x), x >= 3 && x < 77 ? 0u : 1u) << x;
}

TEST_F(Converter, FourBitsDitherTheStandardPalette) {
    checkSpans(2);
    // A span at an odd x writes the low nibble of its first byte and keeps the high one.
    for (uint32_t& colour : sourceColours) colour = Pixel(255, 255, 255);
    uint8_t row[4] = {0x34, 0x56, 0x78, 0x9a};
    FormatConverterTable[2](c(), row, 1, 4, 0);
    EXPECT_EQ(row[0], 0x3f);
    EXPECT_EQ(row[1], 0xff);
    EXPECT_EQ(row[2], 0x78);
}

TEST_F(Converter, EightBitsByDitherType) {
    // A real palette, so the cube, grey-ramp and nearest maps all differ from the identity.
    const LOGPALETTE* palette = GetDefaultPalette(context, 0);
    ASSERT_EQ(SetPalette(context, palette), 0);
    std::mt19937 random(9);
    // Random colours hardly ever have three equal channels, so greys are planted at every third x
    // to mix both paths within one span.
    for (size_t x = 0; x < sourceColours.size(); x += 3) {
        const uint32_t v = random() & 0xff;
        sourceColours[x] = Pixel(v, v, v, 0x40);  // greys among the colours
    }
    for (uint8_t type : {0, 1, 2, 3, 4, 200}) {
        ASSERT_EQ(SetDitherType(context, type), 0);
        checkSpans(3);
    }
}

// Grey (128, 128, 128) at type 2 uses the palette's greys; at type 3 the nearest-colour map.
TEST_F(Converter, EightBitGreyDitherUsesTheGreyRamp) {
    ASSERT_EQ(SetPalette(context, GetDefaultPalette(context, 0)), 0);
    for (uint32_t& colour : sourceColours) colour = Pixel(128, 128, 128);
    const PaletteArea& palette = c().paletteArea;
    uint8_t row[8] = {};
    ASSERT_EQ(SetDitherType(context, 2), 0);
    FormatConverterTable[3](c(), row, 0, 8, 0);
    // 256 is twice the grey 128. The origin is still zero here, so the column is simply x & 3.
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(row[x], palette.greyRamp[256 + GreyOffsets[0][x & 3]]) << x;
    ASSERT_EQ(SetDitherType(context, 3), 0);
    FormatConverterTable[3](c(), row, 0, 8, 0);
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(row[x], palette.nearestColourMap[16 + 32 * 16 + 1024 * 16]) << x;
}

TEST_F(Converter, GreyIsTheLuminanceByte) {
    checkSpans(4);
    ASSERT_EQ(SetGreyWeights(context, 0, 0, 1), 0);  // blue alone
    // The red and green values would show in the result if their weights were not zero. The
    // model's GreySum has the default weights built in, so it cannot be used after SetGreyWeights.
    for (int32_t x = 0; x < 8; ++x) sourceColours[x] = Pixel(200, 100, uint32_t(30 * x));
    uint8_t row[8] = {};
    FormatConverterTable[4](c(), row, 0, 8, 0);
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(row[x], 30 * x) << x;
}

TEST_F(Converter, SixteenBitsPerLayout) {
    for (uint32_t layout : {0u, 1u, 2u, 3u, 7u}) {
        c().pixel16Layout = layout;
        // Must follow the change of layout, since it chooses the writer in outputCode from it;
        // layout 7 gets the same writer as layout 2.
        PrepareDither16Code(c());
        EXPECT_EQ(c().outputCode, Dither16WriterTable[layout > 3 ? 2 : layout]);
        checkSpans(5);
    }
}

TEST_F(Converter, SixteenBitExtremesAndMidValues) {
    c().pixel16Layout = 0;
    PrepareDither16Code(c());
    uint8_t row[16];
    // Two rows are enough, because the 16-bit pattern repeats after two. White plus its dither
    // offset goes past 255 and must stay at the top level instead of spilling into the next field.
    for (int32_t y = 0; y < 2; ++y) {
        for (uint32_t& colour : sourceColours) colour = Pixel(255, 255, 255, 0x80);
        FormatConverterTable[5](c(), row, 0, 8, y);
        for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(ReadPixel(row, 16, x), 0xffffu);
        for (uint32_t& colour : sourceColours) colour = Pixel(0, 0, 0, 0x80);
        FormatConverterTable[5](c(), row, 0, 8, y);
        for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(ReadPixel(row, 16, x), 0u);
    }
    // Red 128 lies between the 5-bit levels 15 (123) and 16 (132): two cells each.
    for (uint32_t& colour : sourceColours) colour = Pixel(128, 0, 0);
    uint32_t cells[4];
    for (int32_t y = 0; y < 2; ++y) {
        FormatConverterTable[5](c(), row, 0, 2, y);
        for (int32_t x = 0; x < 2; ++x) cells[2 * y + x] = ReadPixel(row, 16, x) >> 11;
    }
    EXPECT_EQ(cells[0], 16u);  // k = 3: 134
    EXPECT_EQ(cells[1], 15u);  // k = 0: 128
    EXPECT_EQ(cells[2], 15u);  // k = 1: 130
    EXPECT_EQ(cells[3], 16u);  // k = 2: 132
}

TEST_F(Converter, SixteenBitsNeedThePreparedWriter) {
    uint8_t row[8] = {};
    ASSERT_EQ(c().outputCode, nullptr);
    // The inner function returns 0, so a result of -1 shows that the converter's failure left it
    // early and was turned into an error by RunExport.
    const int32_t result = RunExport(context.get(), [&](Context& inner) {
        FormatConverterTable[5](inner, row, 0, 4, 0);
        return 0;
    });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(GetErrorCode(context), ErrorInvalidScanlineRoutine);
}

TEST_F(Converter, TwoBitsHasNoConverter) {
    uint8_t row[8] = {};
    const int32_t result = RunExport(context.get(), [&](Context& inner) {
        FormatConverterTable[1](inner, row, 0, 4, 0);
        return 0;
    });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(GetErrorCode(context), ErrorInvalidScanlineRoutine);
}

// The anti-aliased road converts with spanBuffer as the row: the packed pixels land at the start of the
// buffer, over entries already read, and equal a conversion into a separate row.
TEST_F(Converter, ConvertsInPlaceInTheSpanBuffer) {
    ASSERT_EQ(SetPalette(context, GetDefaultPalette(context, 0)), 0);
    c().pixel16Layout = 0;
    PrepareDither16Code(c());
    origin(3, 1);
    auto* buffer = reinterpret_cast<uint8_t*>(c().spanBuffer);
    for (uint32_t format : {0u, 2u, 3u, 4u, 5u}) {
        const uint32_t bits = BitsPerPixel(format);
        for (int32_t x0 : {0, 1, 5, 9}) {
            for (int32_t x1 : {x0 + 1, x0 + 7, RowPixels}) {
                std::memset(c().spanBuffer, 0x5a, sizeof(uint32_t) * RowPixels);
                FormatConverterTable[format](c(), buffer, x0, x1, 2);
                // Checks the span alone: the rest of the buffer may hold source colours, so its
                // former fill is no guide.
                for (int32_t x = x0; x < x1; ++x) {
                    ASSERT_EQ(ReadPixel(buffer, bits, x), expected(format, x, 2))
                        << format << " " << x0 << " " << x1 << " " << x;
                }
            }
        }
    }
}

// ---- Tables ----------------------------------------------------------------------------------------------

TEST(DitherQuantiseTables, LevelsFieldsAndCaps) {
    // The bound is 255 + 3 * 2 + 1, one past the largest sum the 5-bit dither can form; the loops
    // below follow the same rule.
    for (uint32_t v = 0; v < 262; ++v) {
        ASSERT_EQ(DitherQuantise5Table[v], FieldLevel(v, 5)) << v;
        ASSERT_EQ(DitherQuantise5Shift11Table[v], FieldLevel(v, 5) << 11) << v;
        ASSERT_EQ(DitherQuantise5Shift10Table[v], FieldLevel(v, 5) << 10) << v;
        ASSERT_EQ(DitherQuantise5Shift5Table[v], FieldLevel(v, 5) << 5) << v;
    }
    for (uint32_t v = 0; v < 259; ++v) {
        ASSERT_EQ(DitherQuantise6Shift10Table[v], FieldLevel(v, 6) << 10) << v;
        ASSERT_EQ(DitherQuantise6Shift5Table[v], FieldLevel(v, 6) << 5) << v;
        ASSERT_EQ(DitherQuantise6Shift4Table[v], FieldLevel(v, 6) << 4) << v;
    }
    for (uint32_t v = 0; v < 268; ++v) ASSERT_EQ(DitherQuantise4Table[v], FieldLevel(v, 4)) << v;
    // A few levels by hand: e5(15) = 123, e5(16) = 132; e6(32) = 130; 17 * 8 = 136.
    EXPECT_EQ(DitherQuantise5Table[131], 15);
    EXPECT_EQ(DitherQuantise5Table[132], 16);
    EXPECT_EQ(DitherQuantise6Shift10Table[130], 32u << 10);
    EXPECT_EQ(DitherQuantise4Table[135], 7);
    EXPECT_EQ(DitherQuantise4Table[267], 15);
    EXPECT_EQ(DitherQuantise5Table[261], 31);
}

}  // namespace
}  // namespace gravure
