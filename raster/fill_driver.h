// The fill driver: a path becomes edges, the edges become spans by the winding rule, and the spans go to
// the routines the plot set-up installed.
#pragma once

#include <cstdint>

#include "context/context.h"
#include "raster/request.h"
#include "raster/winding_runs.h"

namespace gravure {

// Walks rows fillBounds.y0 .. y1 - 1 from the first row the fill start gave, painting within `clip`.
using WindingRuleWalker = void (*)(Context& context, RowCursor first, const IntRect& clip);
extern const WindingRuleWalker WindingRuleWalkerTable[4];

// The inverse rules with nothing to cut out: the whole clip rectangle, by the box fill.
void FillClipRectangle(Context& context);

// The road after the path walk, shared with the stroke and edge-list drivers: bounds, changed box, plot
// set-up and the scan, whole-pixel or on the coverage road.
void FillBuiltEdges(Context& context, int32_t edgeCount);

}  // namespace gravure
