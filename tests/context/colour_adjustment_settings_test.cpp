/*
 * Checks the colour settings of a context through what they store, return and produce. The
 * settings tests call a setter and read the context's fields back, covering clamping, rounding,
 * table selection and refused arguments. The temperature tests compare the matrix handed to the
 * caller with the one kept in the context and with the packed tables built from it. The tone curve
 * tests set a few values, ask for four 256-entry tables and compare them with formulas evaluated
 * in single precision. State lives in the context, so cases that must not affect each other get a
 * new one, while consecutive calls on one context test what a later setting replaces.
 */
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

#include "context/colour_adjustment.h"
#include "context/colour_spaces.h"
#include "context/context.h"
#include "gravure/gravure.h"
#include "support/test_support.h"
#include "tables/interpolation_tables.h"
#include "tables/reciprocal_tables.h"

namespace gravure {
namespace {

using test::TestContext;

// Comparisons with NaN are false, so a clamp's result depends on how it is written. The cases
// below pin that down: brightness NaN ends at the lower bound -1, and a colourise amount of NaN
// selects row 0.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Each setting on a fresh context, read back from its field.
TEST(ColourAdjustmentSettings, ClampedValues) {
    // Setter and reader are paired so that one loop can cover fields of different types. A double
    // holds a float or a 32-bit integer exactly, so the values can be compared with EXPECT_EQ and
    // need no tolerance.
    struct Case {
        const char* what;
        std::function<int32_t(Context*)> set;
        std::function<double(const Context&)> read;
        double expected;
    };
    const auto brightness = [](const Context& c) { return double{c.brightness}; };
    const auto contrast = [](const Context& c) { return double{c.contrast}; };
    const auto bias = [](const Context& c) { return double{c.curveBias}; };
    const auto gain = [](const Context& c) { return double{c.curveGain}; };
    const auto mix = [](const Context& c) { return double{c.builtInCurveMix}; };
    const auto saturation = [](const Context& c) { return double{c.saturation}; };
    const auto gamma = [](int channel) { return [channel](const Context& c) { return double{c.channelGamma[channel]}; }; };
    // Parentheses rather than braces here, because hueShift is an integer and brace initialisation
    // rejects the conversion from integer to double as narrowing.
    const auto hue = [](const Context& c) { return double(c.hueShift); };
    const auto lighten = [](const Context& c) { return double{c.maskOptions[0].strength}; };
    const auto darken = [](const Context& c) { return double{c.maskOptions[1].strength}; };
    // Expected values such as double{0.1f} are what a float field holds; a plain 0.1 would differ
    // in the low bits. Hue is scaled by 65535 / 360 and then wrapped to 16 bits: -90 gives
    // -16383.75, rounds to -16384 and is stored as 65536 - 16384 = 49152. Wrapping the angle to
    // 270 first would give 49151 instead. Hue 1000 is clamped to 180 rather than wrapped, hence
    // the same 32768.
    const Case cases[] = {
        {"brightness 0.25", [](Context* c) { return SetBrightness(c, 0.25); }, brightness, 0.25},
        {"brightness 2", [](Context* c) { return SetBrightness(c, 2.0); }, brightness, 1.0},
        {"brightness NaN", [](Context* c) { return SetBrightness(c, NaN); }, brightness, -1.0},
        {"contrast -7", [](Context* c) { return SetContrast(c, -7.0); }, contrast, -1.0},
        {"contrast 0.1", [](Context* c) { return SetContrast(c, 0.1); }, contrast, double{0.1f}},
        {"bias 1.5", [](Context* c) { return SetToneCurveBias(c, 1.5); }, bias, 1.0},
        {"gain -0.5", [](Context* c) { return SetToneCurveGain(c, -0.5); }, gain, -0.5},
        {"mix -3", [](Context* c) { return SetToneCurveMix(c, -3.0); }, mix, -1.0},
        {"saturation 5", [](Context* c) { return SetSaturation(c, 5.0); }, saturation, 4.0},
        {"saturation -4.5", [](Context* c) { return SetSaturation(c, -4.5); }, saturation, -4.0},
        {"gamma 0.01", [](Context* c) { return SetChannelGamma(c, 0, 0.01); }, gamma(0), double{0.1f}},
        {"gamma 20", [](Context* c) { return SetChannelGamma(c, 3, 20.0); }, gamma(3), 10.0},
        {"gamma 2.5", [](Context* c) { return SetChannelGamma(c, 2, 2.5); }, gamma(2), 2.5},
        {"hue -90", [](Context* c) { return SetHueShift(c, -90.0); }, hue, 49152},
        {"hue 180", [](Context* c) { return SetHueShift(c, 180.0); }, hue, 32768},
        {"hue 1000", [](Context* c) { return SetHueShift(c, 1000.0); }, hue, 32768},
        {"hue -180", [](Context* c) { return SetHueShift(c, -180.0); }, hue, 32768},
        {"hue 1", [](Context* c) { return SetHueShift(c, 1.0); }, hue, 182},
        {"hue NaN", [](Context* c) { return SetHueShift(c, NaN); }, hue, 32768},
        {"lighten 2", [](Context* c) { return SetLightenMaskOptions(c, 2.0, 9, 3); }, lighten, 1.0},
        {"darken -1", [](Context* c) { return SetDarkenMaskOptions(c, -1.0, 9, 3); }, darken, 0.0},
    };
    for (const Case& test : cases) {
        TestContext context;
        // An out-of-range value is clamped and still reported as success, so 0 is expected for the
        // extreme and NaN cases too.
        ASSERT_EQ(test.set(context), 0) << test.what;
        EXPECT_EQ(test.read(*context.get()), test.expected) << test.what;
    }
}

// The conversions follow the host's rounding mode: 32767.5 is 32768 to nearest even, 32767 toward zero.
TEST(ColourAdjustmentSettings, HueShiftRoundsInTheHostMode) {
    TestContext context;
    // The rounding mode is thread state that outlives the test, so the whole control register is
    // kept in order to put it back.
    const uint32_t saved = _mm_getcsr();
    // The two rounding bits are cleared before the new mode is merged in; a plain OR could combine
    // with a mode already set and select a different one.
    _mm_setcsr((saved & ~_MM_ROUND_MASK) | _MM_ROUND_TOWARD_ZERO);
    const int32_t result = SetHueShift(context, 180.0);
    // Restored before the first check, so that neither a failing expectation nor a later test runs
    // with truncation. That is why the result is held in a variable instead of being checked in
    // place.
    _mm_setcsr(saved);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(context.get()->hueShift, 32767u);
}

TEST(ColourAdjustmentSettings, ColouriseSectorFractionAndRow) {
    struct Case {
        double hue, amount;
        uint32_t sector, fraction, row;
    };
    // t = 6 round(hue / 360 x 65535): 90 gives 98304, sector 1 at its middle; even sectors count from the end.
    const Case cases[] = {
        {90.0, 1.0, 1, 32768, 255},  {0.0, 0.5, 0, 65535, 128},   {-30.0, 2.0, 0, 65535, 255},
        {360.0, 0.0, 5, 65530, 0},   {200.0, 0.2, 3, 21840, 51},  {45.0, NaN, 0, 16383, 0},
    };
    for (const Case& test : cases) {
        TestContext context;
        ASSERT_EQ(SetColourise(context, test.hue, test.amount), 0);
        const Context& c = *context.get();
        // The context keeps the selected table entry rather than the sector number, so the check
        // compares it with the table's own entry.
        EXPECT_EQ(c.hueAdjustRoutine, HueSectorTable[test.sector]) << test.hue;
        EXPECT_EQ(c.colouriseFraction, test.fraction) << test.hue;
        EXPECT_EQ(c.colouriseRow, InterpolationRowTable[test.row]) << test.hue;
    }
}

// The three factors are reciprocals scaled by 16777215: the first for the strength, the second for
// q, the third for their rounded product. For 100 and 200 these are 16777215 / 100 = 167772,
// 16777215 / 200 = 83886 and the entry for 78.
TEST(ColourAdjustmentSettings, ColouriseHsvStrengths) {
    struct Case {
        uint8_t p, q;
        uint32_t strength, k1, k2, k3;
    };
    const Case cases[] = {
        {0, 7, 255, 65793, 2396745, 2396745},       // p = 0 stands for 255; round(255 x 7 / 255) = 7
        {9, 0, 255, 65793, 65793, 65793},           // q = 0 makes both 255
        {100, 200, 100, 167772, 83886, 215092},     // round(100 x 200 / 255) = 78
        {1, 1, 1, 16777215, 16777215, 0},           // round(1 / 255) = 0 reads entry 0
    };
    for (const Case& test : cases) {
        TestContext context;
        const uint32_t target = MakeHsvColour(1000, 20, 30);
        ASSERT_EQ(SetColouriseHSV(context, 2, target, test.p, test.q), 0);
        const ColouriseHsv& settings = context.get()->colouriseHsv;
        EXPECT_EQ(settings.mode, 2);
        EXPECT_EQ(settings.target, target);
        EXPECT_EQ(settings.strength, test.strength);
        EXPECT_EQ(settings.factors[0], test.k1) << int{test.p};
        EXPECT_EQ(settings.factors[1], test.k2) << int{test.p};
        EXPECT_EQ(settings.factors[2], test.k3) << int{test.p};
        // Adding 127 before the integer division rounds to nearest: (100 x 200 + 127) / 255 = 78.
        // The divisor is odd, so no exact halves occur. The zero q must be replaced by 255 here as
        // well, otherwise the product would select entry 0.
        EXPECT_EQ(settings.factors[2], Reciprocal24Table[(test.strength * (test.q == 0 ? 255 : test.q) + 127) / 255]);
    }
}

TEST(ColourAdjustmentSettings, LuminanceGraduationEnds) {
    TestContext context;
    // A reference into the live context, so the reads below see the state left by the latest call.
    const Context& c = *context.get();
    // Red sits in the low byte and blue in the third, which is why channels[0][0] is expected to
    // be 255 for red.
    const uint32_t red = 0x0000ff, grey = 0x808080, blue = 0xff0000;
    ASSERT_EQ(SetLuminanceGraduation(context, 9, red, grey), 0);
    EXPECT_EQ(c.luminanceGraduationMode, 1);  // above 3 counts as 1
    EXPECT_EQ(c.luminanceGraduationColours.channels[0][0], 255u);
    EXPECT_EQ(c.luminanceGraduationColours.channels[0][2], 0u);
    EXPECT_EQ(c.luminanceGraduationColours.channels[1][1], 128u);
    EXPECT_EQ(c.luminanceGraduationColours.hsv[0], ConvertRGBToHSV(red));
    EXPECT_EQ(c.luminanceGraduationColours.hsv[1], ConvertRGBToHSV(grey));  // red's hue is 0 anyway

    // The grey end now comes first, so the hue must be borrowed from the second colour. Only the
    // hue changes: the value checked below stays at grey's own 128.
    ASSERT_EQ(SetLuminanceGraduation(context, 3, grey, blue), 0);
    EXPECT_EQ(c.luminanceGraduationMode, 3);
    EXPECT_EQ(GetHsvHue(c.luminanceGraduationColours.hsv[0]), GetHsvHue(ConvertRGBToHSV(blue)));  // grey takes blue's hue
    EXPECT_EQ(GetHsvValue(c.luminanceGraduationColours.hsv[0]), 128u);
    ASSERT_EQ(SetLuminanceGraduation(context, 2, blue, 0), 0);
    EXPECT_EQ(GetHsvHue(c.luminanceGraduationColours.hsv[1]), GetHsvHue(ConvertRGBToHSV(blue)));  // and black too
}

// A refused call returns -1, leaves a code in the context and keeps the stored settings as they
// were. Channel 2^32 is included because cutting the number to 32 bits would turn it into the
// valid channel 0. The null matrix is tried at amount 0 as well, so the argument must be checked
// on the path that gives the identity too.
TEST(ColourAdjustmentSettings, Refusals) {
    TestContext context;
    Context& c = *context.get();
    float matrix[9];
    uint8_t out[4][256];
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t code;
    };
    const Case cases[] = {
        {"gamma channel 4", [&] { return SetChannelGamma(context, 4, 2.0); }, ErrorBadChannel},
        {"gamma channel 2^32", [&] { return SetChannelGamma(context, uint64_t{1} << 32, 2.0); }, ErrorBadChannel},
        {"input channel 4", [&] { return SetChannelInputRange(context, 4, 1, 2); }, ErrorBadChannel},
        {"input equal", [&] { return SetChannelInputRange(context, 1, 9, 9); }, ErrorBadParameters},
        {"output channel 5", [&] { return SetChannelOutputRange(context, 5, 1, 2); }, ErrorBadChannel},
        {"HSV mode 3", [&] { return SetColouriseHSV(context, 3, 0, 1, 1); }, ErrorBadParameters},
        {"matrix null", [&] { return GetColourTemperatureMatrix(context, 0.5, nullptr); }, ErrorBadParameters},
        {"matrix null at 0", [&] { return GetColourTemperatureMatrix(context, 0.0, nullptr); }, ErrorBadParameters},
        {"curves null", [&] { return GetToneCurves(context, nullptr, nullptr, nullptr, nullptr, out[0], out[1], nullptr, out[3]); }, ErrorBadParameters},
        {"curves master null", [&] { return GetToneCurves(context, nullptr, nullptr, nullptr, nullptr, out[0], out[1], out[2], nullptr); }, ErrorBadParameters},
    };
    for (const Case& test : cases) {
        // Without this, a code left by the preceding case could satisfy the check when a call
        // fails without setting its own.
        ClearError(context);
        EXPECT_EQ(test.call(), -1) << test.what;
        EXPECT_EQ(context.error(), test.code) << test.what;
    }
    // Nothing is stored on failure; equal and inverted output levels are allowed.
    EXPECT_EQ(c.channelGamma[0], 1.0f);
    // Channel 1 was given the refused range 9..9, so it must still have its full default range.
    EXPECT_EQ(c.channelInputRange.low[1], 0);
    EXPECT_EQ(c.channelInputRange.high[1], 255);
    EXPECT_EQ(c.colouriseHsv.mode, 0);
    // The same call with a valid pointer succeeds, which shows that the null pointer, not the
    // amount of 0, caused the refusal above.
    EXPECT_EQ(GetColourTemperatureMatrix(context, 0.0, matrix), 0);
    // Equal levels are accepted for output, where they give a constant, but refused for input,
    // where a ramp of zero width has no slope.
    EXPECT_EQ(SetChannelOutputRange(context, 3, 7, 7), 0);
    EXPECT_EQ(SetChannelOutputRange(context, 0, 200, 10), 0);
    EXPECT_EQ(c.channelOutputRange.low[0], 200);
    EXPECT_EQ(c.channelOutputRange.high[0], 10);
    EXPECT_EQ(SetChannelInputRange(context, 3, 250, 5), 0);  // an inverted ramp
    EXPECT_EQ(c.channelInputRange.low[3], 250);
}

TEST(ColourAdjustmentSettings, MaskOptionsClearTheirBitmap) {
    TestContext context;
    Context& c = *context.get();
    // Both flags are raised by hand, so the test can tell a setter that clears its own flag from
    // one that clears both. Entry 0 belongs to the lighten mask and entry 1 to the darken mask.
    c.maskOptions[0].bitmapSet = 1;
    c.maskOptions[1].bitmapSet = 1;
    ASSERT_EQ(SetLightenMaskOptions(context, 0.25, 128, -7), 0);
    EXPECT_EQ(c.maskOptions[0].strength, 0.25f);
    EXPECT_EQ(c.maskOptions[0].threshold, 128);
    EXPECT_EQ(c.maskOptions[0].filterAmount, -7);
    EXPECT_EQ(c.maskOptions[0].bitmapSet, 0);
    EXPECT_EQ(c.maskOptions[1].bitmapSet, 1);
    ASSERT_EQ(SetDarkenMaskOptions(context, 0.5, 0, 4), 0);  // a threshold of 0 is the mask set-up's concern
    EXPECT_EQ(c.maskOptions[1].threshold, 0);
    EXPECT_EQ(c.maskOptions[1].bitmapSet, 0);
}

// ---- Colour temperature ---------------------------------------------------------------------------------

TEST(ColourTemperature, ZeroSwitchesOffAndGivesTheIdentity) {
    TestContext context;
    Context& c = *context.get();
    ASSERT_EQ(SetColourTemperature(context, 0.5), 0);
    EXPECT_EQ(c.colourMatrixActive, 1u);
    // This has to be a copy, not a reference: the memcmp below would otherwise compare the stored
    // matrix with itself.
    const ColourMatrix kept = c.colourAdjustment.colourMatrix;
    // An amount of 0 clears the active flag but leaves the earlier matrix in place, so the flag
    // alone tells whether the matrix applies.
    ASSERT_EQ(SetColourTemperature(context, 0.0), 0);
    EXPECT_EQ(c.colourMatrixActive, 0u);
    EXPECT_EQ(std::memcmp(&kept, &c.colourAdjustment.colourMatrix, sizeof kept), 0);

    float matrix[9];
    ASSERT_EQ(GetColourTemperatureMatrix(context, 0.0, matrix), 0);
    // In a flat 3 x 3 array the diagonal lies at 0, 4 and 8, the multiples of 4.
    for (int k = 0; k < 9; ++k) EXPECT_EQ(matrix[k], k % 4 == 0 ? 1.0f : 0.0f) << k;
}

// Near 6504 K the adaptation is nearly the identity. The matrix adapts the temperature's white to the
// neutral one, so a lower temperature (a warmer light) is answered with less red and more blue, a higher one
// the other way; grey keeps its luminance under the grey weights.
TEST(ColourTemperature, MatrixShape) {
    TestContext context;
    Context& c = *context.get();
    // The amount 1e-9 is not 0, so it goes through the actual computation instead of the shortcut
    // for the identity. The value 7 lies beyond the upper limit.
    for (const double amount : {1e-9, -1.0, -0.3, 0.4, 1.0, 7.0}) {
        float matrix[9];
        ASSERT_EQ(GetColourTemperatureMatrix(context, amount, matrix), 0);
        EXPECT_EQ(c.colourMatrixActive, 0u);  // the query switches nothing on
        // The query leaves the matrix it computed in the context's adjustment state, although the
        // active flag stays at 0.
        const ColourMatrix& built = c.colourAdjustment.colourMatrix;
        double weighted = 0.0;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                // The caller's array is the transpose of the stored rows: rows[0][2], the share of
                // input 0 in output 2, is found at matrix[6].
                EXPECT_EQ(matrix[3 * j + i], built.rows[i][j]);
                // Summing over both indices gives the weighted luminance of the output for an
                // input of (1, 1, 1). A total of 1 means that grey keeps its luminance.
                weighted += double{built.weights[j]} * built.rows[i][j];
            }
        }
        EXPECT_NEAR(weighted, 1.0, 1e-5) << amount;
        EXPECT_NEAR(built.weights[0], 77.0 / 256, 1e-3);
        EXPECT_NEAR(built.weights[0] + built.weights[1] + built.weights[2], 1.0, 1e-6);
        const double redGain = built.rows[0][0], blueGain = built.rows[2][2];
        if (amount == 1e-9) {
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) EXPECT_NEAR(built.rows[i][j], i == j ? 1.0 : 0.0, 0.01) << i << j;
            }
        } else if (amount < 0) {
            EXPECT_LT(redGain, 0.99);
            EXPECT_GT(blueGain, 1.01);
        } else {
            EXPECT_GT(redGain, 1.01);
            EXPECT_LT(blueGain, 0.99);
        }
    }
    float matrix7[9], matrix1[9];
    ASSERT_EQ(GetColourTemperatureMatrix(context, 7.0, matrix7), 0);  // beyond 1 is 8000 K
    ASSERT_EQ(GetColourTemperatureMatrix(context, 1.0, matrix1), 0);
    // A bitwise comparison is possible because amounts above 1 are clamped before any arithmetic,
    // so both calls run the same computation.
    EXPECT_EQ(std::memcmp(matrix7, matrix1, sizeof matrix1), 0);
}

