#include "raster/box_fills.h"

#include <cstring>
#include <type_traits>

#include "blend/mix_blend.h"
#include "context/context.h"
#include "context/destination.h"
#include "context/export_frame.h"
#include "context/float_conversion.h"
#include "raster/antialias_scan.h"
#include "raster/coverage_adders.h"
#include "raster/coverage_plotters.h"
#include "raster/edge_store.h"
#include "raster/matrix.h"
#include "raster/plot_setup.h"
#include "raster/request.h"
#include "raster/row_routines.h"

namespace gravure {
namespace {

// A sub-pixel region cuts the box on the anti-aliased road: the box's pixels receive the region's coverage.
void FillBoxThroughRegion(Context& context, uint32_t regionType) {
    context.antialiasActive = 1;
    context.fineAntialias = regionType == 2 ? 1 : 0;
    context.subScanlineStepping = 1;
    context.windingRule = WindingRectangle;
    ScanAntialiasedBox(context);
}

// A sub-row end: an anti-aliased edge's x kept within its corners, an aliased edge's x on the nearest pixel
// boundary (halves up).
inline int64_t SubRowEnd(const TriangleEdgeRecord& edge) {
    if (edge.antialiased == 0) return (edge.x + 8192) & ~int64_t{16383};
    return edge.x < edge.minX ? edge.minX : edge.x > edge.maxX ? edge.maxX : edge.x;
}

inline int64_t XAtRowCentre(const TriangleEdgeRecord& edge) {
    return edge.antialiased != 0 ? edge.x + 2 * edge.step : edge.x;
}

inline void OrderByFirstRow(TriangleEdgeRecord& upper, TriangleEdgeRecord& lower) {
    if (upper.firstRow > lower.firstRow) {
        const TriangleEdgeRecord kept = upper;
        upper = lower;
        lower = kept;
    }
}

void FillTriangleAsPath(Context& context, const PathPoint* const corners[3]) {
    FillTriangleWork& work = context.fillTriangleWork;
    for (uint32_t i = 0; i < 3; ++i) {
        work.corners[i] = *corners[i];
        work.cornerTypes[i] = TrianglePathVerbTable[i];
    }
    // The path road never anti-aliases; the host's switch comes back whether or not the fill fails.
    struct RequestedAntialiasing {
        Context& context;
        uint8_t value;
        ~RequestedAntialiasing() { context.antialiasRequested = value; }
    } restore{context, context.antialiasRequested};
    context.antialiasRequested = 0;
    CallNested(context, [&context, &work] {
        return FillPath(&context, work.corners, work.cornerTypes, 3, WindingEvenOdd);
    });
}

// Every edge keeps its own flag: anti-aliased edges move per sub-row and leave partial coverage, aliased ones
// move per row on pixel boundaries.
void FillTriangleAntialiased(Context& context, const PathPoint* const corners[3], uint32_t edgeFlags) {
    FillTriangleWork& work = context.fillTriangleWork;
    const IntRect clip = GetPaintingBounds(context);
    if (IsEmpty(clip)) return;
    // Within the bitmap, so these fit.
    const int32_t fixedX0 = clip.x0 * DeviceUnitsPerPixel, fixedX1 = clip.x1 * DeviceUnitsPerPixel;
    const int32_t fixedY0 = clip.y0 * DeviceUnitsPerPixel, fixedY1 = clip.y1 * DeviceUnitsPerPixel;

    for (uint32_t i = 0; i < 3; ++i) work.corners[i] = TransformPoint(context, *corners[i]);
    const PathPoint* p = work.corners;
    if (p[0].x < fixedX0 && p[1].x < fixedX0 && p[2].x < fixedX0) return;
    if (p[0].y < fixedY0 && p[1].y < fixedY0 && p[2].y < fixedY0) return;
    if (p[0].y >= fixedY1 && p[1].y >= fixedY1 && p[2].y >= fixedY1) return;

    // The edges go to the three slots, not to the store, which is left empty.
    ResetEdgeStore(context);
    work.edgeCount = 0;
    work.edges[2].firstRow = INT32_MAX;
    AddTriangleEdge(context, p[0], p[1], (edgeFlags & 1) != 0, clip);
    AddTriangleEdge(context, p[2], p[1], (edgeFlags & 2) != 0, clip);
    AddTriangleEdge(context, p[2], p[0], (edgeFlags & 4) != 0, clip);
    if (work.edgeCount < 2) return;

    // The edge that starts last (at the middle corner, or the empty slot) goes to the end: the third edge.
    OrderByFirstRow(work.edges[0], work.edges[1]);
    OrderByFirstRow(work.edges[1], work.edges[2]);
    const TriangleEdgeRecord& third = work.edges[2];
    const int64_t centre0 = XAtRowCentre(work.edges[0]), centre1 = XAtRowCentre(work.edges[1]);
    const int64_t apart = centre0 - centre1;
    const bool firstIsLeft =
        apart > 4 || apart < -4 ? centre0 < centre1 : work.edges[0].rowStep <= work.edges[1].rowStep;
    work.left = firstIsLeft ? work.edges[0] : work.edges[1];
    work.right = firstIsLeft ? work.edges[1] : work.edges[0];
    work.thirdReplacesLeft = work.left.lastRow <= work.right.lastRow ? 1 : 0;

    const int32_t lastRow = work.left.lastRow > work.right.lastRow ? work.left.lastRow : work.right.lastRow;
    const IntRect box =
        Intersect({FloorToPixel(context.fillBounds.x0), work.left.firstRow, CeilToPixel(context.fillBounds.x1), lastRow + 1},
                  clip);
    if (IsEmpty(box)) return;
    context.fillBounds = box;
    PrefetchFirstRows(context);
    if (GrowsChangedBox(context)) IncludeInChangedBox(context.changedBox, box);

    context.antialiasActive = context.antialiasRequested;
    SetUpPlotRoutines(context);
    const RowCursor first = context.fillStartRoutine(context);
    StartCoverageRange(context);
    WalkRows<RowIntervalIgnored>(context, first, [&](const RowCursor& cursor, bool) {
        ClearCoverageRow(context);
        if (cursor.row == third.firstRow) (work.thirdReplacesLeft != 0 ? work.left : work.right) = third;
        for (int32_t subRow = 0; subRow < CoarseSubRowsPerRow; ++subRow) {
            AddTriangleSubRow(context, subRow == 0, fixedX0, fixedX1);
        }
        // An anti-aliased edge has now moved five sub-rows, an aliased one its row.
        work.left.x += work.left.step;
        work.right.x += work.right.step;
        context.lineStartRoutine(context, cursor);
        PlotCoverageRow(context, cursor);
    });
    context.fillEndRoutine(context);
}

// The flat and blend fills keep the default row routines, a line start that does nothing and a line end that
// steps to the next row: the box's row loop then calls only the span routine.
bool HasPlainRowRoutines(const Context& context) {
    return context.referenceRoads == 0 && context.lineStartRoutine == DoNothingLineStart &&
           context.lineEndRoutine == AdvanceRow;
}

// WalkRows for the default row routines: neither is called, the next row is one stride on.
template <class PaintRow>
void WalkPlainRows(Context& context, RowCursor cursor, PaintRow paintRow) {
    for (int32_t y = context.fillBounds.y0; y < context.fillBounds.y1; ++y) {
        cursor.row = y;
        paintRow(cursor, CountDownLineInterval(context));
        cursor.address = NextRowAddress(context, cursor.address);
    }
}

void FillPixelBoxRows(Context& context, RowCursor first, const IntRect& box) {
    WalkPlainRows(context, first, [&context, &box](const RowCursor& cursor, bool painted) {
        PrefetchRowAhead(context, cursor);
        if (painted) context.spanRoutine(context, cursor.address, box.x0, box.x1, cursor.row);
    });
}

// The box form of a span routine: every row of the box painted as the routine paints it, what the routine
// works out per call made once for the box.
using BoxSpanRoutine = void (*)(const Context& context, uint8_t* firstRow, const IntRect& box);

// A flat mix's box: no routine is called per row, and the rows take the blocks of their one length. No row is
// asked for ahead: with so little work a row, the processor's own prefetching does better.
template <class Op, bool alpha, blend_detail::SpanBlocks blocks, int32_t eights = 0>
__attribute__((target("avx2"))) void MixFlatBoxRows(const Context& context, uint8_t* row, const IntRect& box) {
    const FlatRowMix<Op, alpha> mix(context);
    const uint64_t stride = static_cast<uint64_t>(context.bitmapStride);
    const int32_t x0 = box.x0, x1 = box.x1;
    for (int32_t y = box.y0; y < box.y1; ++y) {
        mix.template Mix<blocks, eights>(row, x0, x1);
        row = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(row) + stride);
    }
}

// Rows of up to four blocks take them without a loop.
template <class Op, bool alpha>
void MixFlatBox(const Context& context, uint8_t* row, const IntRect& box) {
    using blend_detail::SpanBlocks;
    const int32_t width = box.x1 - box.x0;
    const auto inEights = [&](auto rows) {
        switch ((width + 7) / 8) {
        case 1: return rows.template operator()<1>();
        case 2: return rows.template operator()<2>();
        case 3: return rows.template operator()<3>();
        case 4: return rows.template operator()<4>();
        default: return rows.template operator()<0>();
        }
    };
    switch (blend_detail::GetSpanBlocks(width)) {
    case SpanBlocks::None: return;
    case SpanBlocks::Masked: return MixFlatBoxRows<Op, alpha, SpanBlocks::Masked>(context, row, box);
    case SpanBlocks::TwoFours: return MixFlatBoxRows<Op, alpha, SpanBlocks::TwoFours>(context, row, box);
    case SpanBlocks::Eights:
        return inEights([&]<int32_t eights>() { MixFlatBoxRows<Op, alpha, SpanBlocks::Eights, eights>(context, row, box); });
    case SpanBlocks::EightsOverlapped:
        return inEights([&]<int32_t eights>() {
            // A span of one block is never overlapped: it has eight pixels.
            if constexpr (eights != 1) MixFlatBoxRows<Op, alpha, SpanBlocks::EightsOverlapped, eights>(context, row, box);
        });
    }
}

// The span routines with a box form, each of which has AVX2 to run.
struct BoxSpanRoad {
    SpanRoutine span;
    BoxSpanRoutine box;
};
constexpr BoxSpanRoad BoxSpanRoadTable[] = {
    {BlendMixFlat, MixFlatBox<MixOperator, false>},
    {BlendMixFlatAlpha, MixFlatBox<MixOperator, true>},
};

// The box form of the request's span routine where the box's every row is painted through it alone: the
// default row routines, no line skipped, no plain road asked for.
BoxSpanRoutine FindBoxSpanRoutine(const Context& context) {
    if (!HasPlainRowRoutines(context) || context.scanlineInterleave.interval != 1 || !HasAvx2(context)) {
        return nullptr;
    }
    for (const BoxSpanRoad& road : BoxSpanRoadTable) {
        if (road.span == context.spanRoutine) return road.box;
    }
    return nullptr;
}

}  // namespace

