// Tone curves of the colour adjustment: input levels, then gamma, contrast, brightness, bias, gain and the
// built-in curve mix in single precision, then output levels to bytes.
#include <cmath>

#include "context/colour_adjustment.h"
#include "context/float_conversion.h"
#include "context/tone_tables.h"
#include "tables/table_storage.h"

namespace gravure {
namespace {

// One entry per input byte, so the last index is 255 and x / 255 is the neutral value of entry x.
constexpr uint32_t CurveLength = 256;

// Every value of the curve stays within 0..1, but a base a rounding step below 0 must not reach powf.
float NonNegative(float value) { return value > 0.0f ? value : 0.0f; }

// To 0 or 1, halves to 0.
float RoundToStep(float value) { return value > 0.5f ? 1.0f : 0.0f; }

// Raises each value to 1 / gamma, so gamma 2 lifts 0.25 to 0.5. Gamma 0 means no change, which
// also avoids the division by zero. Entry 0 is skipped.
void ApplyGamma(float gamma, float curve[CurveLength]) {
    if (gamma == 0.0f || gamma == 1.0f) return;
    const float exponent = 1.0f / gamma;
    for (uint32_t x = CurveLength - 1; x >= 1; --x) curve[x] = std::pow(curve[x], exponent);
}

// Negative k flattens the curve towards 0.5: k = -0.5 maps 0 to 0.25 and 1 to 0.75, and k = -1
// makes everything 0.5. Positive k bends it into an S around 0.5.
void ApplyContrast(float k, float curve[CurveLength]) {
    if (k < 0.0f) {
        for (uint32_t x = 0; x < CurveLength; ++x) curve[x] = curve[x] * (1.0f + k) - k / 2.0f;
    } else if (k == 1.0f) {
        // The S formula would divide by a = 0 here, so its limit, a hard step, is written
        // directly.
        for (uint32_t x = 0; x < CurveLength; ++x) curve[x] = RoundToStep(curve[x]);
    } else if (k > 0.0f) {
        const float a = 1.0f - k;
        const float inverse = 1.0f / a;
        // The end entries are left out because 0 and 1 map to themselves. For k = 0.5, a is 0.5
        // and inverse 2: 0.25 gives y = 0.5, then (1 - sqrt(0.75)) / 2, about 0.067. The upper
        // branch mirrors this, taking 0.75 to about 0.933.
        for (uint32_t x = CurveLength - 2; x >= 1; --x) {
            const float y = 2.0f * curve[x];
            if (y < 1.0f) {
                curve[x] = (1.0f - std::pow(NonNegative(1.0f - std::pow(y, inverse)), a)) / 2.0f;
            } else {
                curve[x] = (1.0f + std::pow(NonNegative(1.0f - std::pow(NonNegative(2.0f - y), inverse)), a)) / 2.0f;
            }
        }
    }
}

// Negative b scales towards black, positive b closes the distance to white: b = 0.25 maps 0 to
// 0.25 and leaves 1 at 1. With b in -1..1 the values stay within 0..1.
void ApplyBrightness(float b, float curve[CurveLength]) {
    if (b < 0.0f) {
        for (uint32_t x = 0; x < CurveLength; ++x) curve[x] = curve[x] * (1.0f + b);
    } else if (b > 0.0f) {
        for (uint32_t x = 0; x < CurveLength; ++x) curve[x] = curve[x] * (1.0f - b) + b;
    }
}

// Schlick's bias. Within 0..1 the denominator lies between 1/a - 1 and 1, both above 0.
void ApplyBias(float v, float curve[CurveLength]) {
    // Here a would be 0 and have no inverse. Everything goes to black except entry 255, which
    // keeps its value.
    if (v == -1.0f) {
        for (uint32_t x = 0; x < CurveLength - 1; ++x) curve[x] = 0.0f;
        return;
    }
    // Maps v from -1..1 to 0..1. The curve takes 0.5 to a, so v = 0 changes nothing and v = 0.5
    // lifts 0.5 to 0.75.
    const float a = (v + 1.0f) / 2.0f;
    // With a = 1 the formula becomes c / c, which is undefined at black, so entry 0 is left alone.
    // The test is on a, not v, because a v just below 1 can round to it.
    if (a == 1.0f) {
        for (uint32_t x = 1; x < CurveLength; ++x) curve[x] = 1.0f;
        return;
    }
    const float inverse = 1.0f / a;
    for (uint32_t x = 0; x < CurveLength; ++x) {
        curve[x] = curve[x] / (curve[x] * (2.0f - inverse) + (inverse - 1.0f));
    }
}

// Schlick's gain. With k1 above -1 the lower denominator stays above 0 and the upper one below 0.
void ApplyGain(float v, float curve[CurveLength]) {
    if (v == -1.0f) {
        for (uint32_t x = 0; x < CurveLength; ++x) curve[x] = RoundToStep(curve[x]);
        return;
    }
    // A gain just below 1 rounds a to 1 as well, where the formula would divide 0 by 0 at black.
    const float a = (v + 1.0f) / 2.0f;
    if (a == 1.0f) {
        for (uint32_t x = 1; x < CurveLength; ++x) curve[x] = 0.5f;
        return;
    }
    // v = 0 gives k1 = k2 = 0 and both branches return c. For v = 0.5, a is 0.75 and k1 about
    // -0.667: 0.25 becomes 0.375 and 0.75 becomes 0.625, a flatter middle with 0.5 fixed.
    const float k1 = 1.0f / a - 2.0f;
    const float k2 = -2.0f * k1;
    for (int32_t x = CurveLength - 2; x >= 0; --x) {
        const float c = curve[x];
        curve[x] = c < 0.5f ? c / (k2 * c + k1 + 1.0f) : (k2 * c + k1 - c) / (k2 * c + k1 - 1.0f);
    }
}

// The sign of m picks the table and its size is the weight. The table is read at the curve's
// current value, so it acts on top of the earlier steps.
void ApplyBuiltInCurve(float m, const BuiltInCurveSet& set, float curve[CurveLength]) {
    if (m == 0.0f) return;
    const float weight = std::fabs(m);
    const uint8_t* builtIn = m > 0.0f ? set.positive : set.negative;
    for (uint32_t x = 0; x < CurveLength; ++x) {
        const int32_t index = ConvertToInt32(255.0f * curve[x]);
        // The clamp keeps a value outside 0..1 from reading beyond the 256 table bytes.
        const uint8_t target = builtIn[index < 0 ? 0 : index > 255 ? 255 : index];
        // With the first table at level 128 the target is 32, so m = 0.5 gives (128 + 32) / 2 = 80
        // of 255; the second table's 224 gives 176 for m = -0.5.
        curve[x] = curve[x] * (1.0f - weight) + static_cast<float>(target) * weight / 255.0f;
    }
}

}  // namespace

constexpr BuiltInCurveSet ChannelCurveTable[3] = {
    {ConvexToneTable, ConcaveToneTable},
    {ConvexToneTable, ConcaveToneTable},
    {ConvexToneTable, ConcaveToneTable},
};

// The channel's input range within the master one, a ramp from its low level to its high level (falling
// when the range is inverted); the two levels may meet, which leaves a step.
void BuildInputLevelsCurve(const Context& context, uint32_t channel, float curve[CurveLength]) {
    const ChannelRange& range = context.channelInputRange;
    const int32_t masterLow = range.low[MasterChannel], masterHigh = range.high[MasterChannel];
    int32_t low = masterLow, high = masterHigh;
    if (channel != MasterChannel) {
        // The span is signed, so an inverted master range turns the channel's levels round with
        // it. With master 50..200, a channel low of 51 becomes 50 + 51 * 150 / 255 = 80.
        const int64_t span = masterHigh - masterLow;
        low = masterLow + static_cast<int32_t>(RoundDivide(range.low[channel] * span, 255));
        high = masterLow + static_cast<int32_t>(RoundDivide(range.high[channel] * span, 255));
    }
    if (low == 0 && high == 255) {
        for (uint32_t x = 0; x < CurveLength; ++x) curve[x] = static_cast<float>(x) * (1.0f / 255.0f);
        return;
    }
    const auto length = static_cast<int32_t>(CurveLength);
    float level = 0.0f;
    if (low < high) {
        const float slope = 1.0f / static_cast<float>(high - low);
        // The sum grows only strictly between the levels, while both ends are set exactly, so
        // rounding drift never reaches them. Levels 10 and 14 give 0.25, 0.5 and 0.75 at 11, 12
        // and 13. The loop must run upwards.
        for (int32_t x = 0; x < length; ++x) curve[x] = x <= low ? 0.0f : x >= high ? 1.0f : (level += slope);
    } else if (low > high) {
        const float slope = 1.0f / static_cast<float>(low - high);
        // Runs downwards because the falling ramp starts from 0 at the low level, which is now the
        // higher index.
        for (int32_t x = length - 1; x >= 0; --x) curve[x] = x >= low ? 0.0f : x <= high ? 1.0f : (level += slope);
    } else {
        for (int32_t x = 0; x < length; ++x) curve[x] = x < low ? 0.0f : 1.0f;
    }
}

// The order matters: each step reshapes the result of the one before, and swapping two of them
// changes the curve.
void ApplyToneAdjustmentsToCurve(const Context& context, float gamma, uint32_t builtInChannel,
                                 float curve[CurveLength]) {
    ApplyGamma(gamma, curve);
    ApplyContrast(context.contrast, curve);
    ApplyBrightness(context.brightness, curve);
    ApplyBias(context.curveBias, curve);
    ApplyGain(context.curveGain, curve);
    // The table has entries for the colour channels only, so MasterChannel as the argument leaves
    // the mix out and keeps the index in range.
    if (builtInChannel < MasterChannel) ApplyBuiltInCurve(context.builtInCurveMix, ChannelCurveTable[builtInChannel], curve);
}

void ConvertCurveToOutputLevels(const Context& context, const float curve[CurveLength], uint8_t bytes[CurveLength]) {
    const int32_t low = context.channelOutputRange.low[MasterChannel];
    const int32_t high = context.channelOutputRange.high[MasterChannel];
    if (low == 0 && high == 255) {
        for (uint32_t x = 0; x < CurveLength; ++x) bytes[x] = SaturateToByte(255.0f * curve[x]);
        return;
    }
    // The span may be negative, which inverts the output. Levels 20 and 220 take 0.5 to 120.
    const auto span = static_cast<float>(high - low), base = static_cast<float>(low);
    for (uint32_t x = 0; x < CurveLength; ++x) bytes[x] = SaturateToByte(curve[x] * span + base);
}

// The channel's output range within the master one, in floats.
void ConvertCurveToChannelOutputLevels(const Context& context, uint32_t channel, const float curve[CurveLength],
                                       uint8_t bytes[CurveLength]) {
    const ChannelRange& range = context.channelOutputRange;
    const auto masterLow = static_cast<float>(range.low[MasterChannel]);
    const auto masterSpan = static_cast<float>(range.high[MasterChannel] - range.low[MasterChannel]);
    // Unlike the input levels, these stay unrounded, so the only rounding to a byte is the final
    // conversion.
    const float low = masterLow + static_cast<float>(range.low[channel]) * masterSpan / 255.0f;
    const float high = masterLow + static_cast<float>(range.high[channel]) * masterSpan / 255.0f;
    for (uint32_t x = 0; x < CurveLength; ++x) bytes[x] = SaturateToByte(curve[x] * (high - low) + low);
}

void BuildChannelToneCurve(const Context& context, uint32_t channel, uint8_t bytes[CurveLength]) {
    float curve[CurveLength];
    BuildInputLevelsCurve(context, channel, curve);
    // Two powers in a row multiply their exponents, so one pass with the product of the gammas
    // serves both. If either is 0 the product is 0 and the gamma step is skipped altogether.
    // Passing MasterChannel would count its gamma twice.
    ApplyToneAdjustmentsToCurve(context, context.channelGamma[channel] * context.channelGamma[MasterChannel], channel,
                                curve);
    ConvertCurveToChannelOutputLevels(context, channel, curve, bytes);
}

}  // namespace gravure
