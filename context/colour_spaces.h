// Colour-space helpers: the HSV conversions and the small per-pixel colour stages that the colour-adjustment
// pass, the hue blend and the bitmap-fill code call, and the weighted luminance of the grey weights.
#pragma once

#include <cstdint>

#include "context/context.h"

namespace gravure {

// HsvColour: hue in bits 0..15 (65536 per turn, 0 = red), saturation in bits 16..23, value in bits 24..31.
constexpr uint32_t MakeHsvColour(uint32_t hue, uint32_t saturation, uint32_t value) {
    return (hue & 0xffff) | (saturation & 0xff) << 16 | (value & 0xff) << 24;
}
constexpr uint32_t GetHsvHue(uint32_t hsv) { return hsv & 0xffff; }
constexpr uint32_t GetHsvSaturation(uint32_t hsv) { return (hsv >> 16) & 0xff; }
constexpr uint32_t GetHsvValue(uint32_t hsv) { return hsv >> 24; }

// HSV to red, green and blue 0..255.
ChannelTriple ConvertHSVToChannels(uint32_t hsv);
// HSV to a HostColour (red in the low byte, fourth byte 0).
uint32_t ConvertHSVToColour(uint32_t hsv);

// Red, green and blue to HSV.
uint32_t ConvertChannelsToHSV(uint32_t red, uint32_t green, uint32_t blue);
// A HostColour to HSV; the fourth byte is ignored.
uint32_t ConvertColourToHSV(uint32_t colour);
uint32_t ConvertCurrentColourToHSV(const Context& context);
// The 32-bit pixel (blue, green, red bytes) at a span routine's destination or source address.
uint32_t ConvertPixelToHSV(const uint8_t* pixel);
inline uint32_t ConvertDestinationPixelToHSV(const uint8_t* pixel) { return ConvertPixelToHSV(pixel); }
inline uint32_t ConvertSourcePixelToHSV(const uint8_t* pixel) { return ConvertPixelToHSV(pixel); }

// The same with hue 0: only the saturation and value.
uint32_t GetSaturationValue(uint32_t red, uint32_t green, uint32_t blue);
uint32_t GetCurrentColourSaturationValue(const Context& context);
uint32_t GetPixelSaturationValue(const uint8_t* pixel);
inline uint32_t GetSourcePixelSaturationValue(const uint8_t* pixel) { return GetPixelSaturationValue(pixel); }
inline uint32_t GetDestinationPixelSaturationValue(const uint8_t* pixel) { return GetPixelSaturationValue(pixel); }

// Per-pixel stages: read and rewrite the 32-bit pixel (blue, green, red, fourth byte) at the address,
// keeping the fourth byte.
using PixelStageRoutine = void (*)(const Context& context, uint8_t* pixel);
// Adds hueShift to the pixel's hue.
void ShiftPixelHue(const Context& context, uint8_t* pixel);
// Replace the pixel's hue by colouriseHsv's target and remap its saturation and value.
void ColourisePixelMode1(const Context& context, uint8_t* pixel);
void ColourisePixelMode2(const Context& context, uint8_t* pixel);

// The colour stages of bitmap fills, on their tables in colourAdjustment: toward the colourise hue by
// colouriseRow, through the colour-temperature matrix, toward the pixel's luminance by desaturateRow, and
// away from it by luminanceTable.
void ColourisePixel(const Context& context, uint8_t* pixel);
void ApplyTemperatureToPixel(const Context& context, uint8_t* pixel);
void DesaturatePixel(const Context& context, uint8_t* pixel);
void SaturatePixel(const Context& context, uint8_t* pixel);

// The grey tables' 32-bit sum over a colour's channels: its top byte is the luminance level.
inline uint32_t GetGreySum(const Context& context, uint32_t red, uint32_t green, uint32_t blue) {
    return context.greyTables[0][red] + context.greyTables[1][green] + context.greyTables[2][blue];
}

// The luminance level 0..255 of a colour under the grey tables.
inline uint32_t GetLuminanceLevel(const Context& context, uint32_t red, uint32_t green, uint32_t blue) {
    return GetGreySum(context, red, green, blue) >> 24;
}

// Colourising towards a hue in sector 0..5: the pixel's largest and smallest channels, and between them the
// channel that colouriseFraction places, arranged as the sector orders them.
template <uint32_t Sector>
ChannelTriple ColouriseHueSector(const Context& context, const uint8_t* pixel) {
    static_assert(Sector < 6);
    const uint32_t blue = pixel[0], green = pixel[1], red = pixel[2];
    const uint32_t largest = red > green ? (red > blue ? red : blue) : (green > blue ? green : blue);
    const uint32_t smallest = red < green ? (red < blue ? red : blue) : (green < blue ? green : blue);
    const auto M = static_cast<uint8_t>(largest);
    const auto m = static_cast<uint8_t>(smallest);
    const auto c = static_cast<uint8_t>(largest - (((largest - smallest) * context.colouriseFraction + 0x8000) >> 16));
    if constexpr (Sector == 0) return {M, c, m};
    if constexpr (Sector == 1) return {c, M, m};
    if constexpr (Sector == 2) return {m, M, c};
    if constexpr (Sector == 3) return {m, c, M};
    if constexpr (Sector == 4) return {c, m, M};
    if constexpr (Sector == 5) return {M, m, c};
}
inline constexpr uint32_t HueSectorCount = 6;
inline constexpr HueSectorRoutine HueSectorTable[HueSectorCount] = {
    ColouriseHueSector<0>, ColouriseHueSector<1>, ColouriseHueSector<2>,
    ColouriseHueSector<3>, ColouriseHueSector<4>, ColouriseHueSector<5>,
};
inline constexpr HueSectorRoutine ColouriseHueSector0 = ColouriseHueSector<0>;
inline constexpr HueSectorRoutine ColouriseHueSector1 = ColouriseHueSector<1>;
inline constexpr HueSectorRoutine ColouriseHueSector2 = ColouriseHueSector<2>;
inline constexpr HueSectorRoutine ColouriseHueSector3 = ColouriseHueSector<3>;
inline constexpr HueSectorRoutine ColouriseHueSector4 = ColouriseHueSector<4>;
inline constexpr HueSectorRoutine ColouriseHueSector5 = ColouriseHueSector<5>;

// The 16-bit luminance of the blend families: the sum over the three channels of high16(257 c x word).
// The grey weights' words (blue, green, red, 0), stored twice over and as fractions of 65535.
void StoreGreyWeightWords(Context& context, const uint16_t (&words)[4]);

// Weights set by SetGreyWeights may add up past 65535, so the sum saturates.
inline uint32_t GetWeightedLuminance(const GreyWeights& weights, uint32_t red, uint32_t green, uint32_t blue) {
    const uint32_t sum = ((257 * blue * weights.words[0]) >> 16) + ((257 * green * weights.words[1]) >> 16) +
                         ((257 * red * weights.words[2]) >> 16);
    return sum < 0xffff ? sum : 0xffff;
}

// The grey tables' 32-bit sum over a PixelColour's channels (blue in the low byte); below 2^31 the luminance
// is below 128.
inline uint32_t GetPixelLuminanceSum(const Context& context, uint32_t pixel) {
    return GetGreySum(context, pixel >> 16 & 0xff, pixel >> 8 & 0xff, pixel & 0xff);
}

// The 8-bit luminance of a PixelColour: the top byte of the sum.
inline uint32_t GetPixelLuminance(const Context& context, uint32_t pixel) {
    return GetPixelLuminanceSum(context, pixel) >> 24;
}

}  // namespace gravure
