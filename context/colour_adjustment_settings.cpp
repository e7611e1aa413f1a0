// The colour-adjustment settings of bitmap fills: clamped into the context, where the next bitmap-fill set-up
// turns them into tables. Only the colour temperature and colourise settings derive working values at once.
#include "context/colour_adjustment.h"
#include "context/colour_spaces.h"
#include "context/export_frame.h"
#include "context/float_conversion.h"
#include "tables/interpolation_tables.h"
#include "tables/reciprocal_tables.h"
#include "tables/table_storage.h"

namespace gravure {
namespace {

// A NaN takes the low bound, so no NaN is ever stored or converted. It is tested first and quietly: an
// ordered comparison with a NaN raises the invalid-operation fault.
double Clamp(double value, double low, double high) {
    if (__builtin_isnan(value)) return low;
    const double raised = value > low ? value : low;
    return raised < high ? raised : high;
}

// The clamp runs in double before the narrowing, so a value such as 1e300 becomes the high bound
// and not an infinite float.
float ClampSetting(double value, double low, double high) { return static_cast<float>(Clamp(value, low, high)); }

// The export of a single clamped float setting.
template <float Context::*Field>
int32_t StoreClampedSetting(Context* context, double value, double low, double high) {
    return RunExport(context, [&](Context& c) {
        c.*Field = ClampSetting(value, low, high);
        return 0;
    });
}

double Smaller(double a, double b) { return a < b ? a : b; }

// The test is made on the full 64-bit argument, so 2^32 is refused instead of wrapping to channel
// 0. The callers index with the channel straight afterwards and depend on RaiseError not coming
// back.
void CheckChannel(Context& context, uint64_t channel) {
    if (channel > MasterChannel) RaiseError(context, ErrorBadChannel);
}

// A fraction of a turn in 1/65535ths, in the current rounding mode.
uint32_t GetTurnFraction(double degrees) { return static_cast<uint32_t>(ConvertToInt32(degrees / 360.0 * 65535.0)) & 0xffff; }

void SetMaskOptions(Context& context, uint32_t mask, double strength, uint8_t threshold, int32_t filterAmount) {
    // Slot 0 holds the lighten mask's options and slot 1 the darken mask's.
    MaskOptions& options = context.maskOptions[mask];
    options.strength = ClampSetting(strength, 0.0, 1.0);
    options.threshold = threshold;
    options.filterAmount = filterAmount;
    // Cleared on every call, even when the new options equal the stored ones.
    options.bitmapSet = 0;
}

// Only the first table carries the bias of 256, in each of its three fields, so that the three tables' sum
// holds 256 plus every contribution per field.
void BuildTemperatureTables(Context& context) {
    const ColourMatrix& matrix = context.colourAdjustment.colourMatrix;
    float level = 0.0f;
    for (uint32_t x = 0; x < 256; ++x, level += 1.0f) {
        for (uint32_t input = 0; input < 3; ++input) {
            const uint32_t bias = input == 0 ? 256 : 0;
            uint32_t fields[3];
            for (uint32_t output = 0; output < 3; ++output) {
                // The mask keeps a negative contribution as ten-bit two's complement, which
                // cancels out in the sum. A contribution of -3 is stored as 253 for input 0 and as
                // 1021 for input 1; together they make 1274, which is 250 in ten bits, or 256 - 6.
                fields[output] = (static_cast<uint32_t>(ConvertToInt32(matrix.rows[input][output] * level)) + bias) & 0x3ff;
            }
            // Bits 20 and 21 stay free to take the carry out of the middle field, so it cannot
            // disturb the top field, whose own carry drops off the 32-bit word.
            context.colourAdjustment.colourMatrixTables[input][x] = fields[0] | fields[1] << 10 | fields[2] << 22;
        }
    }
}

}  // namespace

// The daylight white of the temperature, adapted from the neutral white through the Bradford cone response
// and scaled so that grey keeps its luminance under the grey weights.
void BuildTemperatureMatrix(const Context& context, double amount, ColourMatrix& matrix) {
    // The two directions have different slopes: 0.5 gives 6504 + 748 = 7252 K, while -0.5 gives
    // 6504 - 752 = 5752 K.
    const double kelvin = amount >= 0.0 ? 6504.0 + Smaller(amount, 1.0) * 1496.0 : 6504.0 - Smaller(-amount, 1.0) * 1504.0;  // 5000 to 8000 K
    const float u = 1.0f / static_cast<float>(kelvin);
    // The CIE daylight formula is a pair of cubics in 1/T that change over at 7000 K. An amount of
    // 0.3 (6952.8 K) still takes the first set of coefficients, 0.4 (7102.4 K) the second.
    const bool warm = kelvin <= 7000.0;
    const float c0 = warm ? -4.607e9f : -2.0064e9f, c1 = warm ? 2.9678e6f : 1.9018e6f;
    const float c2 = warm ? 99.11f : 247.48f, c3 = warm ? 0.244063f : 0.23704f;
    const float x = ((c0 * u + c1) * u + c2) * u + c3;
    const float y = -3.0f * (x * x) + 2.87f * x - 0.275f;
    // X and Z are scaled for Y = 100, which is why the Y terms of the three cone sums below appear
    // as the plain constants 26.64, 171.35 and -6.85.
    const float X = 100.0f * x / y;
    const float Z = 100.0f * (1.0f - x - y) / y;
    const float L = 0.8951f * X + 26.64f - 0.1614f * Z;
    const float M = -0.7502f * X + 171.35f + 0.0367f * Z;
    const float S = 0.0389f * X - 6.85f + 1.0296f * Z;
    // Each gain is the neutral white's cone response divided by that of the chosen white. The
    // third is about 1.33 at 5000 K and 0.84 at 8000 K, so negative amounts strengthen blue and
    // positive ones weaken it.
    const float gains[3] = {94.12385f / L, 104.06331f / M, 108.89326f / S};

    // Row k turns red, green and blue into cone response k, and its sum is close to the neutral
    // white's response used in the gains (94.14 against 94.12 for the first). Nm below is the
    // inverse, so gains of 1 give the identity up to rounding; the two must change together.
    constexpr float Mm[3][3] = {{42.272156f, 49.133232f, 2.732432f},
                                {5.571329f, 96.15454f, 2.3148682f},
                                {2.1396046f, 8.764216f, 98.05335f}};
    constexpr float Nm[3][3] = {{0.025381057f, -0.012932623f, -0.00040197192f},
                                {-0.0014604233f, 0.011166493f, -0.00022292408f},
                                {-0.00042329973f, -0.00071588444f, 0.010227227f}};
    for (uint32_t i = 0; i < 3; ++i) {
        for (uint32_t j = 0; j < 3; ++j) {
            // This is Nm times the gains times Mm, stored transposed: i is the input channel and j
            // the output, the layout BuildTemperatureTables reads.
            matrix.rows[i][j] = Nm[j][0] * gains[0] * Mm[0][i] + Nm[j][1] * gains[1] * Mm[1][i] + Nm[j][2] * gains[2] * Mm[2][i];
        }
        matrix.rows[i][3] = 0.0f;
    }

    float grey[3];
    // Entry 64 of each grey table serves as that channel's weight. Only the ratios matter, because
    // the weights are divided by their sum next.
    for (uint32_t c = 0; c < 3; ++c) grey[c] = static_cast<float>(context.greyTables[c][64]);
    const float greySum = grey[0] + grey[1] + grey[2];
    for (uint32_t c = 0; c < 3; ++c) matrix.weights[c] = greySum != 0.0f ? grey[c] / greySum : 0.0f;
    matrix.weights[3] = 0.0f;
    float scale = 0.0f;
    for (uint32_t j = 0; j < 3; ++j) {
        // The three rows added up are output j for an input of equal red, green and blue, so scale
        // ends as the luminance the matrix gives to a grey of 1.
        scale += matrix.weights[j] * (matrix.rows[0][j] + matrix.rows[1][j] + matrix.rows[2][j]);
    }
    // With all grey tables zero at entry 64 the weights and the scale are 0, and the matrix is
    // left unscaled instead of being divided by zero.
    const float factor = scale != 0.0f ? 1.0f / scale : 1.0f;
    for (uint32_t i = 0; i < 3; ++i) {
        for (uint32_t j = 0; j < 3; ++j) matrix.rows[i][j] *= factor;
    }
}

}  // namespace gravure

