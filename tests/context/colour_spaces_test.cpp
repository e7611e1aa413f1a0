/*
 * Checks the colour conversions, the per-pixel hue and colourise stages, the grey weights and the
 * setters for host tables. The conversions and pixel stages are compared with reference functions
 * that redo the arithmetic in 64-bit integers, so an overflow in 32 bits shows up as a difference.
 * Packed colours carry red in the low byte, while pixels in memory start with blue, and the tests
 * cross between the two orders. Tests that need a context build their own, write its fields or
 * call a setter, then read the context back, so no setting passes from one test to another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "context/colour_spaces.h"
#include "context/context.h"
#include "gravure/gravure.h"
#include "support/test_support.h"
#include "tables/interpolation_tables.h"
#include "tables/palette_tables.h"

namespace gravure {
namespace {

using test::TestContext;

// Shifts bind tighter than the bitwise or, so no brackets are needed. Nothing is masked: an
// argument above 255 would spill into the next channel.
uint32_t Colour(uint32_t r, uint32_t g, uint32_t b, uint32_t t = 0) { return r | g << 8 | b << 16 | t << 24; }
// Hue fills the low 16 bits, with 65536 standing for a full turn; saturation and value take the
// two bytes above it.
uint32_t Hsv(uint32_t hue, uint32_t s, uint32_t v) { return hue | s << 16 | v << 24; }

// ---- Independent forms of the conversions, written from the formulas with wide integers ----------------

struct Rgb {
    int64_t r, g, b;
};

// Six times the hue splits into a sector from 0 to 5 and a 16-bit fraction f. Hue 21845 at full
// saturation and value gives 131070, so sector 1 with f = 65534; Q and P both come to 0 and the
// result is pure green.
Rgb ReferenceHsvToRgb(uint32_t hsv) {
    const int64_t hue = hsv & 0xffff, s = (hsv >> 16) & 0xff, v = hsv >> 24;
    // Multiplying by 257 widens a byte to 16 bits with both ends exact: 255 becomes 65535.
    const int64_t S = 257 * s, V = 257 * v;
    const int64_t sector = 6 * hue / 65536, f = 6 * hue % 65536;
    const int64_t all = (int64_t{1} << 32) - 1;
    // The product of two 16-bit numbers keeps its top byte. With s = 0 and v = 90 this is 65535 x
    // 23130 / 2^24 = 90, so an unsaturated colour stays grey.
    const int64_t P = (65535 - S) * V / (int64_t{1} << 24);
    const int64_t Q = ((all - f * S) / 65536) * V / (int64_t{1} << 24);
    const int64_t T = ((all - (65535 - f) * S) / 65536) * V / (int64_t{1} << 24);
    // Rows are sectors and columns are red, green and blue. The largest channel is v itself, not a
    // computed product, which is why value survives a round trip exactly.
    const Rgb bySector[6] = {{v, T, P}, {Q, v, P}, {P, v, T}, {P, Q, v}, {T, P, v}, {v, P, Q}};
    return bySector[sector];
}

// Hue is measured in sixths of a turn times d, so x runs from 0 to just below 6d. Pure blue of 255
// gives x = 4 x 255 = 1020, and 1020 x 65536 / 1530 is cut to 43690.
uint32_t ReferenceRgbToHsv(int64_t r, int64_t g, int64_t b) {
    const int64_t M = std::max({r, g, b}), m = std::min({r, g, b}), d = M - m;
    // Greys leave here with hue and saturation 0. The return also guards the divisions below: a
    // zero M implies a zero d.
    if (d == 0) return Hsv(0, 0, static_cast<uint32_t>(M));
    int64_t x;
    if (r == M) {
        x = g - b;
        // A red maximum with more blue than green lies just before the full turn, so the negative
        // difference is wrapped up by 6d.
        if (x < 0) x += 6 * d;
    } else if (g == M) {
        x = b - r + 2 * d;
    } else {
        x = r - g + 4 * d;
    }
    const auto hue = static_cast<uint32_t>(x * 65536 / (6 * d));
    // The subtracted 1 keeps the result inside a byte: a fully saturated colour has d = M, and 256
    // less a fraction is cut to 255.
    const auto saturation = static_cast<uint32_t>((256 * d - 1) / M);
    return Hsv(hue, saturation, static_cast<uint32_t>(M));
}

// round(a b / 255) by floating point; a b / 255 is never an exact half.
int64_t R(int64_t a, int64_t b) { return static_cast<int64_t>(std::llround(static_cast<double>(a * b) / 255.0)); }
int64_t Clamp(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
// k is a 16.16 fixed-point factor. Adding 0x8000 rounds to nearest, and floor keeps that right for
// negative v, which Clamp then turns into 0. For example v = 100 and k = 83886 give 8421368 /
// 65536, cut to 128.
int64_t Scale(int64_t v, int64_t k) {
    return Clamp(static_cast<int64_t>(std::floor((static_cast<double>(v) * k + 0x8000) / 65536.0)));
}

// ---- HSV -----------------------------------------------------------------------------------------------

TEST(HsvConversion, ValuesOfTheDocumentation) {
    EXPECT_EQ(ConvertRGBToHSV(Colour(255, 0, 0)), Hsv(0, 255, 255));
    // A third of a turn is 21845.33, and the fraction is dropped.
    EXPECT_EQ(ConvertRGBToHSV(Colour(0, 255, 0)), Hsv(21845, 255, 255));
    EXPECT_EQ(ConvertRGBToHSV(Colour(0, 0, 255)), Hsv(43690, 255, 255));
    EXPECT_EQ(ConvertRGBToHSV(Colour(90, 90, 90)), Hsv(0, 0, 90));
    EXPECT_EQ(ConvertRGBToHSV(Colour(0, 0, 0)), 0u);
    EXPECT_EQ(ConvertHSVToRGB(Hsv(0, 255, 255)), 0x0000ffu);
    EXPECT_EQ(ConvertHSVToRGB(Hsv(0, 0, 90)), 0x5a5a5au);
    EXPECT_EQ(ConvertHSVToRGB(Hsv(21845, 255, 255)), 0x00ff00u);
}

TEST(HsvConversion, FourthByteIgnoredAndNeverReturned) {
    EXPECT_EQ(ConvertRGBToHSV(Colour(12, 200, 99, 0xab)), ConvertRGBToHSV(Colour(12, 200, 99)));
    // A carry out of the blue channel would land in the top byte. The step of 97 visits 676 hues
    // spread over all six sectors.
    for (uint32_t hue = 0; hue < 65536; hue += 97) EXPECT_EQ(ConvertHSVToRGB(Hsv(hue, 200, 255)) >> 24, 0u) << hue;
}

// Ties between equal largest channels go to red, then green.
TEST(HsvConversion, TiesPreferRedThenGreen) {
    EXPECT_EQ(ConvertRGBToHSV(Colour(200, 200, 0)) & 0xffff, ReferenceRgbToHsv(200, 200, 0) & 0xffff);
    EXPECT_EQ(ConvertRGBToHSV(Colour(200, 200, 0)) & 0xffff, 10922u);  // x = g - b = d: a sixth of a turn
    EXPECT_EQ(ConvertRGBToHSV(Colour(0, 200, 200)) & 0xffff, 32768u);  // green: x = b - r + 2d = 3d
    EXPECT_EQ(ConvertRGBToHSV(Colour(200, 0, 200)) & 0xffff, 54613u);  // red with g - b < 0: 5d
}

TEST(HsvConversion, RgbToHsvMatchesTheFormulaEverywhere) {
    // The steps give 86 x 52 x 37 combinations; red and green reach 255 and blue ends at 252. The
    // assertion ends the test at the first mismatch, so a broken formula does not flood the log.
    for (uint32_t r = 0; r < 256; r += 3) {
        for (uint32_t g = 0; g < 256; g += 5) {
            for (uint32_t b = 0; b < 256; b += 7) {
                ASSERT_EQ(ConvertRGBToHSV(Colour(r, g, b)), ReferenceRgbToHsv(r, g, b)) << r << " " << g << " " << b;
            }
        }
    }
}

TEST(HsvConversion, HsvToRgbMatchesTheFormulaEverywhere) {
    // Here 17 and 15 both divide 255, so full saturation and full value are among the samples.
    for (uint32_t hue = 0; hue < 65536; hue += 61) {
        for (uint32_t s = 0; s < 256; s += 17) {
            for (uint32_t v = 0; v < 256; v += 15) {
                const Rgb expected = ReferenceHsvToRgb(Hsv(hue, s, v));
                const uint32_t colour = ConvertHSVToRGB(Hsv(hue, s, v));
                ASSERT_EQ(colour, Colour(uint32_t(expected.r), uint32_t(expected.g), uint32_t(expected.b)))
                    << hue << " " << s << " " << v;
            }
        }
    }
    // The sector boundaries.
    for (uint32_t hue : {10922u, 10923u, 21845u, 21846u, 32767u, 32768u, 43690u, 43691u, 54613u, 54614u, 65535u}) {
        // Each boundary is taken from both sides: 6 x 10922 = 65532 is still sector 0 with f near
        // its top, while 6 x 10923 = 65538 starts sector 1 with f = 2.
        const Rgb expected = ReferenceHsvToRgb(Hsv(hue, 255, 255));
        EXPECT_EQ(ConvertHSVToRGB(Hsv(hue, 255, 255)),
                  Colour(uint32_t(expected.r), uint32_t(expected.g), uint32_t(expected.b)))
            << hue;
    }
}

// Value comes back exactly, the other channels within one step.
TEST(HsvConversion, RoundTripsStayClose) {
    for (uint32_t r = 0; r < 256; r += 5) {
        for (uint32_t g = 0; g < 256; g += 5) {
            for (uint32_t b = 0; b < 256; b += 5) {
                const uint32_t back = ConvertHSVToRGB(ConvertRGBToHSV(Colour(r, g, b)));
                // The channels are made signed before subtracting, because an unsigned difference
                // would wrap when the returned channel is the smaller one.
                const int32_t dr = int32_t(back & 0xff) - int32_t(r), dg = int32_t((back >> 8) & 0xff) - int32_t(g),
                              db = int32_t(back >> 16) - int32_t(b);
                ASSERT_EQ(std::max({back & 0xff, (back >> 8) & 0xff, back >> 16}), std::max({r, g, b}));
                ASSERT_LE(std::abs(dr), 1) << r << " " << g << " " << b;
                ASSERT_LE(std::abs(dg), 1) << r << " " << g << " " << b;
                ASSERT_LE(std::abs(db), 1) << r << " " << g << " " << b;
            }
        }
    }
    // Greys and the pure primaries survive exactly.
    for (uint32_t v = 0; v < 256; ++v) EXPECT_EQ(ConvertHSVToRGB(ConvertRGBToHSV(Colour(v, v, v))), Colour(v, v, v));
    // Yellow shows that the cut hue does no harm: 10922.67 becomes 10922, sector 0 then has f =
    // 65532, and T still comes to 255.
    for (uint32_t colour : {Colour(255, 0, 0), Colour(0, 255, 0), Colour(0, 0, 255), Colour(255, 255, 0)}) {
        EXPECT_EQ(ConvertHSVToRGB(ConvertRGBToHSV(colour)), colour);
    }
}

TEST(HsvConversion, InternalFormsAgree) {
    TestContext context;
    Context& c = *context.get();
    // The context colour and the pixel hold the same red, green and blue in opposite byte orders.
    // Their fourth bytes differ, so a form that let that byte in would disagree with the others.
    c.colour = Colour(30, 140, 220, 0x55);
    const uint8_t pixel[4] = {220, 140, 30, 0x77};  // blue, green, red, fourth
    const uint32_t hsv = ConvertRGBToHSV(c.colour);
    EXPECT_EQ(ConvertCurrentColourToHSV(c), hsv);
    EXPECT_EQ(ConvertDestinationPixelToHSV(pixel), hsv);
    EXPECT_EQ(ConvertSourcePixelToHSV(pixel), hsv);
    // These shorter forms leave the hue bits zero, with saturation and value in their usual
    // places.
    EXPECT_EQ(GetCurrentColourSaturationValue(c), hsv & 0xffff0000u);
    EXPECT_EQ(GetSourcePixelSaturationValue(pixel), hsv & 0xffff0000u);
    EXPECT_EQ(GetDestinationPixelSaturationValue(pixel), hsv & 0xffff0000u);
    const ChannelTriple channels = ConvertHSVToChannels(hsv);
    EXPECT_EQ(uint32_t{channels.red} | uint32_t{channels.green} << 8 | uint32_t{channels.blue} << 16,
              ConvertHSVToRGB(hsv));
}

// ---- Per-pixel stages ------------------------------------------------------------------------------------

TEST(PixelStages, HueSectorsOrderTheChannels) {
    TestContext context;
    Context& c = *context.get();
    c.colouriseFraction = 0x4000;  // a quarter of the way from the largest channel to the smallest
    // Only the largest and smallest bytes matter, here green 200 and blue 40. Red 100 should not
    // influence any sector's result.
    const uint8_t pixel[4] = {40, 200, 100, 9};
    const uint8_t M = 200, m = 40;
    // 160 x 0x4000 + 0x8000 is 2654208, whose upper half is 40, so the middle channel is 200 - 40
    // = 160.
    const auto mid = static_cast<uint8_t>(M - (((M - m) * 0x4000 + 0x8000) >> 16));
    EXPECT_EQ(mid, 160);
    // The largest, middle and smallest channels sit in the same places as v, Q or T, and P in
    // ReferenceHsvToRgb.
    const ChannelTriple expected[6] = {{M, mid, m}, {mid, M, m}, {m, M, mid}, {m, mid, M}, {mid, m, M}, {M, m, mid}};
    for (uint32_t sector = 0; sector < 6; ++sector) {
        const ChannelTriple got = HueSectorTable[sector](c, pixel);
        EXPECT_EQ(got.red, expected[sector].red) << sector;
        EXPECT_EQ(got.green, expected[sector].green) << sector;
        EXPECT_EQ(got.blue, expected[sector].blue) << sector;
    }
    EXPECT_EQ(HueSectorTable[0], ColouriseHueSector0);
    EXPECT_EQ(HueSectorTable[5], ColouriseHueSector5);
    EXPECT_EQ(c.hueAdjustRoutine, ColouriseHueSector0);  // InitContext's default
}

TEST(PixelStages, ShiftPixelHueRotatesAndKeepsTheFourthByte) {
    TestContext context;
    Context& c = *context.get();
    // The fixed seed makes a failure repeat with the same pixels.
    std::mt19937 random(7);
    for (uint32_t shift : {0u, 1000u, 21845u, 40000u, 65535u}) {
        c.hueShift = shift;
        for (int i = 0; i < 500; ++i) {
            uint8_t pixel[4] = {uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(random())};
            const uint32_t hsv = ReferenceRgbToHsv(pixel[2], pixel[1], pixel[0]);
            // The sum is masked to 16 bits so that a carry out of the hue cannot reach saturation:
            // 43690 + 40000 wraps to 18154.
            const Rgb expected = ReferenceHsvToRgb((hsv & 0xffff0000u) | ((hsv + shift) & 0xffff));
            // Saved beforehand because ShiftPixelHue rewrites the pixel in place.
            const uint8_t fourth = pixel[3];
            ShiftPixelHue(c, pixel);
            ASSERT_EQ(pixel[2], expected.r);
            ASSERT_EQ(pixel[1], expected.g);
            ASSERT_EQ(pixel[0], expected.b);
            ASSERT_EQ(pixel[3], fourth);
        }
    }
    // A third of a turn takes red to green.
    c.hueShift = 21845;
    uint8_t red[4] = {0, 0, 255, 3};
    ShiftPixelHue(c, red);
    EXPECT_EQ(red[0], 0);
    EXPECT_EQ(red[1], 255);
    EXPECT_EQ(red[2], 0);
    EXPECT_EQ(red[3], 3);
}

// The target is a packed HSV colour and the factors are 16.16 multipliers. In the formulas below
// mode 1 uses factors 0 and 2, and mode 2 uses factors 0 and 1.
struct ColouriseCase {
    uint32_t target;
    uint8_t strength;
    uint32_t factors[3];
};

// Factors as the colourise settings derive them: floor((2^24 - 1) / p) and so on; the small strengths give
// factors near 2^24, whose products leave 32 bits.
std::vector<ColouriseCase> ColouriseCases() {
    // A zero divisor yields factor 0 instead of a division by zero. k(255) is 65793, slightly
    // above one, and k(1) is 16777215, nearly 256 times.
    const auto k = [](uint32_t i) { return i == 0 ? 0u : 16777215u / i; };
    return {
        {Hsv(0, 255, 255), 255, {k(255), k(255), k(255)}}, {Hsv(30000, 128, 200), 200, {k(200), k(90), k(71)}},
        {Hsv(50000, 20, 40), 1, {k(1), k(1), k(1)}},       {Hsv(12345, 255, 0), 3, {k(3), k(250), k(3)}},
        {Hsv(65535, 0, 255), 255, {k(255), k(2), 0}},
    };
}

TEST(PixelStages, ColouriseModesFollowTheirFormulas) {
    TestContext context;
    Context& c = *context.get();
    std::mt19937 random(11);
    for (const ColouriseCase& setting : ColouriseCases()) {
        c.colouriseHsv.target = setting.target;
        c.colouriseHsv.strength = setting.strength;
        for (int i = 0; i < 3; ++i) c.colouriseHsv.factors[i] = setting.factors[i];
        const int64_t ht = setting.target & 0xffff, st = (setting.target >> 16) & 0xff, vt = setting.target >> 24;
        const int64_t p = setting.strength;
        for (int i = 0; i < 400; ++i) {
            const uint8_t source[4] = {uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(random())};
            const uint32_t hsv = ReferenceRgbToHsv(source[2], source[1], source[0]);
            const int64_t s = (hsv >> 16) & 0xff, v = hsv >> 24;

            const int64_t s1 = Scale(R(st, s), setting.factors[0]);
            // The inner difference goes negative for small strengths. With p = 1, a target value
            // of 40 and v = 255 it is 1 - 215 = -214, which Scale clamps to 0.
            const int64_t v1 = Scale(R(p - R(255 - vt, s), v), setting.factors[2]);
            const Rgb mode1 = ReferenceHsvToRgb(Hsv(uint32_t(ht), uint32_t(s1), uint32_t(v1)));

            // a and b are the scaled source saturation and value. With a = 255 the target
            // saturation is kept whole; with a = 0 and b = 255 it drops to 0.
            const int64_t a = Scale(s, setting.factors[0]), b = Scale(v, setting.factors[1]);
            const int64_t s2 = Clamp(R(st, 255 - R(b, 255 - a)));
            // w screens b with the target value: b = 0 gives the target value and b = 255 gives
            // 255. The next line moves from w at a = 0 to the plain product of b and the target
            // value at a = 255.
            const int64_t w = 255 - R(255 - vt, 255 - b);
            const int64_t v2 = Clamp(w + R(a, R(b, vt) - w));
            const Rgb mode2 = ReferenceHsvToRgb(Hsv(uint32_t(ht), uint32_t(s2), uint32_t(v2)));

            uint8_t pixel[4] = {source[0], source[1], source[2], source[3]};
            ColourisePixelMode1(c, pixel);
            ASSERT_EQ(pixel[2], mode1.r) << i;
            ASSERT_EQ(pixel[1], mode1.g) << i;
            ASSERT_EQ(pixel[0], mode1.b) << i;
            ASSERT_EQ(pixel[3], source[3]);
            // The second mode needs its own copy, since the first has already overwritten its
            // pixel.
            uint8_t pixel2[4] = {source[0], source[1], source[2], source[3]};
            ColourisePixelMode2(c, pixel2);
            ASSERT_EQ(pixel2[2], mode2.r) << i;
            ASSERT_EQ(pixel2[1], mode2.g) << i;
            ASSERT_EQ(pixel2[0], mode2.b) << i;
            ASSERT_EQ(pixel2[3], source[3]);
        }
    }
}

// ---- Grey weights ----------------------------------------------------------------------------------------

TEST(GreyWeights, DocumentedWeightsReproduceTheDefaultTables) {
    TestContext fresh, context;
    ASSERT_EQ(SetGreyWeights(context, 77, 151, 28), 0);
    const Context& d = *fresh.get();
    const Context& c = *context.get();
    for (int channel = 0; channel < 3; ++channel) {
        for (int v = 0; v < 256; ++v)
            ASSERT_EQ(c.greyTables[channel][v], d.greyTables[channel][v]) << channel << " " << v;
    }
    // The words run blue, green, red, zero, twice over. The weights 77, 151 and 28 add up to 256,
    // so each word is the weight times 257.
    const uint16_t words[8] = {0x1c1c, 0x9797, 0x4d4d, 0, 0x1c1c, 0x9797, 0x4d4d, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(c.greyWeights.words[i], words[i]) << i;
    EXPECT_EQ(c.greyWeights.weights[2], float(0x4d4d) * (1.0f / 65535.0f));
    EXPECT_EQ(c.greyWeights.weights[3], 0.0f);
}

TEST(GreyWeights, EqualWeights) {
    TestContext context;
    ASSERT_EQ(SetGreyWeights(context, 1, 1, 1), 0);
    const Context& c = *context.get();
    for (int channel = 0; channel < 3; ++channel) {
        // 0x01010101 / 3 is cut to 0x55ab00, and the 16-bit word is that factor shifted right by
        // 8.
        for (uint32_t v = 0; v < 256; ++v) ASSERT_EQ(c.greyTables[channel][v], v * 0x55ab00u);
        EXPECT_EQ(c.greyWeights.words[channel], 0x55ab);
    }
    // The words add up past 65535: the luminance saturates instead of wrapping.
    EXPECT_EQ(GetWeightedLuminance(c.greyWeights, 255, 255, 255), 0xffffu);
    EXPECT_EQ(GetWeightedLuminance(c.greyWeights, 0, 0, 0), 0u);
    // The byte widens to 100 x 257 = 25700, and multiplying by the word and dropping 16 bits
    // leaves 8600.
    EXPECT_EQ(GetWeightedLuminance(c.greyWeights, 100, 0, 0), (25700u * 0x55ab) >> 16);
}

// floor(w x 0x01010101 / sum) in 64 bits, for weights whose sum just fits 32 bits too.
TEST(GreyWeights, FractionsOfTheSum) {
    // The third and fifth sets add up to exactly 0xffffffff, the largest sum that is accepted.
    const struct {
        uint32_t r, g, b;
    } cases[] = {{3, 5, 7}, {1000, 1, 0}, {0x7fffffff, 0x7fffffff, 1}, {0, 0, 9}, {0xfffffffe, 1, 0}};
    for (const auto& weights : cases) {
        TestContext context;
        ASSERT_EQ(SetGreyWeights(context, weights.r, weights.g, weights.b), 0);
        const Context& c = *context.get();
        // The first operand is widened before adding, so the sum itself cannot wrap.
        const unsigned __int128 sum = uint64_t{weights.r} + weights.g + weights.b;
        const uint32_t given[3] = {weights.r, weights.g, weights.b};
        for (int channel = 0; channel < 3; ++channel) {
            // For weights 3, 5 and 7 the red factor is 3 x 0x01010101 / 15, cut to 0x336699, and
            // its word is 0x3366.
            const auto f = static_cast<uint32_t>(given[channel] * static_cast<unsigned __int128>(0x01010101) / sum);
            for (uint32_t v = 0; v < 256; v += 51) ASSERT_EQ(c.greyTables[channel][v], v * f);
            const uint32_t word = std::min<uint32_t>(f >> 8, 0xffff);
            // The tables are ordered red, green, blue but the words start with blue, hence 2 -
            // channel, and 6 - channel for the second copy.
            EXPECT_EQ(c.greyWeights.words[2 - channel], word) << weights.r << " " << channel;
            EXPECT_EQ(c.greyWeights.words[6 - channel], word);
        }
    }
}

// A single weight carries the whole sum: its word would be 0x10101, which 16 bits cannot hold.
TEST(GreyWeights, WholeWeightKeepsTheFullWord) {
    TestContext context;
    ASSERT_EQ(SetGreyWeights(context, 0, 5, 0), 0);
    const Context& c = *context.get();
    EXPECT_EQ(c.greyWeights.words[1], 0xffff);
    EXPECT_EQ(c.greyWeights.words[0], 0);
    EXPECT_EQ(c.greyWeights.weights[1], 1.0f);
    // 255 x 0x01010101 fills 32 bits exactly, so the largest possible factor still does not
    // overflow a table entry.
    EXPECT_EQ(c.greyTables[1][255], 0xffffffffu);
    EXPECT_EQ(c.greyTables[1][1], 0x01010101u);
    // With the word held at 0xffff the product 0xffff x 0xffff has 0xfffe in its upper half, one
    // short of full scale.
    EXPECT_EQ(GetWeightedLuminance(c.greyWeights, 0, 255, 0), 0xfffeu);
}

TEST(GreyWeights, SumsThatCannotDivideAreRefused) {
    TestContext context;
    const Context& c = *context.get();
    const uint32_t before = c.greyTables[0][200];
    const struct {
        // The first sum is zero. The other three need more than 32 bits; two of them would wrap to
        // 0 and the last to 0xfffffffd.
        uint32_t r, g, b;
    } cases[] = {{0, 0, 0}, {0xffffffff, 1, 0}, {0x80000000, 0x80000000, 0}, {0xffffffff, 0xffffffff, 0xffffffff}};
    for (const auto& weights : cases) {
        EXPECT_EQ(SetGreyWeights(context, weights.r, weights.g, weights.b), -1);
        EXPECT_EQ(GetErrorCode(context), ErrorBadParameters);
        // A refused call must leave the tables and the words as they were; 77 x 257 below is the
        // default red word.
        EXPECT_EQ(c.greyTables[0][200], before);
        EXPECT_EQ(c.greyWeights.words[2], 77 * 257);
    }
}

// ---- Host tables and the diffusion limit ------------------------------------------------------------------

TEST(ColourTableSetters, ErrorDiffusionLimitClamps) {
    TestContext context;
    EXPECT_EQ(context.get()->errorDiffusionLimit, 0x400u);
    const struct {
        // The stored limit is the count times 16, capped at 4096, so 255 gives 4080 and the cap is
        // reached at 256.
        uint32_t count, stored;
    } cases[] = {{1000, 4096}, {10, 160}, {0, 0}, {255, 4080}, {256, 4096}, {257, 4096}, {0xffffffff, 4096}};
    for (const auto& entry : cases) {
        ASSERT_EQ(SetErrorDiffusionLimit(context, entry.count), 0);
        EXPECT_EQ(context.get()->errorDiffusionLimit, entry.stored) << entry.count;
    }
}

TEST(ColourTableSetters, SeparationTablesDefaultWhenNull) {
    TestContext context;
    const Context& c = *context.get();
    // The setter keeps the pointers themselves, as the comparisons below show, so the arrays are
    // static and outlive the context.
    static const uint32_t cyan[256] = {}, black[256] = {};
    static const uint8_t curve[256] = {};
    ASSERT_EQ(SetSeparationTables(context, cyan, nullptr, nullptr, black, curve, nullptr), 0);
    EXPECT_EQ(c.separationTables[0], cyan);
    EXPECT_EQ(c.separationTables[1], SeparationRampTable[1]);
    EXPECT_EQ(c.separationTables[2], SeparationRampTable[2]);
    EXPECT_EQ(c.separationTables[3], black);
    EXPECT_EQ(c.separationTables[4], curve);
    EXPECT_EQ(c.separationTables[5], ClampTable);
    // Passing null after a custom table brings the default back; it does not leave the earlier
    // pointer in place.
    ASSERT_EQ(SetSeparationTables(context, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    for (int ink = 0; ink < 4; ++ink) EXPECT_EQ(c.separationTables[ink], SeparationRampTable[ink]);
    EXPECT_EQ(c.separationTables[4], ClampTable);
    // The default curves are the identity.
    const auto* identity = static_cast<const uint8_t*>(c.separationTables[5]);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(identity[i], i);
}

TEST(ColourTableSetters, LookupTableAndConversionPaletteAreStoredAsGiven) {
    TestContext context;
    const Context& c = *context.get();
    static const uint32_t cube[32768] = {};
    ASSERT_EQ(SetColourLookupTable(context, cube), 0);
    EXPECT_EQ(c.colourLookupTable, cube);
    // Unlike the separation tables, null is stored as null here and no default takes its place.
    ASSERT_EQ(SetColourLookupTable(context, nullptr), 0);
    EXPECT_EQ(c.colourLookupTable, nullptr);
    const LOGPALETTE* palette = GetDefaultPalette(context, 1);
    ASSERT_EQ(SetConversionPalette(context, palette), 0);
    EXPECT_EQ(c.conversionPalette, palette);
    ASSERT_EQ(SetConversionPalette(context, nullptr), 0);
    EXPECT_EQ(c.conversionPalette, nullptr);
}

TEST(ColourTableSetters, MissingContextFails) {
    // Each setter reports -1 for a null context. There is no error code to check, since that is
    // read from a context.
    EXPECT_EQ(SetSeparationTables(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(SetColourLookupTable(nullptr, nullptr), -1);
    EXPECT_EQ(SetConversionPalette(nullptr, nullptr), -1);
    EXPECT_EQ(SetErrorDiffusionLimit(nullptr, 3), -1);
    EXPECT_EQ(SetGreyWeights(nullptr, 1, 1, 1), -1);
}

}  // namespace
}  // namespace gravure