void FillPixelBox(Context& context, const IntRect& requested) {
    const IntRect box = Intersect(requested, GetPaintingBounds(context));
    if (IsEmpty(box)) return;
    context.fillBounds = box;
    if (GrowsChangedBox(context)) IncludeInChangedBox(context.changedBox, box);
    const uint32_t regionType = GetClipRegionType(context);
    if (regionType != 0) {
        PrefetchFirstRows(context);
        FillBoxThroughRegion(context, regionType);
        return;
    }

    context.antialiasActive = 0;
    SetUpPlotRoutines(context);
    const RowCursor first = context.fillStartRoutine(context);
    ResetLineIntervalCounter(context, first.row);
    if (const BoxSpanRoutine boxSpan = FindBoxSpanRoutine(context)) {
        // Every row is painted, so the interval's count stays where its reset left it.
        boxSpan(context, first.address, box);
        context.fillEndRoutine(context);
        return;
    }
    // The roads that call routines per row ask for their first rows before they start.
    PrefetchFirstRows(context);
    if (HasPlainRowRoutines(context)) {
        FillPixelBoxRows(context, first, box);
        context.fillEndRoutine(context);
        return;
    }
    // Every row costs the line routines; the interval decides which rows get their span.
    WalkRows(context, first, [&context, &box](const RowCursor& cursor, bool painted) {
        context.lineStartRoutine(context, cursor);
        if (painted) context.spanRoutine(context, cursor.address, box.x0, box.x1, cursor.row);
    });
    context.fillEndRoutine(context);
}

