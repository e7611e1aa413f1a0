// The stroke exports, and the scan of hairlines (strokes of width 0): one pixel run per edge and row, never
// anti-aliased.
#pragma once

#include <cstdint>

#include "context/context.h"
#include "raster/placeholders.h"

namespace gravure {

// Continues StrokePath at width 0 once the hairline edges are built: bounds, changed box, plot set-up and
// the rows, then the fill's ending.
void ScanHairlines(Context& context);

// One row's runs of the active hairline edges within the painting bounds [clipX0, clipX1).
void PaintHairlineRow(Context& context, const RowCursor& cursor, int32_t clipX0, int32_t clipX1);

// A hairline cut by a sub-pixel clip region takes the region's sub-row road, which the region clipping
// provides.
inline constexpr FillEndRoutine ScanHairlinesThroughRegion = Unimplemented<FillEndRoutine>;

}  // namespace gravure
