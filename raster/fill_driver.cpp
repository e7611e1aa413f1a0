#include "raster/fill_driver.h"

#include <algorithm>
#include <cstring>

#include "context/destination.h"
#include "context/export_frame.h"
#include "context/memory.h"
#include "raster/antialias_scan.h"
#include "raster/box_fills.h"
#include "raster/edge_store.h"
#include "raster/placeholders.h"
#include "raster/plot_setup.h"

namespace gravure {
namespace {

// Every row costs the line routines and the edge advance, painted or not; the line interval only
// decides whether its spans are painted.
template <uint8_t rule>
void WalkRows(Context& context, RowCursor cursor, const IntRect& clip) {
    for (int32_t y = context.fillBounds.y0; y < context.fillBounds.y1; ++y) {
        cursor.row = y;
        context.lineStartRoutine(context, cursor);
        AdvanceActiveEdges(context, y);
        uint32_t counter = static_cast<uint32_t>(context.lineIntervalCounter) - 1;
        if (counter == 0) {
            counter = context.scanlineInterleave.interval;
            EmitWindingRuns<rule>(
                context, clip.x0, clip.x1, [](const EdgeRecord& edge) { return RoundToPixel(edge.x); },
                [&](int32_t left, int32_t right) { context.spanRoutine(context, cursor.address, left, right, y); });
        }
        context.lineIntervalCounter = static_cast<int32_t>(counter);
        cursor.address = context.lineEndRoutine(context, cursor);
    }
}

bool IsInverse(const Context& context) { return IsInverseRule(context.windingRule); }

}  // namespace

bool GrowsChangedBox(const Context& context) {
    return context.fillStyle != FillStyleRegion && context.fillStyle != FillStyleHitTest && !context.captureActive;
}

void FillClipRectangle(Context& context) { FillPixelBox(context, GetPaintingBounds(context)); }

const WindingRuleWalker WindingRuleWalkerTable[4] = {
    WalkRows<WindingEvenOdd>,
    WalkRows<WindingNonZero>,
    WalkRows<WindingInverseEvenOdd>,
    WalkRows<WindingInverseNonZero>,
};

IntRect GetPaintingBounds(const Context& context) {
    return {std::max(context.clipRect.x0, 0), std::max(context.clipRect.y0, 0),
            std::min(context.clipRect.x1, context.bitmapSize[0]), std::min(context.clipRect.y1, context.bitmapSize[2])};
}

void FillBuiltEdges(Context& context, int32_t edgeCount) {
    if (edgeCount < 2) {
        if (IsInverse(context)) FillClipRectangle(context);
        return;
    }
    const bool subPixelRegion = GetClipRegionType(context) != 0;
    // At 1 bit per pixel the plot set-up prepares only whole-pixel routines, so that road is taken.
    if (IsAntialiasedPlot(context) || subPixelRegion) {
        return context.antialiasActive ? ScanAntialiased(context) : ScanSubPixelRegion(context);
    }

    const IntRect clip = GetPaintingBounds(context);
    IntRect box{std::max(RoundToPixel(context.fillBounds.x0), clip.x0),
                std::max(RoundToPixel(context.fillBounds.y0), clip.y0),
                std::min(RoundToPixel(context.fillBounds.x1), clip.x1),
                std::min(RoundToPixel(context.fillBounds.y1), clip.y1)};
    if (box.x0 >= box.x1 || box.y0 >= box.y1) {
        // The edge blocks stay until the next reset of the edge store.
        if (IsInverse(context)) FillClipRectangle(context);
        return;
    }
    if (IsInverse(context)) box = clip;
    context.fillBounds = box;

    // The changed box grows before anything is painted, whether or not anything is.
    if (GrowsChangedBox(context)) IncludeInChangedBox(context.changedBox, box);

    SortEdgePointers(context);
    SetUpPlotRoutines(context);
    const RowCursor first = context.fillStartRoutine(context);
    ResetLineIntervalCounter(context, first.row);
    WindingRuleWalkerTable[context.windingRule & 3](context, first, clip);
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
        FillBuiltEdges(c, BuildEdgesFromPath(c, points, types, count));
        return 0;
    });
}

}  // extern "C"