namespace {

// The device box of four points that go round an upright rectangle, as its path's edges would bound it.
bool FindUprightBox(const PathPoint (&p)[4], IntRect& box) {
    const bool acrossFirst = p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
    const bool downFirst = p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
    if (!acrossFirst && !downFirst) return false;
    box = {p[0].x < p[2].x ? p[0].x : p[2].x, p[0].y < p[2].y ? p[0].y : p[2].y, p[0].x < p[2].x ? p[2].x : p[0].x,
           p[0].y < p[2].y ? p[2].y : p[0].y};
    return box.x0 < box.x1 && box.y0 < box.y1;
}

// On the coarse grid (five sub-rows of 4096 units to a row of 16384, y scaled by 5/4), as the edge store
// counts them: the first sub-row whose centre an upright edge from device y reaches, and the last one whose
// centre lies above an edge's end at device y.
int64_t FirstSubRowFrom(int64_t y) {
    const int64_t scaled = y + (y >> 2);
    return (scaled >> 12) + ((scaled & 4095) >= 2048 ? 1 : 0);
}
int64_t LastSubRowBefore(int64_t y) {
    const int64_t scaled = y + (y >> 2);
    return (scaled >> 12) - 1 + ((scaled & 4095) >= 2048 ? 1 : 0);
}

// PlotCoverageRow with the fully covered pixels [fullX0, fullX1) given to `fullPlot`: the span routine fills
// the whole row's colours, the coverage plotter mixes the pixels on either side.
void PlotBoxRow(Context& context, const RowCursor& cursor, CoveragePlotRoutine fullPlot, int32_t fullX0,
                int32_t fullX1) {
    const int32_t firstX = FloorToPixel(context.coverageRange[0]);
    const int32_t endX = CeilToPixel(context.coverageRange[1]);
    if (firstX >= endX) return;
    if (context.spanRoutine != DoNothingSpan) {
        context.spanRoutine(context, reinterpret_cast<uint8_t*>(context.spanBuffer), firstX, endX, cursor.row);
    }
    // The plotter takes a side whole by four pixels, so the sides' part-covered columns are widened to four
    // into the full run, whose pixels it paints as the full form does.
    const int32_t wideLeft = firstX + 4, wideRight = endX - 4;
    const int32_t from = fullX0 > wideLeft ? fullX0 : fullX0 > firstX ? wideLeft : firstX;
    const int32_t to = fullX1 < wideRight ? fullX1 : fullX1 < endX ? wideRight : endX;
    if (from >= to) {
        context.coveragePlotRoutine(context, cursor.address, firstX, endX, cursor.row);
        return;
    }
    if (firstX < from) context.coveragePlotRoutine(context, cursor.address, firstX, from, cursor.row);
    fullPlot(context, cursor.address, from, to, cursor.row);
    if (to < endX) context.coveragePlotRoutine(context, cursor.address, to, endX, cursor.row);
}

}  // namespace

