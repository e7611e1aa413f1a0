#include "raster/fill_driver.h"

#include "context/destination.h"
#include "context/export_frame.h"
#include "context/memory.h"
#include "raster/antialias_scan.h"
#include "raster/box_fills.h"
#include "raster/edge_store.h"
#include "raster/plot_setup.h"

namespace gravure {
namespace {

// Every row costs the line routines and the edge advance, painted or not; the line interval only
// decides whether its spans are painted.
template <uint8_t rule>
void WalkWindingRows(Context& context, RowCursor first, const IntRect& clip) {
    WalkRows(context, first, [&context, &clip](const RowCursor& cursor, bool painted) {
        context.lineStartRoutine(context, cursor);
        AdvanceActiveEdges(context, cursor.row);
        if (!painted) return;
        EmitWindingRuns<rule>(
            context, clip.x0, clip.x1, [](const EdgeRecord& edge) { return RoundToPixel(edge.x); },
            [&](int32_t left, int32_t right) {
                context.spanRoutine(context, cursor.address, left, right, cursor.row);
            });
    });
}

// A sub-pixel clip region sends a whole-pixel fill to the coverage road, always anti-aliased: 11 sub-rows
// for a type-2 region, 5 otherwise, the edges stepping per pixel row.
void EnterSubPixelRegionRoad(Context& context, uint32_t regionType) {
    context.fineAntialias = regionType == 2 ? 1 : 0;
    context.antialiasActive = 1;
    context.subScanlineStepping = 1;
}

}  // namespace

void FillClipRectangle(Context& context) { FillPixelBox(context, GetPaintingBounds(context)); }

const WindingRuleWalker WindingRuleWalkerTable[4] = {
    WalkWindingRows<WindingEvenOdd>,
    WalkWindingRows<WindingNonZero>,
    WalkWindingRows<WindingInverseEvenOdd>,
    WalkWindingRows<WindingInverseNonZero>,
};

void FillBuiltEdges(Context& context, int32_t edgeCount) {
    if (edgeCount < 2) {
        if (IsInverse(context)) FillClipRectangle(context);
        return;
    }
    const uint32_t regionType = GetClipRegionType(context);
    // At 1 bit per pixel the plot set-up prepares only whole-pixel routines, so that road is taken.
    const bool coverageRoad = IsAntialiasedPlot(context) || regionType != 0;
    if (coverageRoad) {
        if (context.antialiasActive != 0) {
            context.subScanlineStepping = 0;
        } else {
            EnterSubPixelRegionRoad(context, regionType);
        }
    }
    // The coverage road rounds the bounds outward, the walkers by the centre rule.
    const IntRect pixels = coverageRoad ? OutwardToPixels(context.fillBounds) : RoundToPixels(context.fillBounds);
    switch (PrepareScanBox(context, pixels, ScanBoxFillRules)) {
        case ScanBoxReady: break;
        case ScanBoxNothing: return;
        case ScanBoxWholeClip: return FillClipRectangle(context);
    }
    if (coverageRoad) return ScanAntialiased(context);

    SetUpPlotRoutines(context);
    const RowCursor first = context.fillStartRoutine(context);
    ResetLineIntervalCounter(context, first.row);
    if (context.windingRule > WindingInverseNonZero) RaiseError(context, ErrorBadParameters);
    WindingRuleWalkerTable[context.windingRule](context, first, GetPaintingBounds(context));
    context.fillEndRoutine(context);
    FreeEdgeBlocks(context);
}

}  // namespace gravure

using namespace gravure;

extern "C" {

int32_t FillPath(Context* context, const PathPoint* points, const uint8_t* types, int32_t count, uint32_t rule) {
    return RunExport(context, [&](Context& c) {
        if (count > 0 && (points == nullptr || types == nullptr)) RaiseError(c, ErrorBadParameters);
        if (c.fillPixelSnapping && count > 0) {
            PathPoint* copy = CopyPointsForSnapping(c, points, count);
            CallNested(c, [&] { return SnapPathToPixels(&c, copy, types, count); });
            points = copy;
        }
        if (rule > 3) RaiseError(c, ErrorBadParameters);
        c.windingRule = static_cast<uint8_t>(rule);
        c.closeFigures = 0xff;
        c.shortEdgeRecords = 0xff;
        c.fineAntialias = c.fineAntialiasOption && c.pixelFormat >= PixelFormat8BitGrey;
        c.antialiasActive = c.antialiasRequested;
        // A setting made before a 1-bit destination stays whole-pixel, so the edges are built in pixel rows.
        if (!IsAntialiasedPlot(c)) c.antialiasActive = 0;
        if (FillUprightBoxPath(c, points, types, count)) return 0;
        FillBuiltEdges(c, BuildEdgesFromPath(c, points, types, count));
        return 0;
    });
}

}  // extern "C"
