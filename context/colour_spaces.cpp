/*
 * Converts colours between red, green and blue and a packed HSV word, and applies the single-pixel
 * colour stages. Hue shift and the two HSV colourise modes convert a pixel to HSV, change it and
 * convert it back; the other stages work on the channels through tables. Pixels are stored blue,
 * green, red and rewritten in place without touching a fourth byte, while packed colours have red
 * in the low byte. The stages take their settings, rows and tables from the Context, so these must
 * be set up before a pixel is passed in.
 */
#include "context/colour_spaces.h"

#include "tables/interpolation_tables.h"

namespace gravure {
namespace {

uint32_t Largest(uint32_t a, uint32_t b, uint32_t c) {
    const uint32_t ab = a > b ? a : b;
    return ab > c ? ab : c;
}

uint32_t Smallest(uint32_t a, uint32_t b, uint32_t c) {
    const uint32_t ab = a < b ? a : b;
    return ab < c ? ab : c;
}

// round(a * b / 255), halves away from zero; a * b / 255 is never an exact half, 255 being odd.
int32_t RoundProduct(int32_t a, int32_t b) {
    const int32_t product = a * b;
    // Doubling the product lets 255 act as the half: a product of 127 gives 509 / 510 = 0 and 128
    // gives 511 / 510 = 1. Negative products are negated first so that -128 gives -1 in the same
    // way.
    return product >= 0 ? (2 * product + 255) / 510 : -((255 - 2 * product) / 510);
}

// A 16.16 fraction applied to a channel and clamped. The factors reach 2^24 - 1 for small strengths, so
// the product is formed in 64 bits (the signed differences would wrap in 32) and the clamp is arithmetic:
// the shifted result can lie far beyond the clamp table's range.
uint32_t ScaleAndClamp(int32_t channel, uint32_t factor) {
    const int64_t scaled = (int64_t{channel} * int64_t{factor} + 0x8000) >> 16;
    return scaled < 0 ? 0 : scaled > 255 ? 255 : static_cast<uint32_t>(scaled);
}

uint32_t ClampChannel(int32_t value) { return value < 0 ? 0 : value > 255 ? 255 : static_cast<uint32_t>(value); }

void StoreChannels(uint8_t* pixel, ChannelTriple channels) {
    pixel[0] = channels.blue;
    pixel[1] = channels.green;
    pixel[2] = channels.red;
}

struct PixelHsv {
    int32_t saturation, value;
};

PixelHsv GetPixelHsv(const uint8_t* pixel) {
    const uint32_t hsv = ConvertPixelToHSV(pixel);
    return {static_cast<int32_t>(GetHsvSaturation(hsv)), static_cast<int32_t>(GetHsvValue(hsv))};
}

// The pixel becomes the target hue with the remapped saturation and value.
void StoreColourised(const Context& context, uint8_t* pixel, uint32_t saturation, uint32_t value) {
    const uint32_t hue = GetHsvHue(context.colouriseHsv.target);
    StoreChannels(pixel, ConvertHSVToChannels(MakeHsvColour(hue, saturation, value)));
}

}  // namespace

ChannelTriple ConvertHSVToChannels(uint32_t hsv) {
    const uint32_t v = GetHsvValue(hsv);
    // Multiplying by 257 spreads 0-255 over the full 0-65535, so full saturation is exactly 65535.
    const uint32_t S = 257 * GetHsvSaturation(hsv);
    const uint32_t V = 257 * v;
    const uint32_t t = 6 * GetHsvHue(hsv);
    // A 16-bit hue times 6 stays below 6 * 65536, so the sector is 0 to 5 and the default case
    // below is sector 5.
    const uint32_t sector = t >> 16;
    const uint32_t f = t & 0xffff;
    // P is the lowest channel, Q falls and T rises across the sector. The products fit in 32
    // unsigned bits because both factors are at most 65535. At saturation 0 all three come back as
    // v, so greys convert exactly.
    const auto P = static_cast<uint8_t>(((65535 - S) * V) >> 24);
    const auto Q = static_cast<uint8_t>((((0xffffffffu - f * S) >> 16) * V) >> 24);
    const auto T = static_cast<uint8_t>((((0xffffffffu - (65535 - f) * S) >> 16) * V) >> 24);
    const auto value = static_cast<uint8_t>(v);
    switch (sector) {
    case 0: return {value, T, P};
    case 1: return {Q, value, P};
    case 2: return {P, value, T};
    case 3: return {P, Q, value};
    case 4: return {T, P, value};
    default: return {value, P, Q};
    }
}

uint32_t ConvertHSVToColour(uint32_t hsv) {
    const ChannelTriple channels = ConvertHSVToChannels(hsv);
    return uint32_t{channels.red} | uint32_t{channels.green} << 8 | uint32_t{channels.blue} << 16;
}

uint32_t ConvertChannelsToHSV(uint32_t red, uint32_t green, uint32_t blue) {
    const uint32_t largest = Largest(red, green, blue);
    const uint32_t spread = largest - Smallest(red, green, blue);
    // Returning here for greys also protects both divisions below: a largest channel of 0 implies
    // a spread of 0.
    if (spread == 0) return MakeHsvColour(0, 0, largest);
    const auto r = static_cast<int32_t>(red), g = static_cast<int32_t>(green), b = static_cast<int32_t>(blue);
    const auto d = static_cast<int32_t>(spread);
    int32_t x;
    if (red == largest) {
        x = g - b;
        // Hues just below red come out negative and are moved to the top of the circle, keeping x
        // in 0 to 6 * d - 1 and the hue within 16 bits.
        if (x < 0) x += 6 * d;
    } else if (green == largest) {
        x = b - r + 2 * d;
    } else {
        x = r - g + 4 * d;
    }
    // For red 255, green 128 and blue 0, x is 128 and the hue 128 * 65536 / 1530 = 5482, about 30
    // degrees.
    const uint32_t hue = static_cast<uint32_t>(x) * 65536 / (6 * spread);
    // Subtracting 1 keeps the quotient in a byte: when the smallest channel is 0 it is exactly
    // 255, not 256. A spread of 100 with a largest channel of 200 gives 127.
    const uint32_t saturation = (256 * spread - 1) / largest;
    return MakeHsvColour(hue, saturation, largest);
}

uint32_t ConvertColourToHSV(uint32_t colour) {
    return ConvertChannelsToHSV(colour & 0xff, (colour >> 8) & 0xff, (colour >> 16) & 0xff);
}

uint32_t ConvertCurrentColourToHSV(const Context& context) { return ConvertColourToHSV(context.colour); }

uint32_t ConvertPixelToHSV(const uint8_t* pixel) { return ConvertChannelsToHSV(pixel[2], pixel[1], pixel[0]); }

uint32_t GetSaturationValue(uint32_t red, uint32_t green, uint32_t blue) {
    return ConvertChannelsToHSV(red, green, blue) & 0xffff0000u;
}

uint32_t GetCurrentColourSaturationValue(const Context& context) {
    return ConvertCurrentColourToHSV(context) & 0xffff0000u;
}

uint32_t GetPixelSaturationValue(const uint8_t* pixel) { return ConvertPixelToHSV(pixel) & 0xffff0000u; }

void ShiftPixelHue(const Context& context, uint8_t* pixel) {
    const uint32_t hsv = ConvertPixelToHSV(pixel);
    // The sum is cut to 16 bits, so the hue wraps round the circle and does not spill into the
    // saturation and value above it: 50000 + 49152 becomes 33616.
    const uint32_t shifted = (hsv & 0xffff0000u) | ((hsv + context.hueShift) & 0xffff);
    StoreChannels(pixel, ConvertHSVToChannels(shifted));
}

void ColourisePixelMode1(const Context& context, uint8_t* pixel) {
    const ColouriseHsv& settings = context.colouriseHsv;
    const auto targetSaturation = static_cast<int32_t>(GetHsvSaturation(settings.target));
    const auto targetValue = static_cast<int32_t>(GetHsvValue(settings.target));
    const int32_t strength = settings.strength;
    const PixelHsv hsv = GetPixelHsv(pixel);
    const uint32_t saturation = ScaleAndClamp(RoundProduct(targetSaturation, hsv.saturation), settings.factors[0]);
    // This can go negative for a saturated pixel: strength 100, target value 50 and saturation 255
    // give 100 - 205 = -105. RoundProduct keeps the sign and ScaleAndClamp then ends it at 0.
    const int32_t lifted = strength - RoundProduct(255 - targetValue, hsv.saturation);
    const uint32_t value = ScaleAndClamp(RoundProduct(lifted, hsv.value), settings.factors[2]);
    StoreColourised(context, pixel, saturation, value);
}

void ColourisePixelMode2(const Context& context, uint8_t* pixel) {
    const ColouriseHsv& settings = context.colouriseHsv;
    const auto targetSaturation = static_cast<int32_t>(GetHsvSaturation(settings.target));
    const auto targetValue = static_cast<int32_t>(GetHsvValue(settings.target));
    const PixelHsv hsv = GetPixelHsv(pixel);
    const auto a = static_cast<int32_t>(ScaleAndClamp(hsv.saturation, settings.factors[0]));
    const auto b = static_cast<int32_t>(ScaleAndClamp(hsv.value, settings.factors[1]));
    // Bright, unsaturated pixels lose the tint: a = 0 with b = 255 gives saturation 0, while b = 0
    // or a = 255 gives the target's full saturation.
    const uint32_t saturation = ClampChannel(RoundProduct(targetSaturation, 255 - RoundProduct(b, 255 - a)));
    const int32_t floor = 255 - RoundProduct(255 - targetValue, 255 - b);
    // The value is blended by a, from floor for greys to b scaled by the target value for
    // saturated pixels. With a target value of 100 and b = 0, a = 0 gives 100 and a = 255 gives 0.
    const uint32_t value = ClampChannel(floor + RoundProduct(a, RoundProduct(b, targetValue) - floor));
    StoreColourised(context, pixel, saturation, value);
}

void ColourisePixel(const Context& context, uint8_t* pixel) {
    const ChannelTriple target = context.hueAdjustRoutine(context, pixel);
    const int8_t* row = context.colouriseRow;
    // The row is indexed by a signed difference, so colouriseRow must point at the entry for 0. A
    // step too large for int8_t still works because the sum is cut to a byte: 0 plus 200 held as
    // -56 gives 200.
    pixel[0] = static_cast<uint8_t>(pixel[0] + row[target.blue - pixel[0]]);
    pixel[1] = static_cast<uint8_t>(pixel[1] + row[target.green - pixel[1]]);
    pixel[2] = static_cast<uint8_t>(pixel[2] + row[target.red - pixel[2]]);
}

// Each field of the sum is biased by 256, so ClampTable is read from -256 up.
void ApplyTemperatureToPixel(const Context& context, uint8_t* pixel) {
    const uint32_t (&tables)[3][256] = context.colourAdjustment.colourMatrixTables;
    const uint32_t sum = tables[0][pixel[2]] + tables[1][pixel[1]] + tables[2][pixel[0]];
    // Taking the bias off again, a field of 300 stands for a channel value of 44 and a field of
    // 200 for -56.
    pixel[2] = ClampTable[static_cast<int32_t>(sum & 0x3ff) - 256];
    pixel[1] = ClampTable[static_cast<int32_t>((sum >> 10) & 0x3ff) - 256];
    pixel[0] = ClampTable[static_cast<int32_t>(sum >> 22) - 256];
}

void DesaturatePixel(const Context& context, uint8_t* pixel) {
    // The level is taken once, before the loop overwrites the channels it depends on.
    const auto level = static_cast<int32_t>(GetLuminanceLevel(context, pixel[2], pixel[1], pixel[0]));
    const int8_t* row = context.colourAdjustment.desaturateRow;
    for (int channel = 0; channel < 3; ++channel) {
        // Subtracting the row's share of the distance moves each channel towards the level; a
        // share equal to the whole distance leaves a grey.
        pixel[channel] = static_cast<uint8_t>(pixel[channel] - row[pixel[channel] - level]);
    }
}

// The scaled distance from the luminance stays within ClampTable's range: at most 1279 above 0 and 1024
// below, for a saturation of 4.
void SaturatePixel(const Context& context, uint8_t* pixel) {
    const auto level = static_cast<int32_t>(GetLuminanceLevel(context, pixel[2], pixel[1], pixel[0]));
    // Pointing at the middle entry lets the differences -255 to 255 index directly, with -255
    // reaching entry 0.
    const int32_t* distances = context.colourAdjustment.luminanceTable + LuminanceTableCentre;
    for (int channel = 0; channel < 3; ++channel) {
        pixel[channel] = ClampTable[level + distances[pixel[channel] - level]];
    }
}

void StoreGreyWeightWords(Context& context, const uint16_t (&words)[4]) {
    for (int i = 0; i < 4; ++i) {
        context.greyWeights.words[i] = words[i];
        // The four words are stored twice, and both halves must stay equal to the float weights'
        // source.
        context.greyWeights.words[i + 4] = words[i];
        context.greyWeights.weights[i] = static_cast<float>(words[i]) * (1.0f / 65535.0f);
    }
}

}  // namespace gravure

using namespace gravure;

extern "C" {

uint32_t ConvertHSVToRGB(uint32_t hsv) { return ConvertHSVToColour(hsv); }

uint32_t ConvertRGBToHSV(uint32_t colour) { return ConvertColourToHSV(colour); }

}  // extern "C"
