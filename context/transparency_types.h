// The transparency types as the context stores them: the type numbers that belong to no blend kind, the
// two style flags that travel with a type in transparencyStyle, and which types a setter may select.
#pragma once

#include <cstdint>

namespace gravure {

inline constexpr uint32_t TransparencyTypeCount = 72;

// The types that belong to no kind.
enum TransparencyType : uint32_t {
    TransparencyNone = 0,
    TransparencyAdd = 10,
    TransparencySubtract = 11,
    TransparencyCombineTable = 12,
    TransparencyHistogramRed = 64,
    TransparencyHistogramGreen = 65,
    TransparencyHistogramBlue = 66,
    TransparencyHistogramLuminance = 67,
    TransparencyHistogramRedWeighted = 68,
    TransparencyHistogramGreenWeighted = 69,
    TransparencyHistogramBlueWeighted = 70,
    TransparencyHistogramLuminanceWeighted = 71,
};

// TransparencyStyle: the type in bits 0-7 and two flags that only fill set-ups set, never both.
inline constexpr uint32_t TransparencyStyleTypeMask = 0xff;
// Bit 30: the opacities of the fill's own transparency and of the type's multiply. Bit 31: the fill's own
// transparency masks (128 or more leaves the pixel).
inline constexpr uint32_t StyleCombineOwnTransparency = 1u << 30;
inline constexpr uint32_t StyleMaskByOwnTransparency = 1u << 31;

// Bits of a TransparencyTypeFlagTable entry.
enum TransparencyTypeFlag : uint8_t {
    TransparencyFlagAccepted = 0x01,    // a setter may select the type
    TransparencyFlagUniform = 0x02,     // one transparencyValue for every pixel
    TransparencyFlagPerPixel = 0x04,    // the transparency comes from a transparency fill
    TransparencyFlagToneTriple = 0x08,  // the tone types, served by type + 3 when combining own transparency
    TransparencyFlagUnread = 0x10,      // set for add, subtract and combine table; nothing reads it
};

inline constexpr uint8_t TransparencyTypeFlagTable[TransparencyTypeCount] = {
    0x01,                    // 0 none
    0x01, 0x01, 0x01,        // 1-3 mix, multiply, screen
    0x03, 0x03, 0x03,        // 4-6 the same, uniform value
    0x05, 0x05, 0x05,        // 7-9 the same, per pixel
    0x12, 0x12, 0x10,        // 10-12 add, subtract, combine table: refused
    0x01, 0x03, 0x05,        // 13-15 contrast
    0x01, 0x03, 0x05,        // 16-18 saturation
    0x01, 0x03, 0x05,        // 19-21 multiply by luminance
    0x01, 0x03, 0x05,        // 22-24 screen by luminance
    0x01, 0x03, 0x05,        // 25-27 brightness
    0x01, 0x03, 0x05,        // 28-30 value
    0x01, 0x03, 0x05,        // 31-33 hue
    0x01, 0x03, 0x05,        // 34-36 adjust underneath
    0x09, 0x0b, 0x0d,        // 37-39 tone
    0x00, 0x02, 0x04,        // 40-42 mixed tone: internal only
    0x01, 0x03, 0x05,        // 43-45 overlay
    0x01, 0x03, 0x05,        // 46-48 hard light
    0x01, 0x03, 0x05,        // 49-51 soft light
    0x01, 0x03, 0x05,        // 52-54 luminosity
    0x01, 0x03, 0x05,        // 55-57 colour
    0x01, 0x03, 0x05,        // 58-60 colour burn
    0x01, 0x03, 0x05,        // 61-63 colour dodge
    0x00, 0x00, 0x00, 0x00,  // 64-71 histogram counters: internal only
    0x00, 0x00, 0x00, 0x00,
};

}  // namespace gravure
