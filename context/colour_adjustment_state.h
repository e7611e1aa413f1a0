// What the colour adjustment of bitmap fills keeps between its set-up and the paint: the colour-temperature
// matrix with its packed tables, and everything SetUpColourAdjustment derives from the settings for one fill.
#pragma once

#include <cstdint>

namespace gravure {

// The colour-temperature matrix: row i is input channel i's contribution to red, green and blue (fourth
// column 0), then the normalised grey weights it was scaled by.
struct ColourMatrix {
    float rows[3][4];
    float weights[4];
};

// The bytes of colourAdjustFlags: a set byte means the stage is still to be applied per pixel.
enum ColourAdjustFlag : uint32_t {
    AdjustHue,
    AdjustColourise,
    AdjustTemperature,
    AdjustSaturation,
    AdjustHSVColourise,
    AdjustMask1,
    AdjustMask2,
};

inline constexpr int32_t LuminanceTableCentre = 255;

struct ColourAdjustmentState {
    // Written by SetColourTemperature; GetColourTemperatureMatrix leaves its matrix here too.
    ColourMatrix colourMatrix;
    // By red, green and blue input: the three outputs in bits 0-9, 10-19 and 22-31, their sum biased by 256.
    uint32_t colourMatrixTables[3][256];

    // Rebuilt at every bitmap-fill set-up.
    uint32_t adjustedPalette[256];  // by palette index, or the graduation colour by luminance level
    uint8_t redChannelTable[256];
    uint8_t greenChannelTable[256];
    uint8_t blueChannelTable[256];
    uint8_t fourthChannelTable[256];
    uint8_t postMaskRedTable[256];  // applied after the mask stages
    uint8_t postMaskGreenTable[256];
    uint8_t postMaskBlueTable[256];
    uint32_t postMaskColourTable[256];  // by luminance level, after the mask stages
    uint8_t mask1Curve[256];            // each channel value's target under the lighten mask
    uint8_t mask2Curve[256];            // and under the darken mask
    uint8_t toneCurves[3][256];         // red, green, blue, as built; valid while toneCurvesBuilt
    uint8_t toneCurvesBuilt;
    const int8_t* desaturateRow;                 // a row of InterpolationRowTable, by signed difference
    int32_t luminanceTable[2 * LuminanceTableCentre + 1];  // the saturated distance of d = -255..255
};

}  // namespace gravure
