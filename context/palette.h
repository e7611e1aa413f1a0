// The host palette and the maps built from it.
#pragma once

#include <cstdint>

#include "context/context.h"
#include "tables/pixel_tables.h"

namespace gravure {

// The built-in colours: 216 cube colours (cube index r + 6g + 36b, levels 0..5), then 31 greys.
inline constexpr uint32_t CubeColourCount = 216;
inline constexpr uint32_t BuiltInColourCount = 247;

// Offsets added to 2v in greyRamp for pattern row t, column j.
inline constexpr uint8_t GreyDitherOffsetTable[4][4] = {
    {16, 3, 13, 0},
    {7, 12, 4, 9},
    {14, 1, 15, 2},
    {5, 10, 6, 11},
};

// The 15-bit key of the nearest-colour map: 5-bit levels, red lowest.
inline uint32_t GetNearestColourKey(uint32_t red, uint32_t green, uint32_t blue) {
    return Quantise5Table[red & 0xff] + Quantise5Shift5Table[green & 0xff] + Quantise5Shift10Table[blue & 0xff];
}

// The index 0..15 of the standard 16-colour palette that shows (red, green, blue) at the dither offset
// 0..255; offset 128 gives the undithered choice.
uint32_t FindNearestColour16(uint32_t red, uint32_t green, uint32_t blue, uint32_t offset);

}  // namespace gravure
