// The anti-aliased road: each pixel row scanned as 5 sub-rows (11 in the fine mode) that add coverage to
// one byte per pixel, then mixed into the destination by coverage.
#pragma once

#include <cstdint>

#include "context/context.h"
#include "raster/request.h"

namespace gravure {

// Continues a fill whose scan box is prepared (PrepareScanBox, with the coverage road's switches set) from
// the plot set-up on, and ends it.
void ScanAntialiased(Context& context);
// The box fills' sub-pixel region road: fillBounds is already the clipped pixel box, windingRule 4.
void ScanAntialiasedBox(Context& context);

// Refusals that need the plot set-up's choices: at 1 bit per pixel (and an unset format) it prepared only
// whole-pixel routines, and a clip region must be a sub-row stream of the sub-row count in use. Checked
// before the fill start, which with a region already reads it.
void CheckCoverageRoad(Context& context);

// Brings a scan's edges to a pixel row.
using RowEdgeAdvanceRoutine = void (*)(Context& context, int32_t row);

// The painting road after the plot set-up and CheckCoverageRoad, up to (not including) the fill end: fill
// start, line interval, the coverage adders (behind the clip region's clipper), and per row the sub-rows of
// subScanlineWalkRoutine, then span and coverage plot over the touched pixels. `advanceEdges` runs at each
// pixel row, skipped ones included; null when the walker steps the edges per sub-row.
void ScanCoverage(Context& context, RowEdgeAdvanceRoutine advanceEdges);

// By windingRule; entry 4 walks the box of the box fills.
extern const SubScanlineWalkRoutine SubScanlineWalkerTable[5];

// The walkers of one sub-row: they add the sub-row's spans through coverageAddRoutine, in increasing x and
// cut to the painting bounds.
void WalkSubScanlineEvenOdd(Context& context, int32_t subRow);
void WalkSubScanlineNonZero(Context& context, int32_t subRow);
void WalkSubScanlineInverseEvenOdd(Context& context, int32_t subRow);
void WalkSubScanlineInverseNonZero(Context& context, int32_t subRow);
void WalkRectangleSubScanline(Context& context, int32_t subRow);

}  // namespace gravure