using namespace gravure;

extern "C" {

int32_t SetBrightness(Context* context, double brightness) {
    return StoreClampedSetting<&Context::brightness>(context, brightness, -1.0, 1.0);
}

int32_t SetContrast(Context* context, double contrast) {
    return StoreClampedSetting<&Context::contrast>(context, contrast, -1.0, 1.0);
}

int32_t SetToneCurveBias(Context* context, double bias) {
    return StoreClampedSetting<&Context::curveBias>(context, bias, -1.0, 1.0);
}

int32_t SetToneCurveGain(Context* context, double gain) {
    return StoreClampedSetting<&Context::curveGain>(context, gain, -1.0, 1.0);
}

int32_t SetToneCurveMix(Context* context, double mix) {
    return StoreClampedSetting<&Context::builtInCurveMix>(context, mix, -1.0, 1.0);
}

int32_t SetChannelGamma(Context* context, uint64_t channel, double gamma) {
    return RunExport(context, [&](Context& c) {
        CheckChannel(c, channel);
        // The low bound keeps the stored gamma above zero, also for a NaN, which becomes 0.1.
        c.channelGamma[channel] = ClampSetting(gamma, 0.1, 10.0);
        return 0;
    });
}

int32_t SetChannelInputRange(Context* context, uint64_t channel, uint8_t low, uint8_t high) {
    return RunExport(context, [&](Context& c) {
        CheckChannel(c, channel);
        // An input range needs some width, so equal ends are refused before anything is stored.
        // Reversed ends, with low above high, are accepted.
        if (low == high) RaiseError(c, ErrorBadParameters);
        c.channelInputRange.low[channel] = low;
        c.channelInputRange.high[channel] = high;
        return 0;
    });
}

int32_t SetChannelOutputRange(Context* context, uint64_t channel, uint8_t low, uint8_t high) {
    return RunExport(context, [&](Context& c) {
        CheckChannel(c, channel);
        // Unlike the input range, equal ends are allowed here.
        c.channelOutputRange.low[channel] = low;
        c.channelOutputRange.high[channel] = high;
        return 0;
    });
}

int32_t SetSaturation(Context* context, double saturation) {
    // SaturatePixel's bounds on its ClampTable index are worked out for a saturation of 4, so
    // these limits cannot be widened on their own.
    return StoreClampedSetting<&Context::saturation>(context, saturation, -4.0, 4.0);
}

int32_t SetHueShift(Context* context, double degrees) {
    return RunExport(context, [&](Context& c) {
        // Negative shifts become the equivalent positive turn: -90 degrees rounds to -16384, which
        // the 16-bit mask turns into 49152, three quarters of a turn.
        c.hueShift = GetTurnFraction(Clamp(degrees, -180.0, 180.0));
        return 0;
    });
}

// The hue's sector picks the routine that orders the channels; the fraction places the middle channel,
// measured from the sector's start in odd sectors and from its end in even ones.
int32_t SetColourise(Context* context, double hue, double amount) {
    return RunExport(context, [&](Context& c) {
        // The scale of 65535 keeps the sector within 0 to 5: 360 degrees gives 6 * 65535 = 393210,
        // which is sector 5 with fraction 65530. A scale of 65536 would give sector 6.
        const uint32_t turn = 6 * GetTurnFraction(Clamp(hue, 0.0, 360.0));
        const uint32_t sector = turn >> 16, fraction = turn & 0xffff;
        c.hueAdjustRoutine = HueSectorTable[sector];
        c.colouriseFraction = sector % 2 == 0 ? 65535 - fraction : fraction;
        const double weight = Clamp(amount, 0.0, 1.0) * 255.0;
        // The weight lies in 0 to 255 and picks the row ColourisePixel steps with; an amount of
        // 0.2 picks row 51.
        c.colouriseRow = InterpolationRowTable[ConvertToInt32(weight)];
        return 0;
    });
}

int32_t SetColouriseHSV(Context* context, uint8_t mode, uint32_t target, uint8_t strength, uint8_t secondStrength) {
    return RunExport(context, [&](Context& c) {
        if (mode > 2) RaiseError(c, ErrorBadParameters);
        uint32_t p = strength == 0 ? 255 : strength;
        uint32_t q = secondStrength;
        // A zero second strength sets both to 255, overriding a first strength that was given: 100
        // and 0 are stored as 255 and 255. Neither is zero when it indexes the reciprocal table.
        if (q == 0) p = q = 255;
        ColouriseHsv& settings = c.colouriseHsv;
        settings.mode = mode;
        settings.target = target;
        settings.strength = static_cast<uint8_t>(p);
        settings.factors[0] = Reciprocal24Table[p];
        settings.factors[1] = Reciprocal24Table[q];
        // The third factor belongs to the two strengths combined: 128 and 128 give 16384 / 255,
        // rounded to 64.
        settings.factors[2] = Reciprocal24Table[RoundDivide(p * q, 255)];
        return 0;
    });
}

// A grey end takes the other end's hue, so the graduation does not swing through red.
int32_t SetLuminanceGraduation(Context* context, uint64_t mode, uint32_t colour1, uint32_t colour2) {
    return RunExport(context, [&](Context& c) {
        // The mode is compared before it is narrowed, so 256 becomes 1 and not 0.
        c.luminanceGraduationMode = static_cast<uint8_t>(mode > 3 ? 1 : mode);
        LuminanceGraduationColours& ends = c.luminanceGraduationColours;
        const uint32_t colours[2] = {colour1, colour2};
        for (uint32_t end = 0; end < 2; ++end) {
            for (uint32_t channel = 0; channel < 3; ++channel) ends.channels[end][channel] = (colours[end] >> 8 * channel) & 0xff;
        }
        uint32_t first = ConvertColourToHSV(colour1), second = ConvertColourToHSV(colour2);
        if (GetHsvSaturation(first) == 0) first = (first & 0xffff0000u) | GetHsvHue(second);
        // This reads the first end after its own correction. If both ends are grey, both keep hue
        // 0, the value ConvertChannelsToHSV gives a grey.
        if (GetHsvSaturation(second) == 0) second = (second & 0xffff0000u) | GetHsvHue(first);
        ends.hsv[0] = first;
        ends.hsv[1] = second;
        return 0;
    });
}

int32_t SetColourTemperature(Context* context, double amount) {
    return RunExport(context, [&](Context& c) {
        if (amount == 0.0) {
            // Only the flag is cleared; the matrix and its tables keep their last contents until a
            // non-zero amount rebuilds them.
            c.colourMatrixActive = 0;
            return 0;
        }
        c.colourMatrixActive = 1;
        BuildTemperatureMatrix(c, Clamp(amount, -1.0, 1.0), c.colourAdjustment.colourMatrix);
        // The tables are packed from the matrix just stored, so this must follow
        // BuildTemperatureMatrix.
        BuildTemperatureTables(c);
        return 0;
    });
}

int32_t GetColourTemperatureMatrix(Context* context, double amount, float* matrix) {
    return RunExport(context, [&](Context& c) {
        if (matrix == nullptr) RaiseError(c, ErrorBadParameters);
        if (amount == 0.0) {
            for (uint32_t k = 0; k < 9; ++k) matrix[k] = k % 4 == 0 ? 1.0f : 0.0f;
            return 0;
        }
        // The context's matrix doubles as the work area and is overwritten. The packed tables that
        // ApplyTemperatureToPixel reads are left alone, as is the active flag.
        ColourMatrix& built = c.colourAdjustment.colourMatrix;
        BuildTemperatureMatrix(c, Clamp(amount, -1.0, 1.0), built);
        for (uint32_t i = 0; i < 3; ++i) {
            // The result is transposed for the caller, with outputs as rows: blue's contribution
            // to red, rows[2][0], goes to matrix[2].
            for (uint32_t j = 0; j < 3; ++j) matrix[3 * j + i] = built.rows[i][j];
        }
        return 0;
    });
}

// The curves of the next bitmap fill, each channel with its own levels, gamma and built-in curve set, applied
// after the host's own tables.
int32_t GetToneCurves(Context* context, const uint8_t* redIn, const uint8_t* greenIn, const uint8_t* blueIn,
                      const uint8_t* masterIn, uint8_t* redOut, uint8_t* greenOut, uint8_t* blueOut, uint8_t* masterOut) {
    return RunExport(context, [&](Context& c) {
        // All four outputs are required, while each input may be null and then counts as the
        // identity.
        if (redOut == nullptr || greenOut == nullptr || blueOut == nullptr || masterOut == nullptr) {
            RaiseError(c, ErrorBadParameters);
        }
        const uint8_t* const inputs[3] = {redIn, greenIn, blueIn};
        uint8_t* const outputs[3] = {redOut, greenOut, blueOut};
        for (uint32_t channel = 0; channel < 3; ++channel) {
            uint8_t curve[256];
            BuildChannelToneCurve(c, channel, curve);
            for (uint32_t v = 0; v < 256; ++v) {
                // The host's table is looked up first and its result goes through the curve: an
                // input entry 10 holding 20 yields curve[20]. Each entry is read before it is
                // written, so a channel's output may be its own input array.
                outputs[channel][v] = curve[inputs[channel] != nullptr ? inputs[channel][v] : v];
            }
        }
        // No curve is applied to the master table; it is passed through.
        for (uint32_t v = 0; v < 256; ++v) masterOut[v] = masterIn != nullptr ? masterIn[v] : static_cast<uint8_t>(v);
        return 0;
    });
}

int32_t SetLightenMaskOptions(Context* context, double strength, uint8_t threshold, int32_t filterAmount) {
    return RunExport(context, [&](Context& c) {
        SetMaskOptions(c, 0, strength, threshold, filterAmount);
        return 0;
    });
}

int32_t SetDarkenMaskOptions(Context* context, double strength, uint8_t threshold, int32_t filterAmount) {
    return RunExport(context, [&](Context& c) {
        SetMaskOptions(c, 1, strength, threshold, filterAmount);
        return 0;
    });
}

}  // extern "C"
