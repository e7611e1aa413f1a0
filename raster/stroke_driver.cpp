#include "raster/stroke_driver.h"

#include <algorithm>

#include "context/destination.h"
#include "context/export_frame.h"
#include "context/memory.h"
#include "raster/antialias_scan.h"
#include "raster/edge_store.h"
#include "raster/fill_driver.h"
#include "raster/plot_setup.h"
#include "raster/request.h"
#include "raster/stroker.h"

namespace gravure {
namespace {

// The settings every stroke export makes before anything is stroked.
void SetStrokeRequest(Context& context, const PathPoint* points, const uint8_t* types, int32_t count,
                      uint32_t closeFigures, int32_t width, uint32_t cap, uint32_t join, IntRect* bounds) {
    if (cap > CapSquare || join > JoinBevel) RaiseError(context, ErrorBadParameters);
    if (count > 0 && (points == nullptr || types == nullptr)) RaiseError(context, ErrorBadParameters);
    context.closeFigures = closeFigures != 0 ? 0xff : 0;
    context.strokeWidth = width;
    context.strokeCap = cap;
    context.strokeJoin = join;
    context.strokeOutputBounds = bounds;
}

// The outline's point count; an outline the i32 result cannot report is refused by the stroker.
int32_t CountOutlinePoints(Context& context, const PathPoint* points, const uint8_t* types, int32_t count,
                           const DashPattern* dash) {
    return static_cast<int32_t>(BuildStrokeOutline(context, points, types, count, nullptr, nullptr, 0, dash));
}

// Hands the row's run of each active hairline edge, cut to [clipX0, clipX1), to `emit`: from the entry x
// to the nearer exit x, each brought to the road's units by `position`. Runs never overlap and never run
// backwards.
template <class Position, class Emit>
void EmitHairlineRuns(const Context& context, int32_t clipX0, int32_t clipX1, Position position, Emit emit) {
    int32_t previousEnd = 0;
    for (EdgeRecord* const* entry = context.activeEdges; *entry != nullptr; ++entry) {
        const HairlineEdgeRecord& edge = *reinterpret_cast<const HairlineEdgeRecord*>(*entry);
        int32_t start = std::max(position(edge.entry), clipX0);
        if (start >= clipX1) return;
        const int32_t end = std::max(position(std::min(edge.right, edge.maxX)), previousEnd);
        start = std::max(start, previousEnd);
        if (end >= clipX1) {
            emit(start, clipX1);
            return;
        }
        if (start < end) {
            emit(start, end);
            previousEnd = end;
        }
    }
}

// One sub-row of the region road: the region reader steps to it, and the edges' exact runs go to the
// region clipper. The edges themselves step once per pixel row.
void WalkHairlineSubScanline(Context& context, int32_t subRow) {
    AdvanceSubScanline(context, subRow);
    const DeviceRange clip = GetPaintingRange(context);
    EmitHairlineRuns(
        context, clip.x0, clip.x1, [](int32_t device) { return device; },
        [&context](int32_t start, int32_t end) { context.coverageAddRoutine(context, start, end); });
    context.subScanlineEndRoutine(context, subRow);
}

}  // namespace

void PaintHairlineRow(Context& context, const RowCursor& cursor, int32_t clipX0, int32_t clipX1) {
    EmitHairlineRuns(context, clipX0, clipX1, RoundToPixel, [&context, &cursor](int32_t start, int32_t end) {
        context.spanRoutine(context, cursor.address, start, end, cursor.row);
    });
}

void ScanHairlinesThroughRegion(Context& context) {
    context.antialiasActive = 1;
    context.fineAntialias = GetClipRegionType(context) == 2 ? 1 : 0;
    // The edges step per pixel row, and the region cuts at whole pixels.
    context.subScanlineStepping = 1;
    SetUpPlotRoutines(context);
    CheckCoverageRoad(context);
    context.subScanlineWalkRoutine = WalkHairlineSubScanline;
    ScanCoverage(context, AdvanceHairlineEdges);
    context.fillEndRoutine(context);
    FreeEdgeBlocks(context);
}

void ScanHairlines(Context& context) {
    // The far sides take the pixel after the one that holds them.
    const IntRect& edges = context.fillBounds;
    const IntRect pixels{FloorToPixel(edges.x0), FloorToPixel(edges.y0),
                         static_cast<int32_t>((int64_t{edges.x1} + 0x4000) >> 14),
                         static_cast<int32_t>((int64_t{edges.y1} + 0x4000) >> 14)};
    if (PrepareScanBox(context, pixels, ScanBoxPlainRules) != ScanBoxReady) return;
    if (GetClipRegionType(context) != 0) {
        ScanHairlinesThroughRegion(context);
        return;
    }
    SetUpPlotRoutines(context);
    const RowCursor first = context.fillStartRoutine(context);
    ResetLineIntervalCounter(context, first.row);
    const IntRect clip = GetPaintingBounds(context);
    WalkRows(context, first, [&context, &clip](const RowCursor& cursor, bool painted) {
        context.lineStartRoutine(context, cursor);
        AdvanceHairlineEdges(context, cursor.row);
        if (painted) PaintHairlineRow(context, cursor, clip.x0, clip.x1);
    });
    context.fillEndRoutine(context);
    FreeEdgeBlocks(context);
}

}  // namespace gravure

