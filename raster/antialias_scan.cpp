#include "raster/antialias_scan.h"

#include <algorithm>
#include <cstring>

#include "context/destination.h"
#include "context/export_frame.h"
#include "context/memory.h"
#include "raster/coverage_adders.h"
#include "raster/edge_store.h"
#include "raster/plot_setup.h"
#include "raster/region_clip.h"
#include "raster/regions.h"
#include "raster/winding_runs.h"

namespace gravure {
namespace {

constexpr SubScanlineWalkRoutine DoNothingSubRow = &DoNothing<int32_t>;

template <uint8_t rule>
void WalkSubScanline(Context& context, int32_t subRow) {
    AdvanceSubScanline(context, subRow);
    const DeviceRange clip = GetPaintingRange(context);
    EmitWindingRuns<rule>(
        context, clip.x0, clip.x1, [](const EdgeRecord& edge) { return edge.x; },
        [&context](int32_t left, int32_t right) { context.coverageAddRoutine(context, left, right); });
    if (context.subScanlineEndRoutine != DoNothingSubRow) context.subScanlineEndRoutine(context, subRow);
}

// The box road has no edges: the active list may still hold a finished request's pointers, and the edge
// store may belong to an edge list being built, so neither is touched there.
bool HasEdges(const Context& context) { return context.windingRule != WindingRectangle; }

void RecordSubPixelRegion(Context& context) {
    context.fillStartRoutine(context);
    StartCoverageRange(context);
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

// A box of two upright edges under a non-inverse rule, unless the plain road is asked for: every pixel row whose sub-rows
// all lie between the edges' first and last sub-row gets the same coverage, so after the first such row the
// buffer stays as it is and only the edges step.
struct UprightBox {
    bool found = false;
    int32_t firstSubRow = 0, lastSubRow = 0;
    bool Covers(int32_t firstSubRowOfRow, int32_t subRows) const {
        return found && firstSubRowOfRow >= firstSubRow && firstSubRowOfRow + subRows - 1 <= lastSubRow;
    }
};

UprightBox FindUprightBox(const Context& context) {
    const bool edgeWalk = context.subScanlineWalkRoutine == WalkSubScanlineEvenOdd ||
                          context.subScanlineWalkRoutine == WalkSubScanlineNonZero;
    if (context.referenceRoads != 0 || !edgeWalk || context.clipRegion != nullptr || context.subScanlineStepping != 0 ||
        context.shortEdgeRecords == 0 || context.edgeCount != 2) {
        return {};
    }
    const EdgeRecord& a = *context.edgePointerList[1];
    const EdgeRecord& b = *context.edgePointerList[2];
    if (a.step != 0 || b.step != 0 || a.firstRow != b.firstRow || LastRow(a) != LastRow(b)) return {};
    return {true, a.firstRow, LastRow(a)};
}

// No byte carries into its neighbour: within a sub-row the spans come in increasing x without overlap, so
// their shares of a pixel sum to at most the per-sub-row value, and a row's sub-rows to at most 255 (or 25).
// `walkSubRows(firstSubRow)` adds a painted row's sub-rows, `skipSubRows(firstSubRow)` moves the edges (and
// a region's sub-row stream) through a skipped row's. With `rowsWritten`, walkSubRows writes every word of its
// row's coverage range, so the words the row before left need no clearing.
template <class WalkSubRows, class SkipSubRows>
void ScanCoverageRows(Context& context, RowCursor first, RowEdgeAdvanceRoutine advanceEdges, WalkSubRows walkSubRows,
                      SkipSubRows skipSubRows, bool rowsWritten = false) {
    const int32_t subRows = SubRowsPerRow(context);
    const UprightBox box = FindUprightBox(context);
    bool boxRowInBuffer = false;
    WalkRows(context, first, [&](const RowCursor& cursor, bool painted) {
        if (advanceEdges != nullptr) advanceEdges(context, cursor.row);
        const int32_t firstSubRow = subRows * cursor.row;
        const bool wholeBoxRow = box.Covers(firstSubRow, subRows);
        if (wholeBoxRow && boxRowInBuffer) {
            // Upright edges inside their sub-rows do not move, and no region stream runs beside them.
            context.lineStartRoutine(context, cursor);
            if (painted) PlotCoverageRow(context, cursor);
            return;
        }
        if (!painted) {
            skipSubRows(firstSubRow);
            context.lineStartRoutine(context, cursor);
            return;
        }
        boxRowInBuffer = wholeBoxRow;
        if (rowsWritten) {
            context.coverageRange[0] = EmptyCoverageStart;
            context.coverageRange[1] = EmptyCoverageEnd;
        } else {
            ClearCoverageRow(context);
        }
        walkSubRows(firstSubRow);
        context.lineStartRoutine(context, cursor);
        PlotCoverageRow(context, cursor);
    });
}

void ScanPlainCoverageRows(Context& context, RowCursor first, RowEdgeAdvanceRoutine advanceEdges) {
    const bool fine = context.fineAntialias != 0;
    // Without a clip region the clipped adders were never chosen, so their slot is left alone.
    const bool clipped = context.clipRegion != nullptr;
    const int32_t subRows = SubRowsPerRow(context);
    const auto walkSubRows = [&](int32_t firstSubRow) {
        for (int32_t i = 0; i < subRows; ++i) {
            if (fine) {
                // Sub-rows 3 and 7 add 24 per covered pixel, the other nine 23: 255 in all.
                if (i == 3 || i == 7) {
                    context.coverageAddRoutine = context.coverageAddRoutineB;
                    if (clipped) context.clipCoverageAddRoutine = context.clipCoverageAddRoutineB;
                } else if (i == 4 || i == 8) {
                    context.coverageAddRoutine = context.coverageAddRoutineA;
                    if (clipped) context.clipCoverageAddRoutine = context.clipCoverageAddRoutineA;
                }
            }
            context.subScanlineWalkRoutine(context, firstSubRow + i);
        }
    };
    const auto skipSubRows = [&](int32_t firstSubRow) {
        for (int32_t i = 0; i < subRows; ++i) AdvanceSubScanline(context, firstSubRow + i);
    };
    ScanCoverageRows(context, first, advanceEdges, walkSubRows, skipSubRows);
}

// The adds of one sub-row of the fused road by its index in the row, into the row's coverage cells: one adder
// throughout, or the fine mode's 23 and 24 (sub-rows 3 and 7).
template <uint32_t steps, uint32_t full>
struct CoarseSubRowAdds {
    static constexpr int32_t SubRows = CoarseSubRowsPerRow;
    [[gnu::flatten]] static void Add(int32_t, CoverageCell* cells, int32_t start, int32_t end) {
        AddCoverageCells<steps, full>(cells, start, end);
    }
};
struct FineSubRowAdds {
    static constexpr int32_t SubRows = FineSubRowsPerRow;
    [[gnu::flatten]] static void Add(int32_t subRowOfRow, CoverageCell* cells, int32_t start, int32_t end) {
        if (subRowOfRow == 3 || subRowOfRow == 7) {
            AddCoverageCells<12, 24>(cells, start, end);
        } else {
            AddCoverageCells<11, 23>(cells, start, end);
        }
    }
};

// The common scan in one loop: no clip region or recording, edges stepped per sub-row, the adder known by
// format. What the walkers, the adders and the sub-row advance do through their slots is done here inline,
// with the painting range read once and the coverage range kept in hand over a row. The spans go into coverage
// cells, a row's words are written from them once its sub-rows are in. With `copied`, lists of four edges or
// more are stepped in an ActiveEdgeCopy.
template <uint8_t rule, class Adds, bool copied>
void ScanFusedCoverageRows(Context& context, RowCursor first) {
    const DeviceRange clip = GetPaintingRange(context);
    uint8_t* const buffer = context.coverageBuffer;
    CoverageCell* const cells = StartCoverageCells(context);
    ActiveEdgeStepper edges(context);
    // The copy's runs, found from the directions alone, are found again only when the order changes.
    ActiveEdgeCopy copy;
    uint8_t firstEdges[ActiveEdgeCopy::Capacity / 2], lastEdges[ActiveEdgeCopy::Capacity / 2];
    size_t runs = 0;
    const auto findRuns = [&] {
        runs = FindWindingRuns<(rule & 1) != 0>(copy.Directions(), copy.Count(), firstEdges, lastEdges);
    };
    // Brings the edges to `subRow`; true when they stand in the copy.
    const auto stepTo = [&](int32_t subRow) {
        if (copy.Loaded()) {
            if (subRow <= copy.QuietEnd()) {
                // Even-odd runs are the pairs whatever the order.
                if (copy.Step() && (rule & 1) != 0) findRuns();
                return true;
            }
            const ActiveEdgeCopy::RowResult result = copy.Event(context, subRow);
            if (result == ActiveEdgeCopy::RowCopied) {
                findRuns();
                return true;
            }
            if (result == ActiveEdgeCopy::RowHandedBack) return false;
        }
        edges.Advance(subRow);
        if (!copy.Load(context)) return false;
        findRuns();
        return true;
    };
    const auto walkSubRows = [&](int32_t firstSubRow) {
        int32_t rangeStart = context.coverageRange[0], rangeEnd = context.coverageRange[1];
        int32_t i = 0;
        const auto add = [&](int32_t start, int32_t end) {
            rangeStart = start < rangeStart ? start : rangeStart;
            rangeEnd = end > rangeEnd ? end : rangeEnd;
            Adds::Add(i, cells, start, end);
        };
        const auto exactX = [](const EdgeRecord& edge) { return edge.x; };
        while (i < Adds::SubRows) {
            const int64_t quietEnd = edges.QuietEnd();
            if ((copied && copy.Loaded()) || edges.QuietEndCount() != 2 || firstSubRow + i > quietEnd) {
                if constexpr (copied) {
                    if (stepTo(firstSubRow + i)) {
                        EmitFoundRuns<rule>(copy.Positions(), firstEdges, lastEdges, runs, clip.x0, clip.x1, add);
                        ++i;
                        continue;
                    }
                } else {
                    edges.Advance(firstSubRow + i);
                }
                EmitWindingRuns<rule>(context, clip.x0, clip.x1, exactX, add);
                ++i;
                continue;
            }
            // A lone pair through its quiet sub-rows: stepped in copies that stay in registers.
            const int64_t quietSubRows = quietEnd - firstSubRow + 1;
            const int32_t stop = quietSubRows < Adds::SubRows ? static_cast<int32_t>(quietSubRows) : Adds::SubRows;
            EdgeRecord** const active = context.activeEdges;
            EdgeRecord* records[2] = {active[0], active[1]};
            EdgeRecord pair[2] = {*records[0], *records[1]};
            EdgeRecord* const list[3] = {&pair[0], &pair[1], nullptr};
            for (; i < stop; ++i) {
                if (StepLonePair(pair[0], pair[1])) {
                    std::swap(pair[0], pair[1]);
                    std::swap(records[0], records[1]);
                }
                EmitWindingRunsOf<rule>(context, list, clip.x0, clip.x1, exactX, add);
            }
            records[0]->x = pair[0].x;
            records[1]->x = pair[1].x;
            active[0] = records[0];
            active[1] = records[1];
        }
        context.coverageRange[0] = rangeStart;
        context.coverageRange[1] = rangeEnd;
        if (rangeStart <= rangeEnd) SettleCoverageCells(buffer, cells, rangeStart, rangeEnd);
    };
    const auto skipSubRows = [&](int32_t firstSubRow) {
        for (int32_t i = 0; i < Adds::SubRows; ++i) {
            if constexpr (copied) {
                stepTo(firstSubRow + i);
            } else {
                edges.Advance(firstSubRow + i);
            }
        }
    };
    ScanCoverageRows(context, first, nullptr, walkSubRows, skipSubRows, true);
    if (copied && copy.Loaded()) copy.WriteBack(context);
    EndCoverageCells(context);
}

using FusedScan = void (*)(Context& context, RowCursor first);

template <class Adds>
FusedScan FusedScanByRule(uint8_t rule, bool copied) {
    constexpr FusedScan byRule[2][4] = {
        {
            ScanFusedCoverageRows<WindingEvenOdd, Adds, false>,
            ScanFusedCoverageRows<WindingNonZero, Adds, false>,
            ScanFusedCoverageRows<WindingInverseEvenOdd, Adds, false>,
            ScanFusedCoverageRows<WindingInverseNonZero, Adds, false>,
        },
        {
            ScanFusedCoverageRows<WindingEvenOdd, Adds, true>,
            ScanFusedCoverageRows<WindingNonZero, Adds, true>,
            ScanFusedCoverageRows<WindingInverseEvenOdd, Adds, true>,
            ScanFusedCoverageRows<WindingInverseNonZero, Adds, true>,
        },
    };
    return byRule[copied ? 1 : 0][rule];
}

// Tall shapes, or fairly tall ones of many edges, step their longer lists in a copy: on smaller ones edges
// end, join or cross every few sub-rows, and the records' own sorts cost less than setting up and keeping a
// copy.
constexpr int64_t CopiedListRows = 48;
constexpr int64_t CopiedManyEdgeRows = 16;
constexpr uint32_t CopiedManyEdges = 24;

// The fused road where the slots hold what it does inline; null for every other scan and under referenceRoads.
FusedScan ChooseFusedScan(const Context& context, RowEdgeAdvanceRoutine advanceEdges) {
    if (context.referenceRoads != 0 || advanceEdges != nullptr || context.clipRegion != nullptr ||
        context.subScanlineStepping != 0 || context.shortEdgeRecords == 0 || context.windingRule >= WindingRectangle ||
        context.subScanlineWalkRoutine != SubScanlineWalkerTable[context.windingRule] ||
        context.subScanlineAdvanceRoutine != DoNothingSubRow || context.subScanlineEndRoutine != DoNothingSubRow) {
        return nullptr;
    }
    const int64_t rows = int64_t{context.fillBounds.y1} - context.fillBounds.y0;
    const bool copied =
        rows >= CopiedListRows || (rows >= CopiedManyEdgeRows && context.edgeCount >= CopiedManyEdges);
    if (context.fineAntialias != 0) {
        const bool fineAdders = context.coverageAddRoutineA == AddCoverage23 &&
                                context.coverageAddRoutineB == AddCoverage24 &&
                                context.coverageAddRoutine == AddCoverage23;
        return fineAdders ? FusedScanByRule<FineSubRowAdds>(context.windingRule, copied) : nullptr;
    }
    const uint8_t rule = context.windingRule;
    if (context.coverageAddRoutine == AddCoverage51) return FusedScanByRule<CoarseSubRowAdds<17, 51>>(rule, copied);
    if (context.coverageAddRoutine == AddCoverage5) return FusedScanByRule<CoarseSubRowAdds<5, 5>>(rule, copied);
    return nullptr;
}

}  // namespace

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
    StartCoverageRange(context);
    context.subScanlineEndRoutine = DoNothingSubRow;
    InstallCoverageAdders(context);
    if (const FusedScan fused = ChooseFusedScan(context, advanceEdges)) {
        fused(context, first);
        return;
    }
    ScanPlainCoverageRows(context, first, advanceEdges);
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

void ScanAntialiased(Context& context) {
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

void ScanAntialiasedBox(Context& context) {
    // The box is already clipped; cutting it to the painting bounds again only guards the buffers.
    context.fillBounds = Intersect(context.fillBounds, GetPaintingBounds(context));
    if (IsEmpty(context.fillBounds)) return;
    ScanAntialiased(context);
}

}  // namespace gravure