bool FillUprightBoxPath(Context& context, const PathPoint* points, const uint8_t* types, int32_t count) {
    // The coarse coverage road without a region, under a rule that paints inside, on a destination in view.
    if (context.referenceRoads != 0 || count != 4 || context.antialiasActive == 0 || context.fineAntialias != 0 ||
        context.clipRegion != nullptr || IsInverse(context) || context.fillStyle == FillStyleRegion ||
        context.fillPixelSnapping != 0 || context.windingRule > WindingInverseNonZero || !IsAntialiasedPlot(context)) {
        return false;
    }
    // One figure of three lines, closed or not: the path walk closes it either way.
    if (points == nullptr || types == nullptr || types[0] != PT_MOVETO || types[1] != PT_LINETO ||
        types[2] != PT_LINETO || (types[3] & ~PT_CLOSEFIGURE) != PT_LINETO) {
        return false;
    }
    PathPoint device[4];
    for (int32_t i = 0; i < 4; ++i) device[i] = TransformPoint(context, points[i]);
    IntRect box;
    if (!FindUprightBox(device, box)) return false;
    // Inside the painting bounds, where no edge or span would be cut.
    const IntRect painting = GetPaintingBounds(context);
    if (int64_t{box.x0} < int64_t{painting.x0} * DeviceUnitsPerPixel ||
        int64_t{box.x1} > int64_t{painting.x1} * DeviceUnitsPerPixel ||
        int64_t{box.y0} < int64_t{painting.y0} * DeviceUnitsPerPixel ||
        int64_t{box.y1} > int64_t{painting.y1} * DeviceUnitsPerPixel) {
        return false;
    }

    // What the path walk leaves: an empty store, the figure's start and the edges' device bounds.
    ResetEdgeStore(context);
    context.figureStart[0] = device[0].x;
    context.figureStart[1] = device[0].y;
    context.fillBounds = box;
    // The two upright edges cover the same sub-rows; the level ones none. Without a sub-row there are no
    // edges, and nothing is painted or grown.
    const int64_t firstSubRow = FirstSubRowFrom(box.y0);
    const int64_t lastSubRow = LastSubRowBefore(box.y1);
    if (lastSubRow < 0 || firstSubRow > lastSubRow) return true;
    // As the scan box is prepared, with no edges to sort: inside the painting bounds, the box rounded
    // outward is its own cut.
    context.fillBounds = OutwardToPixels(box);
    PrefetchFirstRows(context);
    if (GrowsChangedBox(context)) IncludeInChangedBox(context.changedBox, context.fillBounds);

    context.subScanlineStepping = 0;
    SetUpPlotRoutines(context);
    CheckCoverageRoad(context);
    const RowCursor first = context.fillStartRoutine(context);
    ResetLineIntervalCounter(context, first.row);
    StartCoverageRange(context);
    // Each sub-row inside the box adds the span between the two edges; a row whose five sub-rows all lie
    // inside has the coverage of the row before it, which is still in the buffer.
    bool wholeRowInBuffer = false;
    // In such a row the pixels whose sub-row share is whole (17 steps of 17 at 51 a sub-row) are at 255: the
    // plotter's full-coverage form paints them without reading the coverage.
    const CoveragePlotRoutine fullPlot =
        context.coverageAddRoutine == AddCoverage51 ? GetFullCoveragePlotter(context.coveragePlotRoutine) : nullptr;
    // A narrow box's rows go to the plotter whole: three calls would cost more than its scan.
    constexpr int64_t MinFullRun = 16;
    const int64_t fullX0 = (((17 * int64_t{box.x0} + 8192) >> 14) + 16) / 17;
    const int64_t fullX1 = ((17 * int64_t{box.x1} + 8192) >> 14) / 17;
    const bool wideRows = GetPrefetchDistance(context, context.fillBounds.x0, context.fillBounds.x1) == 0;
    // With the default row routines a flat 32-bit plot's rows of that kind take one prepared mix each.
    BoxRowMix rowMix;
    bool rowMixTried = false, rowMixReady = false;
    const auto paintRow = [&](const RowCursor& cursor, bool painted, auto plainRows) {
        const int64_t rowFirst = int64_t{CoarseSubRowsPerRow} * cursor.row;
        const int64_t rowLast = rowFirst + CoarseSubRowsPerRow - 1;
        const int64_t from = rowFirst > firstSubRow ? rowFirst : firstSubRow;
        const int64_t to = rowLast < lastSubRow ? rowLast : lastSubRow;
        const bool wholeRow = from == rowFirst && to == rowLast;
        if (painted && !(wholeRow && wholeRowInBuffer)) {
            wholeRowInBuffer = wholeRow;
            ClearCoverageRow(context);
            for (int64_t subRow = from; subRow <= to; ++subRow) context.coverageAddRoutine(context, box.x0, box.x1);
        }
        if constexpr (!decltype(plainRows)::value) context.lineStartRoutine(context, cursor);
        if (!painted) return;
        if (wholeRow && fullPlot != nullptr && fullX1 - fullX0 >= MinFullRun) {
            // The mix reads a wide row's two end pixels: the next row's are asked for now.
            if (wideRows && cursor.row + 1 < context.fillBounds.y1) {
                PrefetchRowSpan(context, cursor.address, 1, context.fillBounds.x0, context.fillBounds.x1);
            }
            PrefetchRowAhead(context, cursor);
            if constexpr (decltype(plainRows)::value) {
                // The row's mix is prepared on the first such row, whose coverage every later one shares.
                if (!rowMixTried) {
                    rowMixTried = true;
                    rowMixReady = context.spanRoutine == DoNothingSpan &&
                                  PrepareBoxRowMix(context, context.coveragePlotRoutine,
                                                   FloorToPixel(context.coverageRange[0]),
                                                   CeilToPixel(context.coverageRange[1]), static_cast<int32_t>(fullX0),
                                                   static_cast<int32_t>(fullX1), rowMix);
                }
                if (rowMixReady) return PlotBoxRowMix(context, rowMix, cursor.address);
            }
            PlotBoxRow(context, cursor, fullPlot, static_cast<int32_t>(fullX0), static_cast<int32_t>(fullX1));
        } else {
            PlotCoverageRow(context, cursor);
        }
    };
    // With the default row routines the line start, which does nothing, is not called.
    if (HasPlainRowRoutines(context)) {
        WalkPlainRows(context, first, [&](const RowCursor& cursor, bool painted) {
            paintRow(cursor, painted, std::true_type{});
        });
    } else {
        WalkRows(context, first, [&](const RowCursor& cursor, bool painted) {
            paintRow(cursor, painted, std::false_type{});
        });
    }
    context.fillEndRoutine(context);
    return true;
}