// Every field of the first table carries the bias of 256; each field holds integer(row x level) in ten bits.
TEST(ColourTemperature, PackedTables) {
    TestContext context;
    Context& c = *context.get();
    ASSERT_EQ(SetColourTemperature(context, -0.75), 0);
    const ColourAdjustmentState& state = c.colourAdjustment;
    for (uint32_t input = 0; input < 3; ++input) {
        for (uint32_t x = 0; x < 256; ++x) {
            const uint32_t entry = state.colourMatrixTables[input][x];
            // The fields take bits 0-9, 10-19 and 22-31. The two bits between the second and the
            // third must stay clear.
            EXPECT_EQ(entry & 0x300000u, 0u);
            for (uint32_t output = 0; output < 3; ++output) {
                // The product is formed in float and rounded in the current mode, since a wider
                // type could round differently near a half.
                const int32_t contribution = static_cast<int32_t>(std::nearbyint(state.colourMatrix.rows[input][output] * static_cast<float>(x)));
                const uint32_t shift = output == 0 ? 0 : output == 1 ? 10 : 22;
                // The mask stores negative contributions modulo 1024: -5 becomes 1019 in the
                // second and third tables, and 251 in the first, where the bias is added. With the
                // bias in one table only, the sum of three entries contains it once.
                const uint32_t expected = static_cast<uint32_t>(contribution + (input == 0 ? 256 : 0)) & 0x3ff;
                ASSERT_EQ((entry >> shift) & 0x3ff, expected) << input << " " << x << " " << output;
            }
        }
    }
}

