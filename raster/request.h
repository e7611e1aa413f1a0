// The request frame beneath every driver: where a request may paint, how its device-unit bounds become the
// pixel box it scans, and the one row loop the drivers run over that box.
//
// A request travels: export -> driver (path walk, box or hairline edges) -> PrepareScanBox -> plot set-up
// and fill start -> WalkRows, whose per-row painter hands spans or coverage to the installed routines ->
// fill end. Nothing here calls back up into a driver.
#pragma once

#include <cstdint>
#include <cstring>

#include "context/context.h"
#include "context/destination.h"
#include "context/fill_style.h"
#include "raster/row_routines.h"

namespace gravure {

enum WindingRule : uint8_t {
    WindingEvenOdd = 0,
    WindingNonZero = 1,
    WindingInverseEvenOdd = 2,
    WindingInverseNonZero = 3,
    WindingRectangle = 4,  // the box fills' own rule on the sub-pixel region road
};
inline constexpr uint8_t WindingInverseBit = 2;

constexpr bool IsInverseRule(uint8_t rule) { return (rule & WindingInverseBit) != 0; }
inline bool IsInverse(const Context& context) { return IsInverseRule(context.windingRule); }

// Sub-rows of a pixel row on the coverage roads: 5, or 11 in the fine mode.
inline constexpr int32_t CoarseSubRowsPerRow = 5;
inline constexpr int32_t FineSubRowsPerRow = 11;
inline int32_t SubRowsPerRow(const Context& context) {
    return context.fineAntialias != 0 ? FineSubRowsPerRow : CoarseSubRowsPerRow;
}

inline bool IsEmpty(const IntRect& box) { return box.x0 >= box.x1 || box.y0 >= box.y1; }

inline IntRect Intersect(const IntRect& a, const IntRect& b) {
    return {a.x0 > b.x0 ? a.x0 : b.x0, a.y0 > b.y0 ? a.y0 : b.y0, a.x1 < b.x1 ? a.x1 : b.x1,
            a.y1 < b.y1 ? a.y1 : b.y1};
}

// Device-unit bounds to pixels: each value rounded half up (the centre rule of the whole-pixel walkers), or
// outward to whole pixels (the coverage roads).
inline IntRect RoundToPixels(const IntRect& device) {
    return {RoundToPixel(device.x0), RoundToPixel(device.y0), RoundToPixel(device.x1), RoundToPixel(device.y1)};
}
inline IntRect OutwardToPixels(const IntRect& device) {
    return {FloorToPixel(device.x0), FloorToPixel(device.y0), CeilToPixel(device.x1), CeilToPixel(device.y1)};
}

// The clip rectangle as far as it lies on the bitmap: nothing is painted outside it, whatever a clip
// rectangle taken from a region says. Recording a region writes only the host's buffer, never the
// destination: it is bounded by the largest destination, for which the work buffers are sized, instead.
// Inline: the sub-row walkers read it for every sub-row.
inline IntRect GetPaintingBounds(const Context& context) {
    const bool recording = context.fillStyle == FillStyleRegion;
    const int32_t width = recording ? MaxBitmapWidth : context.bitmapSize[0];
    const int32_t height = recording ? MaxBitmapHeight : context.bitmapSize[2];
    const IntRect& clip = context.clipRect;
    return {clip.x0 > 0 ? clip.x0 : 0, clip.y0 > 0 ? clip.y0 : 0, clip.x1 < width ? clip.x1 : width,
            clip.y1 < height ? clip.y1 : height};
}

// The x range spans may cover: the painting bounds in device units, so that every span indexes
// coverageBuffer and the destination row inside the bitmap.
struct DeviceRange {
    int32_t x0, x1;
};
inline DeviceRange GetPaintingRange(const Context& context) {
    const IntRect bounds = GetPaintingBounds(context);
    const int32_t x1 = bounds.x1 > 0 ? bounds.x1 : 0;  // at most the bitmap width
    const int32_t x0 = bounds.x0 < x1 ? bounds.x0 : x1;
    return {x0 * DeviceUnitsPerPixel, x1 * DeviceUnitsPerPixel};
}

// The changed box grows to include `box` (minimum of the lower, maximum of the upper values).
inline void IncludeInChangedBox(IntRect& changedBox, const IntRect& box) {
    if (box.x0 < changedBox.x0) changedBox.x0 = box.x0;
    if (box.y0 < changedBox.y0) changedBox.y0 = box.y0;
    if (box.x1 > changedBox.x1) changedBox.x1 = box.x1;
    if (box.y1 > changedBox.y1) changedBox.y1 = box.y1;
}

// Region records and hit tests keep the changed box to themselves.
inline bool GrowsChangedBox(const Context& context) {
    return context.fillStyle != FillStyleRegion && context.fillStyle != FillStyleHitTest && !context.captureActive;
}

// The type word that starts a clip region record; 0 without a clip region.
inline uint32_t GetClipRegionType(const Context& context) {
    if (context.clipRegion == nullptr) return 0;
    uint32_t type;
    std::memcpy(&type, context.clipRegion, sizeof(type));
    return type;
}

// How a road prepares its box. The fill roads honour the inverse rules (the whole painting bounds, or the
// clip rectangle fill when nothing is visible) and grow the changed box as GrowsChangedBox says; the
// hairline scan and the edge-list coverage road never invert and grow it for every fill style.
enum ScanBoxRules : uint8_t { ScanBoxFillRules, ScanBoxPlainRules };

enum ScanBoxResult : uint8_t {
    ScanBoxReady,           // fillBounds holds the box to scan, the changed box grew, the edges are sorted
    ScanBoxNothing,         // nothing visible: the request ends (the edge blocks stay until the next reset)
    ScanBoxWholeClip,       // nothing visible under an inverse rule: the caller fills the clip rectangle
};

// Cuts a pixel box to the painting bounds, applies the inverse rule, stores it in fillBounds, grows the
// changed box and sorts the edges.
ScanBoxResult PrepareScanBox(Context& context, const IntRect& pixelBox, ScanBoxRules rules);

// The line-interval countdown: true when the row is painted, which reloads the count from the interval.
inline bool CountDownLineInterval(Context& context) {
    uint32_t counter = static_cast<uint32_t>(context.lineIntervalCounter) - 1;
    const bool painted = counter == 0;
    if (painted) counter = context.scanlineInterleave.interval;
    context.lineIntervalCounter = static_cast<int32_t>(counter);
    return painted;
}

// Whether the row loop counts the line interval down or paints every row (the triangle's own road).
enum RowInterval : uint8_t { RowIntervalApplied, RowIntervalIgnored };

// The row loop common to the walkers: rows fillBounds.y0 .. y1 - 1 from the fill start's cursor. Every row
// goes to `paintRow(cursor, painted)`, painted or not, which runs the line-start routine and, on a painted
// row, hands its spans on; the line-end routine then advances the row address.
template <RowInterval interval = RowIntervalApplied, class PaintRow>
void WalkRows(Context& context, RowCursor cursor, PaintRow paintRow) {
    for (int32_t y = context.fillBounds.y0; y < context.fillBounds.y1; ++y) {
        cursor.row = y;
        paintRow(cursor, interval == RowIntervalIgnored || CountDownLineInterval(context));
        cursor.address = context.lineEndRoutine(context, cursor);
    }
}

// Zeroes the coverage words from the one holding x0 to the one holding x1 (device units), both included, as
// far as they lie in the buffer.
void ClearCoverage(Context& context, int32_t x0, int32_t x1);

inline constexpr int32_t EmptyCoverageStart = INT32_MAX;
inline constexpr int32_t EmptyCoverageEnd = INT32_MIN;

// Starts a coverage scan's range as the whole painting width, so the first painted row clears it whatever
// an earlier user left in the buffer.
inline void StartCoverageRange(Context& context) {
    const DeviceRange clip = GetPaintingRange(context);
    context.coverageRange[0] = clip.x0;
    context.coverageRange[1] = clip.x1;
}

// A painted row's first step on the coverage roads: the bytes the previous row touched are cleared and the
// range emptied.
inline void ClearCoverageRow(Context& context) {
    if (context.coverageRange[0] > context.coverageRange[1]) return;
    ClearCoverage(context, context.coverageRange[0], context.coverageRange[1]);
    context.coverageRange[0] = EmptyCoverageStart;
    context.coverageRange[1] = EmptyCoverageEnd;
}

// A painted row's last step: the fill's colours into spanBuffer over the touched pixels, then the coverage
// plotter mixes them in; a row further down is asked for meanwhile.
[[gnu::always_inline]] inline void PlotCoverageRow(Context& context, const RowCursor& cursor) {
    PrefetchRowAhead(context, cursor);
    const int32_t firstX = FloorToPixel(context.coverageRange[0]);
    const int32_t endX = CeilToPixel(context.coverageRange[1]);
    if (firstX >= endX) return;
    context.spanRoutine(context, reinterpret_cast<uint8_t*>(context.spanBuffer), firstX, endX, cursor.row);
    context.coveragePlotRoutine(context, cursor.address, firstX, endX, cursor.row);
}

}  // namespace gravure
