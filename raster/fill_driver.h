// The fill driver: a path becomes edges, the edges become spans by the winding rule, and the spans go to
// the routines the plot set-up installed.
#pragma once

#include <cstdint>

#include "context/context.h"

namespace gravure {

enum WindingRule : uint8_t {
    WindingEvenOdd = 0,
    WindingNonZero = 1,
    WindingInverseEvenOdd = 2,
    WindingInverseNonZero = 3,
    WindingRectangle = 4,  // the box fills' own rule on the sub-pixel region road
};
inline constexpr uint8_t WindingInverseBit = 2;

// Walks rows fillBounds.y0 .. y1 - 1 from the first row the fill start gave, painting within `clip`.
using WindingRuleWalker = void (*)(Context& context, RowCursor first, const IntRect& clip);
extern const WindingRuleWalker WindingRuleWalkerTable[4];

// The clip rectangle as far as it lies on the bitmap: nothing is painted outside it, whatever a clip
// rectangle taken from a region says.
IntRect GetPaintingBounds(const Context& context);

// Device units to a pixel boundary, halves rounding up.
inline int32_t RoundToPixel(int32_t device) { return (device >> 14) + ((device >> 13) & 1); }

// The inverse rules with nothing to cut out: the whole clip rectangle, by the box fill.
void FillClipRectangle(Context& context);

// The road after the path walk, shared with the stroke and edge-list drivers: bounds, changed box, plot
// set-up and the scan.
void FillBuiltEdges(Context& context, int32_t edgeCount);

}  // namespace gravure
