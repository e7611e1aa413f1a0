#include "raster/edge_lists.h"

#include <immintrin.h>

#include <cstring>

#include "context/destination.h"
#include "context/export_frame.h"
#include "context/memory.h"
#include "raster/coverage_adders.h"
#include "raster/edge_store.h"
#include "raster/fill_driver.h"
#include "raster/matrix.h"
#include "raster/request.h"
#include "raster/winding_runs.h"

namespace gravure {
namespace {

// Whether AddEdge may extend the store as it stands: with records, the cursor lies in the built-in block
// or in a host block of the live chain; without, it stands at the start of the built-in block. Anything
// else is what a finished request, a consumed list or a copied context left behind (a cursor into freed
// blocks, or into another record), which must never be written through or scanned.
bool IsEdgeStoreOpen(const Context& context) {
    const bool inBuiltInBlock =
        context.edgeStoreCursor.end == reinterpret_cast<const uint8_t*>(&context.edgeStore.next);
    if (context.edgeCount == 0) {
        return inBuiltInBlock && context.edgeStoreCursor.next == context.edgeStore.records &&
               context.edgeStore.next == nullptr;
    }
    return inBuiltInBlock || context.edgeStore.next != nullptr;
}

void FillCoverageMask(Context& context) {
    if (PrepareScanBox(context, OutwardToPixels(context.fillBounds), ScanBoxPlainRules) != ScanBoxReady) return;
    const IntRect& box = context.fillBounds;
    const IntRect clip = GetPaintingBounds(context);

    if (context.bitmapBits == nullptr) RaiseError(context, ErrorNoBitmap);
    // One byte per pixel stays inside the row only from 8 bits per pixel up.
    if (context.pixelFormat < PixelFormat8BitPaletted) RaiseError(context, ErrorInvalidBitmapDepth);
    // Within the bitmap, so these fit.
    const int32_t clipX0 = clip.x0 * DeviceUnitsPerPixel, clipX1 = clip.x1 * DeviceUnitsPerPixel;
    uint8_t* row = GetRowAddressOf(context, box.y0);
    for (int32_t y = box.y0; y < box.y1; ++y) {
        for (int32_t subRow = 0; subRow < CoarseSubRowsPerRow; ++subRow) {
            WalkEdgeListSubRow(context, CoarseSubRowsPerRow * y + subRow, row, clipX0, clipX1);
        }
        row = NextRowAddress(context, row);
    }
    FreeEdgeBlocks(context);
}

}  // namespace

void AddEdgeListCoverage(uint8_t* row, int32_t x0, int32_t x1) {
    AddCoverageWords<5, 5, SaturatingWordAdd>(row, x0, x1);  // fifths of a pixel, 5 per sub-row
}

void WalkEdgeListSubRow(Context& context, int32_t subRow, uint8_t* row, int32_t clipX0, int32_t clipX1) {
    AdvanceActiveEdges(context, subRow);
    const auto exactX = [](const EdgeRecord& edge) { return edge.x; };
    const auto add = [row](int32_t left, int32_t right) { AddEdgeListCoverage(row, left, right); };
    // The inverse rules are not inverted on this road: any rule but even-odd joins pairs as non-zero does.
    if (context.windingRule == WindingEvenOdd) {
        EmitWindingRuns<WindingEvenOdd, RunEndBeforeRead>(context, clipX0, clipX1, exactX, add);
    } else {
        EmitWindingRuns<WindingNonZero, RunEndBeforeRead>(context, clipX0, clipX1, exactX, add);
    }
}

}  // namespace gravure

using namespace gravure;

extern "C" {

int32_t BeginEdgeList(Context* context, uint64_t windingRule, uint64_t boundsOnly) {
    return RunExport(context, [&](Context& c) {
        if (windingRule > 3) RaiseError(c, ErrorBadParameters);
        c.windingRule = static_cast<uint8_t>(windingRule);
        // The host's fine option goes off for later requests too, until it is set again.
        c.fineAntialiasOption = 0;
        c.fineAntialias = 0;
        c.closeFigures = 0xff;
        c.shortEdgeRecords = 0xff;
        // Fixes the row unit of the edges to come: pixel rows, or five sub-rows per row.
        c.antialiasActive = c.antialiasRequested;
        c.edgeBoundsOnly = boundsOnly != 0 ? 1 : 0;
        if (!c.edgeBoundsOnly) ResetEdgeStore(c);
        return 0;
    });
}

int32_t AddLineEdge(Context* context, const void* line, uint64_t reverse) {
    return RunExport(context, [&](Context& c) {
        if (line == nullptr) RaiseError(c, ErrorBadParameters);
        double coordinates[4];
        std::memcpy(coordinates, line, sizeof(coordinates));
        PathPoint first = ConvertPairToPoint(ApplyMatrix(c.matrix, _mm_loadu_pd(&coordinates[0])));
        PathPoint second = ConvertPairToPoint(ApplyMatrix(c.matrix, _mm_loadu_pd(&coordinates[2])));
        if (c.edgeBoundsOnly) {
            // Outward to whole pixels, not clipped.
            const int32_t minX = first.x < second.x ? first.x : second.x;
            const int32_t maxX = first.x < second.x ? second.x : first.x;
            const int32_t minY = first.y < second.y ? first.y : second.y;
            const int32_t maxY = first.y < second.y ? second.y : first.y;
            IncludeInChangedBox(c.changedBox,
                                {FloorToPixel(minX), FloorToPixel(minY), CeilToPixel(maxX), CeilToPixel(maxY)});
            return 0;
        }
        // A list that another request ended is not extended: the line starts a fresh one, of short records
        // whatever form the last request used.
        if (!IsEdgeStoreOpen(c) || c.shortEdgeRecords == 0) {
            ResetEdgeStore(c);
            c.shortEdgeRecords = 0xff;
        }
        // The path walk adds a segment from its later point to its earlier one.
        if (reverse != 0) {
            const PathPoint kept = first;
            first = second;
            second = kept;
        }
        AddEdge(c, second, first);
        return 0;
    });
}

int32_t FillEdgeList(Context* context) {
    return RunExport(context, [](Context& c) {
        if (c.edgeBoundsOnly) return 0;
        // Hairline records are a stroke's, never a list's.
        if (!IsEdgeStoreOpen(c) || c.shortEdgeRecords == 0) return 0;
        const int32_t count = BuildEdgePointerList(c);
        if (count == 0) return 0;
        // The scan moves and parks the records: the list is consumed, and filling it again finds it empty.
        c.edgeCount = 0;
        if (c.antialiasActive == 0) {
            FillBuiltEdges(c, count);
        } else {
            FillCoverageMask(c);
        }
        return 0;
    });
}

}  // extern "C"
