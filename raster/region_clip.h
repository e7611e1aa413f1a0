// Clipping to a clip region: a whole-pixel region cuts the spans of ordinary fills, a sub-pixel region the
// coverage spans of each sub-row of the anti-aliased road. The clippers run in front of the fill's own
// routines, which the plot set-up and the anti-aliased scan keep in the clipSaved and clipCoverageAdd slots.
//
// The region record belongs to the host and may be corrupt: only the rows its bounds state are read, and
// what is passed on is always a piece of the span the clipper received, so nothing outside the painting
// bounds is touched whatever runs the record holds.
#pragma once

#include <cstdint>

#include "context/context.h"
#include "context/routine_kinds.h"

namespace gravure {

// Whole-pixel region (type 0): fill start, line start and span.
RowCursor RegionClipFillStart(Context& context);
void RegionClipLineStart(Context& context, RowCursor cursor);
void RegionClipSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);

// Sub-pixel region (types 1, 2): brings the sub-row stream to the fill's first row, then the saved fill
// start.
RowCursor SubRegionClipFillStart(Context& context);
// Coverage adders: the visible pieces of a span go to clipCoverageAddRoutine; the rounded form first moves
// both ends to the nearest pixel boundary.
void RegionClipCoverage(Context& context, int32_t start, int32_t end);
void RegionClipCoverageRounded(Context& context, int32_t start, int32_t end);
// Sub-row advance: decodes the next sub-row; the recording form also selects the recording buffer.
void ReadRegionSubRow(Context& context, int32_t subRow);
void ReadRegionSubRowForRecording(Context& context, int32_t subRow);

}  // namespace gravure