// ---- Tone curves ----------------------------------------------------------------------------------------

struct Curves {
    // Entries 0 to 2 are the channel curves and entry 3 is the master table, in the argument order
    // of GetToneCurves.
    uint8_t out[4][256];
    // Leaving out the argument passes four null input tables, for which the curves start from the
    // identity.
    int32_t get(Context* context, const uint8_t* const in[4] = nullptr) {
        const uint8_t* none[4] = {nullptr, nullptr, nullptr, nullptr};
        const uint8_t* const* tables = in != nullptr ? in : none;
        return GetToneCurves(context, tables[0], tables[1], tables[2], tables[3], out[0], out[1], out[2], out[3]);
    }
};

TEST(ToneCurves, DefaultsAreTheIdentityAfterTheHostTables) {
    TestContext context;
    Curves curves;
    ASSERT_EQ(curves.get(context), 0);
    for (uint32_t c = 0; c < 4; ++c) {
        for (uint32_t v = 0; v < 256; ++v) ASSERT_EQ(curves.out[c][v], v) << c;
    }
    uint8_t in[4][256];
    for (uint32_t c = 0; c < 4; ++c) {
        // Each channel gets a different multiplier, so mixed-up tables would be noticed. The cast
        // wraps modulo 256: for c = 0 and v = 82 the sum 257 is stored as 1.
        for (uint32_t v = 0; v < 256; ++v) in[c][v] = static_cast<uint8_t>(v * (c + 3) + 11);
    }
    const uint8_t* const tables[4] = {in[0], in[1], in[2], in[3]};
    ASSERT_EQ(SetBrightness(context, 0.5), 0);
    ASSERT_EQ(curves.get(context, tables), 0);
    for (uint32_t v = 0; v < 256; ++v) {
        // Brightness is set to 0.5 at this point, so the check also shows that the adjustment does
        // not touch the master output. The channel curves below depend only on their own input
        // table.
        ASSERT_EQ(curves.out[3][v], in[3][v]);  // the master table is copied
        for (uint32_t c = 0; c < 3; ++c) {
            // c x 0.5 + 0.5 in the current rounding mode: halves go to even
            const float level = static_cast<float>(in[c][v]) * (1.0f / 255.0f) * 0.5f + 0.5f;
            // For an input of 0 the level is 0.5 and 255 x 0.5 = 127.5, which rounds to 128 in the
            // default mode.
            ASSERT_EQ(curves.out[c][v], static_cast<uint8_t>(std::nearbyint(255.0f * level))) << c << " " << v;
        }
    }
}