void AddTriangleEdge(Context& context, PathPoint a, PathPoint b, bool antialiased, const IntRect& clip) {
    const int64_t top = int64_t{clip.y0} * DeviceUnitsPerPixel;
    const int64_t bottom = int64_t{clip.y1} * DeviceUnitsPerPixel;
    // Before the row test: an edge that crosses no row centre still widens the bounds.
    if (OrderEdgeEnds(context, a, b, top, bottom) == 0) return;
    const int32_t leftX = a.x < b.x ? a.x : b.x;
    const int32_t rightX = a.x < b.x ? b.x : a.x;

    const int64_t dx = int64_t{b.x} - a.x;
    const int64_t dy = int64_t{b.y} - a.y;
    const int64_t offset = a.y & 16383;  // A.y within its row
    TriangleEdgeRecord edge{};
    // The steps are converted in the current rounding mode, as i32 steps are, but into 64 bits: where an i32
    // step would have left its range the edge keeps its true slope. A level edge (dy = 0) is dropped below.
    if (!antialiased) {
        edge.step = dy == 0 ? 0 : ConvertToInt64(static_cast<double>(dx) * 16384.0 / static_cast<double>(dy));
        edge.x = a.x - (((offset - 8192) * edge.step) >> 14);
        edge.rowStep = edge.step;
    } else {
        // y on the grid of five sub-rows of 4096 per row, x taken at sub-row 0 of A's row.
        const int64_t scaledDy = dy + (dy >> 2);
        edge.step = dy == 0 ? 0 : ConvertToInt64(static_cast<double>(dx) * 4096.0 / static_cast<double>(scaledDy));
        const int64_t fromSubRow0 = offset + ((offset - 8192) >> 2);
        edge.x = a.x - ((fromSubRow0 * edge.step) >> 12);
        edge.rowStep = CoarseSubRowsPerRow * edge.step;
        edge.minX = leftX;
        edge.maxX = rightX;
        edge.antialiased = 1;
    }
    int64_t firstRow = a.y >> 14;
    if (offset >= 8192) {
        ++firstRow;
        edge.x += edge.rowStep;
    }
    const int64_t lastRow = (b.y >> 14) - 1 + ((b.y & 16383) >= 8192 ? 1 : 0);
    // An edge that ends above the clip top is dropped before its x is carried down to it.
    if (lastRow < clip.y0 || firstRow > lastRow) return;
    if (firstRow < clip.y0) {
        edge.x += (clip.y0 - firstRow) * edge.rowStep;
        firstRow = clip.y0;
    }
    edge.firstRow = static_cast<int32_t>(firstRow);
    edge.lastRow = static_cast<int32_t>(lastRow);
    FillTriangleWork& work = context.fillTriangleWork;
    work.edges[work.edgeCount++] = edge;
}

