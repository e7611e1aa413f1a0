#include "raster/request.h"

#include <algorithm>
#include <cstring>

#include "raster/edge_store.h"
#include "raster/plot_setup.h"

namespace gravure {
namespace {

constexpr int32_t EmptyRangeStart = INT32_MAX;
constexpr int32_t EmptyRangeEnd = INT32_MIN;
constexpr int32_t LastCoverageWord = static_cast<int32_t>(sizeof(Context::coverageBuffer) / 8) - 1;

}  // namespace

IntRect GetPaintingBounds(const Context& context) {
    return {std::max(context.clipRect.x0, 0), std::max(context.clipRect.y0, 0),
            std::min(context.clipRect.x1, context.bitmapSize[0]), std::min(context.clipRect.y1, context.bitmapSize[2])};
}

DeviceRange GetPaintingRange(const Context& context) {
    const IntRect bounds = GetPaintingBounds(context);
    const int32_t x1 = std::max(bounds.x1, 0);  // at most the bitmap width
    const int32_t x0 = std::min(bounds.x0, x1);
    return {x0 * DeviceUnitsPerPixel, x1 * DeviceUnitsPerPixel};
}

bool GrowsChangedBox(const Context& context) {
    return context.fillStyle != FillStyleRegion && context.fillStyle != FillStyleHitTest && !context.captureActive;
}

ScanBoxResult PrepareScanBox(Context& context, const IntRect& pixelBox, ScanBoxRules rules) {
    const IntRect painting = GetPaintingBounds(context);
    IntRect box = Intersect(pixelBox, painting);
    const bool inverse = rules == ScanBoxFillRules && IsInverse(context);
    if (IsEmpty(box)) return inverse ? ScanBoxWholeClip : ScanBoxNothing;
    if (inverse) box = painting;
    context.fillBounds = box;
    // The changed box grows before anything is painted, whether or not anything is.
    if (rules == ScanBoxPlainRules || GrowsChangedBox(context)) IncludeInChangedBox(context.changedBox, box);
    SortEdgePointers(context);
    return ScanBoxReady;
}

void ClearCoverage(Context& context, int32_t x0, int32_t x1) {
    const int32_t first = std::max(x0 >> 17, 0);
    const int32_t last = std::min(x1 >> 17, LastCoverageWord);
    if (first <= last) std::memset(context.coverageBuffer + 8 * first, 0, 8 * static_cast<size_t>(last - first + 1));
}

void StartCoverageRange(Context& context) {
    const DeviceRange clip = GetPaintingRange(context);
    context.coverageRange[0] = clip.x0;
    context.coverageRange[1] = clip.x1;
}

void ClearCoverageRow(Context& context) {
    if (context.coverageRange[0] > context.coverageRange[1]) return;
    ClearCoverage(context, context.coverageRange[0], context.coverageRange[1]);
    context.coverageRange[0] = EmptyRangeStart;
    context.coverageRange[1] = EmptyRangeEnd;
}

void PlotCoverageRow(Context& context, const RowCursor& cursor) {
    const int32_t firstX = FloorToPixel(context.coverageRange[0]);
    const int32_t endX = CeilToPixel(context.coverageRange[1]);
    if (firstX >= endX) return;
    context.spanRoutine(context, reinterpret_cast<uint8_t*>(context.spanBuffer), firstX, endX, cursor.row);
    context.coveragePlotRoutine(context, cursor.address, firstX, endX, cursor.row);
}

}  // namespace gravure
