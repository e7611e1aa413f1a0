// The colour-adjustment engine: at every bitmap-fill set-up it turns the adjustment settings into what the
// paint reads (row table, stage flags, mask curves, saturation tables, tone curves, adjusted palette or
// channel tables) and raises the source format to the variant whose fetchers read those tables.
#pragma once

#include <cstdint>

#include "context/context.h"
#include "context/float_conversion.h"

namespace gravure {

// SourceFormat: the source's depth class combined with a variant. Each variant range lists its classes in
// order; the paletted variants take the palette classes 0, 1 and 2, the others the direct classes 3 to 7.
inline constexpr uint32_t SourceFormatCount = 32;
enum SourceFormatBase : uint32_t {
    SourceFormatPalette = 0,                       // 0-2
    SourceFormatChannelTable = 3,                  // 3-7
    SourceFormatLuminanceTable = 8,                // 8-12
    SourceFormatDirect = 13,                       // 13-17
    SourceFormatLuminance = 18,                    // 18-22
    SourceFormatPaletteTransparency = 23,          // 23-25
    SourceFormatPaletteLuminance = 26,             // 26-28
    SourceFormatPaletteLuminanceTransparency = 29, // 29-31
};

// The depth classes: 1, 4, 8, 16, 24 and 32 bits, CMYK inks, and 32 bits with a transparency byte.
inline constexpr uint32_t SourceDepthClassCount = 8;
inline constexpr uint32_t SourceDepthCmyk = 6;
inline constexpr uint32_t SourceDepthTransparency = 7;
inline constexpr uint8_t SourceDepthBitsTable[SourceDepthClassCount] = {1, 4, 8, 16, 24, 32, 32, 32};

constexpr uint32_t GetSourceFormatClass(uint32_t format) {
    if (format < SourceFormatLuminanceTable) return format;
    if (format < SourceFormatDirect) return format - 5;
    if (format < SourceFormatLuminance) return format - 10;
    if (format < SourceFormatPaletteTransparency) return format - 15;
    return (format - SourceFormatPaletteTransparency) % 3;
}

// Entries per paletted format (2, 16, 256), 0 for the direct-colour formats.
inline constexpr uint16_t PaletteSizeTable[SourceFormatCount] = {
    2, 16, 256, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    2, 16, 256, 2, 16, 256, 2, 16, 256,
};

// Writes the addresses of rows 0 to height - 1 (at most 65536), rows padded to whole 32-bit words (24-bit
// rows to 4 bytes), the stride taken in 64 bits.
void BuildSourceRowTable(const uint8_t** rowTable, const uint8_t* bits, uint32_t width, uint32_t height,
                         uint32_t depthClass);

// What a bitmap-fill set-up hands the engine about its colour source.
struct ColourSource {
    const uint8_t* bits;
    const RGBQUAD* palette;           // null: the grey palette of the class
    uint32_t paletteCount;            // entries readable at palette; those past it count as black
    const uint8_t* channelTables[4];  // red, green, blue, fourth byte: 256 bytes each, null = identity
    uint32_t width;
    uint32_t height;
    uint32_t sourceFormat;            // the depth class, or the own-transparency format 7 or 23-25
    const uint8_t** rowTable;         // room for 65536 row addresses
};

// Returns the raised source format; fails with "Failed" for a format without an adjustment path.
uint32_t SetUpColourAdjustment(Context& context, const ColourSource& source);

// The colour stages whose flags are set, in the order a pixel meets them: hue shift, colourise, temperature,
// saturation, HSV colourise. The fourth byte is kept.
void ApplyColourStages(const Context& context, const uint8_t (&flags)[7], uint8_t* pixel);

// The palette pass: applies every flagged colour stage to the first `count` entries of adjustedPalette and
// clears the flags it applied.
void AdjustFillPalette(Context& context, uint32_t count);

// A curve value to a byte in the current rounding mode; NaN and overflow give the most negative integer,
// so they end at 0.
inline uint8_t SaturateToByte(float value) {
    const int32_t rounded = ConvertToInt32(value);
    return static_cast<uint8_t>(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
}

// One tone curve, in the steps the engine and GetToneCurves share. Channel 0-2 are red, green and blue,
// 3 the master levels alone.
inline constexpr uint32_t MasterChannel = 3;
void BuildInputLevelsCurve(const Context& context, uint32_t channel, float curve[256]);
void ApplyToneAdjustmentsToCurve(const Context& context, float gamma, uint32_t builtInChannel, float curve[256]);
void ConvertCurveToOutputLevels(const Context& context, const float curve[256], uint8_t bytes[256]);
void ConvertCurveToChannelOutputLevels(const Context& context, uint32_t channel, const float curve[256],
                                       uint8_t bytes[256]);
// The whole curve of a channel (0-2) with its own levels, gamma and built-in curve set.
void BuildChannelToneCurve(const Context& context, uint32_t channel, uint8_t bytes[256]);
inline constexpr uint32_t NoBuiltInCurve = 3;

// The built-in curve set of each channel that SetToneCurveMix blends in: the darkening curve for negative
// mixes, the lightening one for positive.
struct BuiltInCurveSet {
    const uint8_t* negative;
    const uint8_t* positive;
};
extern const BuiltInCurveSet ChannelCurveTable[3];

// The colour-temperature matrix of an amount in -1..1 (not 0).
void BuildTemperatureMatrix(const Context& context, double amount, ColourMatrix& matrix);

}  // namespace gravure