// The Part's end cases: bias -1 keeps only white, contrast 1 sends 0.5 to 0, gain 1 is flat at one half.
TEST(ToneCurves, LimitSettings) {
    {
        TestContext context;
        Curves curves;
        ASSERT_EQ(SetToneCurveBias(context, -1.0), 0);
        ASSERT_EQ(curves.get(context), 0);
        for (uint32_t v = 0; v < 255; ++v) ASSERT_EQ(curves.out[1][v], 0) << v;
        EXPECT_EQ(curves.out[1][255], 255);
        // Set on the same context without a reset: the new bias replaces -1 instead of adding to
        // it.
        ASSERT_EQ(SetToneCurveBias(context, 1.0), 0);
        ASSERT_EQ(curves.get(context), 0);
        EXPECT_EQ(curves.out[0][0], 0);
        for (uint32_t v = 1; v < 256; ++v) ASSERT_EQ(curves.out[0][v], 255) << v;
    }
    {
        TestContext context;
        Curves curves;
        // With the full range no byte maps to exactly 0.5, since 127.5 is not an integer. A range
        // of 0..2 puts input 1 exactly there, which is needed to test which side of the contrast
        // step the midpoint falls on.
        ASSERT_EQ(SetChannelInputRange(context, 3, 0, 2), 0);  // the master ramp 0, 0.5, 1, 1, ...
        ASSERT_EQ(SetContrast(context, 1.0), 0);
        ASSERT_EQ(curves.get(context), 0);
        EXPECT_EQ(curves.out[2][0], 0);
        EXPECT_EQ(curves.out[2][1], 0);
        EXPECT_EQ(curves.out[2][2], 255);
        EXPECT_EQ(curves.out[2][255], 255);
    }
    {
        TestContext context;
        Curves curves;
        ASSERT_EQ(SetToneCurveGain(context, 1.0), 0);
        ASSERT_EQ(curves.get(context), 0);
        EXPECT_EQ(curves.out[0][0], 0);
        for (uint32_t v = 1; v < 256; ++v) ASSERT_EQ(curves.out[0][v], 128) << v;  // 127.5 to even
        // The opposite limit turns the curve into a step at one half: 127 / 255 lies just below
        // and gives 0, 128 / 255 just above and gives 255.
        ASSERT_EQ(SetToneCurveGain(context, -1.0), 0);
        ASSERT_EQ(curves.get(context), 0);
        for (uint32_t v = 0; v < 256; ++v) ASSERT_EQ(curves.out[0][v], v >= 128 ? 255 : 0) << v;
    }
}

