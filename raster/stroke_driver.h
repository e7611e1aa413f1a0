// The stroke exports, and the scan of hairlines (strokes of width 0): one pixel run per edge and row, never
// anti-aliased.
#pragma once

#include <cstdint>

#include "context/context.h"
#include "context/routine_kinds.h"

namespace gravure {

// Continues StrokePath at width 0 once the hairline edges are built: bounds, changed box, plot set-up and
// the rows, then the fill's ending.
void ScanHairlines(Context& context);

// One row's runs of the active hairline edges within the painting bounds [clipX0, clipX1).
void PaintHairlineRow(Context& context, const RowCursor& cursor, int32_t clipX0, int32_t clipX1);

// The rows of ScanHairlines through a clip region of type 1 or 2, once the edges are sorted: each row's
// runs are taken in device units at every sub-row the region holds, cut by it to whole pixels, and plotted
// by coverage. Ends the fill.
void ScanHairlinesThroughRegion(Context& context);

}  // namespace gravure
