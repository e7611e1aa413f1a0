#include "raster/antialias_scan.h"

#include <algorithm>
#include <cstring>

#include "context/destination.h"
#include "context/export_frame.h"
#include "context/memory.h"
#include "raster/coverage_adders.h"
#include "raster/edge_store.h"
#include "raster/fill_driver.h"
#include "raster/placeholders.h"
#include "raster/plot_setup.h"
#include "raster/region_clip.h"
#include "raster/regions.h"

namespace gravure {
namespace {

constexpr SubScanlineWalkRoutine DoNothingSubRow = &DoNothing<int32_t>;
constexpr int32_t EmptyRangeStart = INT32_MAX;
constexpr int32_t EmptyRangeEnd = INT32_MIN;
constexpr int32_t LastCoverageWord = static_cast<int32_t>(sizeof(Context::coverageBuffer) / 8) - 1;

inline int32_t CeilToPixel(int32_t device) { return (device >> 14) + ((device & 16383) != 0 ? 1 : 0); }


template <uint8_t rule>
void WalkSubScanline(Context& context, int32_t subRow) {
    AdvanceSubScanline(context, subRow);
    const DeviceRange clip = GetPaintingRange(context);
    EmitWindingRuns<rule>(
        context, clip.x0, clip.x1, [](const EdgeRecord& edge) { return edge.x; },
        [&context](int32_t left, int32_t right) { context.coverageAddRoutine(context, left, right); });
    context.subScanlineEndRoutine(context, subRow);
}

bool IsInverse(const Context& context) { return IsInverseRule(context.windingRule); }

// Steps before the plot set-up of the path entries: the device-unit bounds outward to whole pixels, cut
// to the painting bounds, the changed box and the sort. False when the request has ended.
bool PrepareScanBox(Context& context) {
    const IntRect& bounds = context.fillBounds;
    const IntRect painting = GetPaintingBounds(context);
    IntRect box = Intersect({bounds.x0 >> 14, bounds.y0 >> 14, CeilToPixel(bounds.x1), CeilToPixel(bounds.y1)},
                            painting);
    if (IsEmpty(box)) {
        // The edge blocks stay until the next reset of the edge store.
        if (IsInverse(context)) FillClipRectangle(context);
        return false;
    }
    if (IsInverse(context)) box = painting;
    context.fillBounds = box;
    if (GrowsChangedBox(context)) IncludeInChangedBox(context.changedBox, box);
    SortEdgePointers(context);
    return true;
}

// The box road has no edges: the active list may still hold a finished request's pointers, and the edge
// store may belong to an edge list being built, so neither is touched there.
bool HasEdges(const Context& context) { return context.windingRule != WindingRectangle; }

int32_t SubRowsPerRow(const Context& context) { return context.fineAntialias != 0 ? 11 : 5; }

void RecordSubPixelRegion(Context& context) {
    context.fillStartRoutine(context);
    const DeviceRange clip = GetPaintingRange(context);
    context.coverageRange[0] = clip.x0;
    context.coverageRange[1] = clip.x1;
    context.subScanlineEndRoutine = SubRegionRowEnd;
    if (context.clipRegion == nullptr) {
        context.coverageAddRoutine = SubRegionAddSpan;
        context.subScanlineAdvanceRoutine = SubRegionRowBuffer;
    } else {
        context.clipCoverageAddRoutine = SubRegionAddSpan;
        context.coverageAddRoutine = context.subScanlineStepping != 0 ? RegionClipCoverageRounded : RegionClipCoverage;
        context.subScanlineAdvanceRoutine = ReadRegionSubRowForRecording;
    }
    // Every row is recorded: no line routines, no line interval, no coverage.
    const int32_t subRows = SubRowsPerRow(context);
    const bool edgesPerRow = context.subScanlineStepping != 0 && HasEdges(context);
    for (int32_t y = context.fillBounds.y0; y < context.fillBounds.y1; ++y) {
        if (edgesPerRow) AdvanceActiveEdges(context, y);
        for (int32_t i = 0; i < subRows; ++i) context.subScanlineWalkRoutine(context, subRows * y + i);
    }
}

void InstallCoverageAdders(Context& context) {
    const bool clipped = context.clipRegion != nullptr;
    const CoverageAddRoutine regionClipper =
        context.subScanlineStepping != 0 ? RegionClipCoverageRounded : RegionClipCoverage;
    if (context.fineAntialias != 0) {
        if (!clipped) {
            context.coverageAddRoutine = context.coverageAddRoutineA = AddCoverage23;
            context.coverageAddRoutineB = AddCoverage24;
            context.subScanlineAdvanceRoutine = DoNothingSubRow;
        } else {
            context.clipCoverageAddRoutine = context.clipCoverageAddRoutineA = AddCoverage23;
            context.clipCoverageAddRoutineB = AddCoverage24;
            context.coverageAddRoutine = context.coverageAddRoutineA = context.coverageAddRoutineB = regionClipper;
            context.subScanlineAdvanceRoutine = ReadRegionSubRow;
        }
    } else {
        // The adder stays as the plot set-up chose it by format.
        context.subScanlineAdvanceRoutine = DoNothingSubRow;
        if (clipped) {
            context.clipCoverageAddRoutine = context.coverageAddRoutine;
            context.coverageAddRoutine = regionClipper;
            context.subScanlineAdvanceRoutine = ReadRegionSubRow;
        }
    }
}

// No byte carries into its neighbour: within a sub-row the spans come in increasing x without overlap, so
// their shares of a pixel sum to at most the per-sub-row value, and a row's sub-rows to at most 255 (or 25).
void ScanCoverageRows(Context& context, RowCursor cursor, RowEdgeAdvanceRoutine advanceEdges) {
    const bool fine = context.fineAntialias != 0;
    const int32_t subRows = SubRowsPerRow(context);
    for (int32_t y = context.fillBounds.y0; y < context.fillBounds.y1; ++y) {
        cursor.row = y;
        if (advanceEdges != nullptr) advanceEdges(context, y);
        const int32_t firstSubRow = subRows * y;
        const uint32_t counter = static_cast<uint32_t>(context.lineIntervalCounter) - 1;
        if (counter != 0) {
            // A skipped row still moves the edges and the region's sub-row stream through its sub-rows.
            context.lineIntervalCounter = static_cast<int32_t>(counter);
            for (int32_t i = 0; i < subRows; ++i) AdvanceSubScanline(context, firstSubRow + i);
            context.lineStartRoutine(context, cursor);
            cursor.address = context.lineEndRoutine(context, cursor);
            continue;
        }
        context.lineIntervalCounter = static_cast<int32_t>(context.scanlineInterleave.interval);
        if (context.coverageRange[0] <= context.coverageRange[1]) {
            ClearCoverage(context, context.coverageRange[0], context.coverageRange[1]);
            context.coverageRange[0] = EmptyRangeStart;
            context.coverageRange[1] = EmptyRangeEnd;
        }
        for (int32_t i = 0; i < subRows; ++i) {
            if (fine) {
                // Sub-rows 3 and 7 add 24 per covered pixel, the other nine 23: 255 in all.
                if (i == 3 || i == 7) {
                    context.coverageAddRoutine = context.coverageAddRoutineB;
                    context.clipCoverageAddRoutine = context.clipCoverageAddRoutineB;
                } else if (i == 4 || i == 8) {
                    context.coverageAddRoutine = context.coverageAddRoutineA;
                    context.clipCoverageAddRoutine = context.clipCoverageAddRoutineA;
                }
            }
            context.subScanlineWalkRoutine(context, firstSubRow + i);
        }
        context.lineStartRoutine(context, cursor);
        const int32_t firstX = context.coverageRange[0] >> 14;
        const int32_t endX = CeilToPixel(context.coverageRange[1]);
        if (firstX < endX) {
            context.spanRoutine(context, reinterpret_cast<uint8_t*>(context.spanBuffer), firstX, endX, y);
            context.coveragePlotRoutine(context, cursor.address, firstX, endX, y);
        }
        cursor.address = context.lineEndRoutine(context, cursor);
    }
}

// From the plot set-up on, shared by the three entries.
void ScanFromPlotSetup(Context& context) {
    SetUpPlotRoutines(context);
    CheckCoverageRoad(context);
    if (context.windingRule > WindingRectangle) RaiseError(context, ErrorBadParameters);
    context.subScanlineWalkRoutine = SubScanlineWalkerTable[context.windingRule];
    if (context.fillStyle == FillStyleRegion) {
        RecordSubPixelRegion(context);
    } else {
        const bool edgesPerRow = context.subScanlineStepping != 0 && HasEdges(context);
        ScanCoverage(context, edgesPerRow ? AdvanceActiveEdges : nullptr);
    }
    context.fillEndRoutine(context);
    if (HasEdges(context)) FreeEdgeBlocks(context);
}

}  // namespace

DeviceRange GetPaintingRange(const Context& context) {
    const IntRect bounds = GetPaintingBounds(context);
    const int32_t x1 = std::max(bounds.x1, 0);  // at most the bitmap width
    const int32_t x0 = std::min(bounds.x0, x1);
    return {x0 * DeviceUnitsPerPixel, x1 * DeviceUnitsPerPixel};
}

void CheckCoverageRoad(Context& context) {
    if (!IsAntialiasedPlot(context)) RaiseError(context, ErrorIncompatibleRegion);
    if (context.clipRegion != nullptr && GetClipRegionType(context) != context.fineAntialias + 1u) {
        RaiseError(context, ErrorIncompatibleRegion);
    }
}

void ScanCoverage(Context& context, RowEdgeAdvanceRoutine advanceEdges) {
    // At formats 1 to 3 the plotters take coverage up to 25, which the fine mode's adders would pass.
    if (context.fineAntialias != 0 && context.pixelFormat < PixelFormat8BitGrey) {
        RaiseError(context, ErrorIncompatibleRegion);
    }
    const RowCursor first = context.fillStartRoutine(context);
    ResetLineIntervalCounter(context, first.row);
    // The first painted row clears the whole width, whatever an earlier user left in the buffer.
    const DeviceRange clip = GetPaintingRange(context);
    context.coverageRange[0] = clip.x0;
    context.coverageRange[1] = clip.x1;
    context.subScanlineEndRoutine = DoNothingSubRow;
    InstallCoverageAdders(context);
    ScanCoverageRows(context, first, advanceEdges);
}

constexpr SubScanlineWalkRoutine SubScanlineWalkerTable[5] = {
    WalkSubScanlineEvenOdd,
    WalkSubScanlineNonZero,
    WalkSubScanlineInverseEvenOdd,
    WalkSubScanlineInverseNonZero,
    WalkRectangleSubScanline,
};

void WalkSubScanlineEvenOdd(Context& context, int32_t subRow) { WalkSubScanline<WindingEvenOdd>(context, subRow); }
void WalkSubScanlineNonZero(Context& context, int32_t subRow) { WalkSubScanline<WindingNonZero>(context, subRow); }
void WalkSubScanlineInverseEvenOdd(Context& context, int32_t subRow) {
    WalkSubScanline<WindingInverseEvenOdd>(context, subRow);
}
void WalkSubScanlineInverseNonZero(Context& context, int32_t subRow) {
    WalkSubScanline<WindingInverseNonZero>(context, subRow);
}

void WalkRectangleSubScanline(Context& context, int32_t subRow) {
    context.subScanlineAdvanceRoutine(context, subRow);
    const DeviceRange clip = GetPaintingRange(context);
    const int64_t left = std::max<int64_t>(int64_t{context.fillBounds.x0} * DeviceUnitsPerPixel, clip.x0);
    const int64_t right = std::min<int64_t>(int64_t{context.fillBounds.x1} * DeviceUnitsPerPixel, clip.x1);
    if (left < right) context.coverageAddRoutine(context, static_cast<int32_t>(left), static_cast<int32_t>(right));
    context.subScanlineEndRoutine(context, subRow);
}

void ClearCoverage(Context& context, int32_t x0, int32_t x1) {
    const int32_t first = std::max(x0 >> 17, 0);
    const int32_t last = std::min(x1 >> 17, LastCoverageWord);
    if (first <= last) std::memset(context.coverageBuffer + 8 * first, 0, 8 * static_cast<size_t>(last - first + 1));
}

void ScanAntialiased(Context& context) {
    context.subScanlineStepping = 0;
    if (PrepareScanBox(context)) ScanFromPlotSetup(context);
}

void ScanSubPixelRegion(Context& context) {
    const uint32_t type = GetClipRegionType(context);
    context.fineAntialias = type == 2 ? 1 : 0;
    context.antialiasActive = 1;
    context.subScanlineStepping = 1;
    if (PrepareScanBox(context)) ScanFromPlotSetup(context);
}

void ScanAntialiasedBox(Context& context) {
    // The box is already clipped; cutting it to the painting bounds again only guards the buffers.
    context.fillBounds = Intersect(context.fillBounds, GetPaintingBounds(context));
    if (IsEmpty(context.fillBounds)) return;
    ScanFromPlotSetup(context);
}

}  // namespace gravure