// Plain formulas of single settings, each against the curve in single precision.
TEST(ToneCurves, SingleSettingsFollowTheirFormulas) {
    // Multiplying by the reciprocal in float can differ from dividing by 255 in the last bit. The
    // expected bytes are compared exactly, so the order and type of the operations matter.
    const auto level = [](uint32_t v) { return static_cast<float>(v) * (1.0f / 255.0f); };
    const auto toByte = [](float c) { return static_cast<uint8_t>(std::nearbyint(255.0f * c)); };
    struct Case {
        const char* what;
        std::function<void(Context*)> set;
        // Selects the output curve to compare. Where a master setting is tested, this is an
        // ordinary channel, because the master's effect shows up there.
        uint32_t channel;
        std::function<uint8_t(uint32_t)> expected;
    };
    // Channel and master gamma multiply, so 2 and 2 give the exponent 1 / 4. Negative brightness
    // scales toward black: at -0.25 white becomes 191.25, stored as 191. Negative contrast pulls
    // toward the middle: at -0.5 black rises to 63.75, stored as 64, and white falls to 191. An
    // output range of 10..20 maps level 0 to 10 and level 1 to 20. At mix 1 or -1 the original
    // level has weight 0 and the built-in table remains.
    const Case cases[] = {
        {"red gamma 2", [](Context* c) { SetChannelGamma(c, 0, 2.0); }, 0,
         [&](uint32_t v) { return toByte(std::pow(level(v), 0.5f)); }},
        {"gammas 2 x 2 on green", [](Context* c) { SetChannelGamma(c, 1, 2.0); SetChannelGamma(c, 3, 2.0); }, 1,
         [&](uint32_t v) { return toByte(std::pow(level(v), 0.25f)); }},
        {"brightness -0.25", [](Context* c) { SetBrightness(c, -0.25); }, 2,
         [&](uint32_t v) { return toByte(level(v) * 0.75f); }},
        {"contrast -0.5", [](Context* c) { SetContrast(c, -0.5); }, 0,
         [&](uint32_t v) { return toByte(level(v) * 0.5f + 0.25f); }},
        {"master output 10..20", [](Context* c) { SetChannelOutputRange(c, 3, 10, 20); }, 1,
         [&](uint32_t v) { return static_cast<uint8_t>(std::nearbyint(level(v) * 10.0f + 10.0f)); }},
        {"blue output 255..0", [](Context* c) { SetChannelOutputRange(c, 2, 255, 0); }, 2,
         [&](uint32_t v) { return static_cast<uint8_t>(std::nearbyint(level(v) * -255.0f + 255.0f)); }},
        {"mix 1", [](Context* c) { SetToneCurveMix(c, 1.0); }, 0,
         [&](uint32_t v) { return toByte(level(v) * 0.0f + static_cast<float>(ChannelCurveTable[0].positive[v]) / 255.0f); }},
        {"mix -1", [](Context* c) { SetToneCurveMix(c, -1.0); }, 2,
         [&](uint32_t v) { return toByte(level(v) * 0.0f + static_cast<float>(ChannelCurveTable[2].negative[v]) / 255.0f); }},
    };
    for (const Case& test : cases) {
        TestContext context;
        test.set(context);
        Curves curves;
        ASSERT_EQ(curves.get(context), 0) << test.what;
        for (uint32_t v = 0; v < 256; ++v) ASSERT_EQ(curves.out[test.channel][v], test.expected(v)) << test.what << " " << v;
    }
}

