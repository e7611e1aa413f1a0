// What the adjust-underneath blends keep for one request: tables of their own, built by the colour-adjustment
// engine for the pixels underneath, so that a bitmap fill's own tables stay as its set-up left them.
#pragma once

#include <cstdint>

namespace gravure {

struct Context;

struct AdjustUnderneathState {
    uint8_t lookupTables[3][256];    // adjustLookupTables: red, green, blue, tone curves and levels
    uint8_t postMaskTables[3][256];  // in their place after the mask stages
    uint8_t flags[7];                // by ColourAdjustFlag: the stages in force underneath
    uint8_t chained;                 // some flag is set: the pixels go through the stages, not the tables alone
};

}  // namespace gravure