void AddTriangleSubRow(Context& context, bool firstSubRow, int32_t clipFixedX0, int32_t clipFixedX1) {
    FillTriangleWork& work = context.fillTriangleWork;
    if (!firstSubRow) {
        if (work.left.antialiased != 0) work.left.x += work.left.step;
        if (work.right.antialiased != 0) work.right.x += work.right.step;
    }
    int64_t left = SubRowEnd(work.left);
    if (left >= clipFixedX1) return;
    int64_t right = SubRowEnd(work.right);
    if (left < clipFixedX0) left = clipFixedX0;
    if (right > clipFixedX1) right = clipFixedX1;
    if (left < right) context.coverageAddRoutine(context, static_cast<int32_t>(left), static_cast<int32_t>(right));
}

}  // namespace gravure

using namespace gravure;

extern "C" {

int32_t FillRectangle(Context* context, const PathPoint* corners) {
    return RunExport(context, [&](Context& c) {
        if (corners == nullptr) return 0;
        // Only the two given corners are transformed: under rotation this is the box of those two points.
        PathPoint low = TransformPoint(c, corners[0]);
        PathPoint high = TransformPoint(c, corners[1]);
        if (low.x > high.x) {
            const int32_t kept = low.x;
            low.x = high.x;
            high.x = kept;
        }
        if (low.y > high.y) {
            const int32_t kept = low.y;
            low.y = high.y;
            high.y = kept;
        }
        // Column i is inside when x0 < i x 16384 + 8192 <= x1, the centre rule of the path fill.
        FillPixelBox(c, {RoundToPixel(low.x), RoundToPixel(low.y), RoundToPixel(high.x), RoundToPixel(high.y)});
        return 0;
    });
}

int32_t FillPoint(Context* context, const PathPoint* point) {
    return RunExport(context, [&](Context& c) {
        if (point == nullptr) return 0;
        const PathPoint device = TransformPoint(c, *point);
        // The pixel that holds the point, not rounded.
        const int32_t x = device.x >> 14, y = device.y >> 14;
        const IntRect clip = GetPaintingBounds(c);
        if (x < clip.x0 || x >= clip.x1 || y < clip.y0 || y >= clip.y1) return 0;
        const IntRect box{x, y, x + 1, y + 1};
        c.fillBounds = box;
        if (c.fillStyle != FillStyleHitTest && !c.captureActive) IncludeInChangedBox(c.changedBox, box);  // region requests grow it too
        const uint32_t regionType = GetClipRegionType(c);
        if (regionType != 0) {
            FillBoxThroughRegion(c, regionType);
            return 0;
        }

        c.antialiasActive = 0;
        SetUpPlotRoutines(c);
        const RowCursor cursor = c.fillStartRoutine(c);
        ResetLineIntervalCounter(c, y);
        if (CountDownLineInterval(c)) {
            c.lineStartRoutine(c, cursor);
            c.spanRoutine(c, cursor.address, x, x + 1, y);
            c.lineEndRoutine(c, cursor);
        }
        c.fillEndRoutine(c);
        return 0;
    });
}

int32_t FillTriangle(Context* context, const PathPoint* corner0, const PathPoint* corner1, const PathPoint* corner2,
                     uint32_t edgeFlags) {
    return RunExport(context, [&](Context& c) {
        if (corner0 == nullptr || corner1 == nullptr || corner2 == nullptr) RaiseError(c, ErrorBadParameters);
        const PathPoint* const corners[3] = {corner0, corner1, corner2};
        // The own road needs the coverage stages, which the plot set-up prepares from 2 bits per pixel up, and
        // no clip region: its sub-row spans are not cut by one, so such a triangle takes the path road.
        c.antialiasActive = c.antialiasRequested;
        if ((edgeFlags & 7) != 0 && c.clipRegion == nullptr && IsAntialiasedPlot(c)) {
            FillTriangleAntialiased(c, corners, edgeFlags);
        } else {
            FillTriangleAsPath(c, corners);
        }
        return 0;
    });
}

}  // extern "C"
