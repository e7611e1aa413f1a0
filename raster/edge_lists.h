// Incremental edge lists: a host builds the edge table line by line and fills it, with the current fill or,
// anti-aliased, as coverage added straight into the destination bytes.
#pragma once

#include <cstdint>

#include "context/context.h"

namespace gravure {

// Brings the active edges to sub-row `subRow` and adds its inside runs (even-odd under rule 0, non-zero
// otherwise), cut to [clipX0, clipX1) in device units, to the row's coverage bytes.
void WalkEdgeListSubRow(Context& context, int32_t subRow, uint8_t* row, int32_t clipX0, int32_t clipX1);

// Adds one sub-row's coverage of [x0, x1) (device units, 0 <= x0 < x1) to the bytes of `row`, byte x for
// pixel x: each pixel gains its covered fifths. Only the bytes of covered pixels are written, and each
// saturates at 255 instead of carrying into its neighbour.
void AddEdgeListCoverage(uint8_t* row, int32_t x0, int32_t x1);

}  // namespace gravure