using namespace gravure;

extern "C" {

int32_t StrokePath(Context* context, const PathPoint* points, const uint8_t* types, int32_t count,
                   uint32_t closeFigures, int32_t width, uint32_t cap, uint32_t join, const DashPattern* dash) {
    return RunExport(context, [&](Context& c) {
        SetStrokeRequest(c, points, types, count, closeFigures, width, cap, join, nullptr);
        c.windingRule = WindingNonZero;
        // The record form changes only on an empty store: a stroke refused before it builds anything must
        // not leave an edge list's records to be read or extended in the other form.
        ResetEdgeStore(c);
        c.shortEdgeRecords = width != 0 ? 0xff : 0;
        c.fineAntialias = c.fineAntialiasOption && c.pixelFormat >= PixelFormat8BitGrey;
        c.antialiasActive = width != 0 ? c.antialiasRequested : 0;
        // As for fills: a setting made before a 1-bit destination stays whole-pixel.
        if (!IsAntialiasedPlot(c)) c.antialiasActive = 0;
        const int64_t edgeCount = BuildStrokeOutline(c, points, types, count, nullptr, nullptr, -1, dash);
        if (edgeCount == 0) return 0;
        if (width != 0) {
            FillBuiltEdges(c, static_cast<int32_t>(edgeCount));
        } else {
            ScanHairlines(c);
        }
        return 0;
    });
}

int32_t StrokePathToOutline(Context* context, const PathPoint* points, const uint8_t* types, int32_t count,
                            PathPoint* outPoints, uint8_t* outTypes, uint32_t capacity, uint32_t closeFigures,
                            int32_t width, uint32_t cap, uint32_t join, const DashPattern* dash) {
    return RunExport(context, [&](Context& c) {
        SetStrokeRequest(c, points, types, count, closeFigures, width, cap, join, nullptr);
        if (capacity != 0 && (outPoints == nullptr || outTypes == nullptr)) RaiseError(c, ErrorBadParameters);
        c.antialiasActive = 0;
        // No room at all: only an empty outline fits.
        if (capacity == 0) {
            if (CountOutlinePoints(c, points, types, count, dash) != 0) RaiseError(c, ErrorBufferFull);
            return 0;
        }
        // The result is an i32 count, so no more points than it can report are written.
        const int64_t room = std::min<int64_t>(capacity, INT32_MAX);
        return static_cast<int32_t>(BuildStrokeOutline(c, points, types, count, outPoints, outTypes, room, dash));
    });
}

int32_t GetStrokeOutlineSize(Context* context, const PathPoint* points, const uint8_t* types, int32_t count,
                             uint32_t closeFigures, int32_t width, uint32_t cap, uint32_t join,
                             const DashPattern* dash) {
    return RunExport(context, [&](Context& c) {
        SetStrokeRequest(c, points, types, count, closeFigures, width, cap, join, nullptr);
        c.antialiasActive = 0;
        return CountOutlinePoints(c, points, types, count, dash);
    });
}

int32_t GetStrokeBounds(Context* context, const PathPoint* points, const uint8_t* types, int32_t count,
                        IntRect* bounds, uint32_t closeFigures, int32_t width, uint32_t cap, uint32_t join,
                        const DashPattern* dash) {
    return RunExport(context, [&](Context& c) {
        if (bounds == nullptr) RaiseError(c, ErrorBadParameters);
        SetStrokeRequest(c, points, types, count, closeFigures, width, cap, join, bounds);
        *bounds = EmptyBox;
        c.fillBounds = EmptyBox;
        BuildStrokeOutline(c, points, types, count, nullptr, nullptr, 0, dash);
        return 0;
    });
}

}  // extern "C"
