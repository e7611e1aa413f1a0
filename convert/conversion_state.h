// What bitmap conversion keeps in the context: the error rows a banded conversion continues from, and the
// work areas of one call.
#pragma once

#include <cstdint>

#include "gravure/gravure.h"

namespace gravure {

struct Context;

// Slot x + 1 belongs to pixel x; slots 0 and width + 1 are spare. Diffusion is refused at this width.
inline constexpr int32_t ErrorDiffusionWidthLimit = 16384;
inline constexpr int32_t ErrorRowSlots = ErrorDiffusionWidthLimit + 2;

// Outlives a call, for a continuation (keepErrorState).
struct ConversionState {
    int32_t conversionErrorRows[3][ErrorRowSlots];  // red (or the one channel), green, blue
    uint8_t greyEntryMap[256];                      // conversion-palette index by grey level
};

// A pure two-entry palette's channel value 0..255 of a 32-bit pixel, growing toward entry 1.
using TwoColourChannelRoutine = uint32_t (*)(const Context& context, uint32_t pixel);

// Serves one call only.
struct ConversionScratch {
    uint8_t nearestEntryCache[32768];  // by colour key; 0xff: not yet searched
    int32_t paletteEntryLevels[3][16];
    uint8_t paletteLevelMaps[3][256];
    int32_t twoEntryDistanceTables[3][256];
    uint32_t exactColourList[256];  // 0x00RRGGBB in order of first appearance
    uint8_t exactColourIndices[256];
    uint16_t exactColourSlots[1024];  // list position + 1 by colour hash; 0 empty
    TwoColourChannelRoutine conversionChannelRoutine;
};

}  // namespace gravure