// Input ramps: a channel range inside the master range, and an inverted master range.
TEST(ToneCurves, InputLevels) {
    TestContext context;
    Curves curves;
    ASSERT_EQ(SetChannelInputRange(context, 3, 50, 150), 0);
    // The channel range is taken as a fraction of the master range: 51 / 255 = 0.2 and 204 / 255 =
    // 0.8 of a width of 100 starting at 50. The red ramp therefore runs from 70 to 130.
    ASSERT_EQ(SetChannelInputRange(context, 0, 51, 204), 0);  // 50 + 20 .. 50 + 80
    ASSERT_EQ(curves.get(context), 0);
    for (uint32_t v = 0; v < 256; ++v) {
        // Between the ends the expected value is the curve's own, so this loop fixes only the flat
        // parts. The middle of the green ramp is checked separately at input 100.
        const uint8_t green = v <= 50 ? 0 : v >= 150 ? 255 : curves.out[1][v];
        ASSERT_EQ(curves.out[1][v], green) << v;
        // At input 100 this gives 30 x 255 / 60 = 127.5. The tolerance of 1 allows for the formula
        // and the curve rounding such values differently.
        const uint8_t red = v <= 70 ? 0 : v >= 130 ? 255 : static_cast<uint8_t>(std::lround((v - 70) * 255.0 / 60));
        ASSERT_NEAR(curves.out[0][v], red, 1) << v;
    }
    EXPECT_NEAR(curves.out[1][100], 128, 1);
    ASSERT_EQ(SetChannelInputRange(context, 3, 255, 0), 0);
    // Channel 0 still has its narrower range from above and must be widened again, so that its
    // curve follows the inverted master ramp from 255 down to 0.
    ASSERT_EQ(SetChannelInputRange(context, 0, 0, 255), 0);
    ASSERT_EQ(curves.get(context), 0);
    EXPECT_EQ(curves.out[0][0], 255);
    EXPECT_EQ(curves.out[0][255], 0);
    for (uint32_t v = 0; v < 256; ++v) ASSERT_NEAR(curves.out[2][v], 255 - v, 1) << v;
}

}  // namespace
}  // namespace gravure
