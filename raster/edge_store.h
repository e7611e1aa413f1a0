// The edge store: edges of the current request, their pointer list, the sort and the row-to-row advance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "context/context.h"
#include "context/float_conversion.h"

namespace gravure {

inline constexpr int32_t ParkedEdgeX = 0x7fffffff;
// The largest x a live edge holds, so that no live edge is ever taken for a parked one.
inline constexpr int32_t MaxLiveEdgeX = ParkedEdgeX - 1;

// A host block is its records and its link, without the padding the record alignment adds.
inline constexpr uint64_t HostEdgeBlockBytes = offsetof(HostEdgeBlock, next) + sizeof(HostEdgeBlock*);
static_assert(HostEdgeBlockBytes == 0x8008);

// One edge of a fill: x where it crosses the centre of its current row (device units), the x step per row,
// and its first and last row (pixel rows, or sub-rows when anti-aliasing).
struct EdgeRecord {
    int32_t x;
    int32_t step;
    int32_t firstRow;
    uint32_t lastRowAndDirection;  // last row in the low 24 bits, the direction (+1 or -1) in the top byte
};
static_assert(sizeof(EdgeRecord) == 16);

// Live positions stop one short of the parked value; everything else saturates at the i32 range.
inline int32_t ClampLive(int64_t x) {
    return x < INT32_MIN ? INT32_MIN : x > MaxLiveEdgeX ? MaxLiveEdgeX : static_cast<int32_t>(x);
}

inline int32_t LastRow(const EdgeRecord& edge) { return static_cast<int32_t>(edge.lastRowAndDirection & 0xffffff); }
inline int32_t Direction(const EdgeRecord& edge) { return static_cast<int8_t>(edge.lastRowAndDirection >> 24); }

// The wider record of strokes of width 0.
struct HairlineEdgeRecord {
    int32_t entry;
    int32_t step;
    int32_t firstRow;
    int32_t lastRow;
    int32_t right;
    int32_t minX;
    int32_t maxX;
    int32_t width;
};
static_assert(sizeof(HairlineEdgeRecord) == 32);
static_assert(offsetof(EdgeRecord, x) == 0 && offsetof(HairlineEdgeRecord, entry) == 0);

// The x of a short record or the entry of a hairline one: the active edges' sort key, in the first four bytes
// of either form.
inline int32_t PositionOf(const EdgeRecord* edge) {
    int32_t x;
    std::memcpy(&x, edge, sizeof(x));
    return x;
}

// The start every edge shares: an edge with coincident ends, or lying wholly above `top` or at or below
// `bottom` (device units), is dropped (0). Otherwise its ends are put in downward order, fillBounds' x
// range widens by both, and the result is the edge's direction: +1 drawn downward, -1 upward.
inline int32_t OrderEdgeEnds(Context& context, PathPoint& start, PathPoint& end, int64_t top, int64_t bottom) {
    if (start.x == end.x && start.y == end.y) return 0;
    if (start.y < top && end.y < top) return 0;
    if (start.y >= bottom && end.y >= bottom) return 0;
    // Selects rather than branches: a shape's edges point up and down, left and right, in no order a
    // predictor could follow.
    const bool upward = start.y > end.y;
    const PathPoint first = upward ? end : start;
    const PathPoint second = upward ? start : end;
    start = first;
    end = second;
    IntRect& bounds = context.fillBounds;
    const int32_t left = start.x < end.x ? start.x : end.x;
    const int32_t right = start.x < end.x ? end.x : start.x;
    bounds.x0 = left < bounds.x0 ? left : bounds.x0;
    bounds.x1 = right > bounds.x1 ? right : bounds.x1;
    return upward ? -1 : 1;
}

// --- Building short records: the plain AddEdge and the prepared-point road share everything after the rows ---

// Chains a new host block after the full one and makes it current.
void GrowEdgeStore(Context& context, HostEdgeBlock& fullBlock);

// The next free record of the store, growing it into a host block when the current one is full.
template <class Record>
[[gnu::always_inline]] inline Record& TakeEdgeRecord(Context& context) {
    if (context.edgeStoreCursor.next == context.edgeStoreCursor.end) [[unlikely]] {
        GrowEdgeStore(context, *reinterpret_cast<HostEdgeBlock*>(context.edgeStoreCursor.end -
                                                                  offsetof(HostEdgeBlock, next)));
    }
    Record& record = *reinterpret_cast<Record*>(context.edgeStoreCursor.next);
    context.edgeStoreCursor.next += sizeof(Record);
    ++context.edgeCount;
    return record;
}

// Ceiling of a / b for b > 0.
inline int64_t CeilDivide(int64_t a, int64_t b) {
    const int64_t quotient = a / b;
    return quotient + (a % b > 0 ? 1 : 0);
}

// The slope in device units per row; out of the i32 range the conversion gives -2^31.
inline int32_t RowStep(int64_t dx, int64_t dy, double rowHeight) {
    return ConvertToInt32(static_cast<double>(dx) * rowHeight / static_cast<double>(dy));
}

// A short record whose rows firstRow..lastRow (not empty, lastRow >= 0) are known, on a row grid of 2^shift
// device units: pixel rows (14), or the sub-rows of 4096 (12) and 2048 (11). `start` and `end` are the device
// ends in downward order, `upper` and `lower` their y on the grid; `aboveClip` tells that the upper end lies
// above the clip rectangle's top.
// Inlined by grid, so that each grid's shifts and masks are constants (strokes and small shapes build many
// short edges).
template <int shift>
[[gnu::always_inline]] inline void StoreShortEdge(Context& context, PathPoint start, PathPoint end, int64_t upper,
                                                  int64_t lower, bool aboveClip, int64_t firstRow, int64_t lastRow,
                                                  int32_t direction) {
    const int64_t unit = int64_t{1} << shift;
    const int64_t half = unit >> 1;
    const int64_t upperOffset = upper & (unit - 1);
    const int64_t dx = int64_t{end.x} - start.x;
    int32_t step = RowStep(dx, lower - upper, static_cast<double>(unit));

    const auto store = [&context, direction](int64_t startX, int32_t rowStep, int64_t first, int64_t last) {
        EdgeRecord& record = TakeEdgeRecord<EdgeRecord>(context);
        record.x = ClampLive(startX);
        record.step = rowStep;
        record.firstRow = static_cast<int32_t>(first);
        record.lastRowAndDirection = (static_cast<uint32_t>(last) & 0xffffff) |
                                     (static_cast<uint32_t>(static_cast<uint8_t>(direction)) << 24);
    };

    int64_t x;
    if (step != INT32_MIN) [[likely]] {
        x = start.x - (((upperOffset - half) * step) >> shift);
        x += upperOffset >= half ? step : 0;
        // Row k on lies at x + k step. From an upper end far above the clip the rounding of the step can
        // carry that past the lower end's x before the rows come into view: from the first row where it
        // would, the edge stands at that x instead, as a second record (the first is dropped when it ends
        // before row 0, as such edges are).
        const int64_t endX = end.x;
        const int64_t lastX = x + (lastRow - firstRow) * step;
        if (aboveClip && ((step > 0 && lastX > endX) || (step < 0 && lastX < endX))) [[unlikely]] {
            const int64_t ahead = step > 0 ? endX - x : x - endX;
            const int64_t stepSize = step > 0 ? step : -int64_t{step};
            const int64_t splitRow = ahead < 0 ? firstRow : firstRow + ahead / stepSize + 1;
            if (splitRow > firstRow && splitRow > 0) store(x, step, firstRow, splitRow - 1);
            store(endX, 0, splitRow, lastRow);
            return;
        }
    } else {
        // Flatter than an i32 step can carry: the edge crosses at most two row centres, and at one of them
        // it lies left of every pixel. Keep the x of the rightmost row exact and saturate the step, so the
        // other row lands left of the destination as well.
        const bool rightward = dx > 0;
        step = rightward ? INT32_MAX : -INT32_MAX;
        const int64_t anchorRow = rightward ? lastRow : firstRow;
        const int64_t anchor = start.x + CeilDivide(dx * (anchorRow * unit + half - upper), lower - upper);
        x = ClampLive(anchor);
        if (rightward) x -= (lastRow - firstRow) * int64_t{INT32_MAX};
    }
    store(x, step, firstRow, lastRow);
}

// A device point prepared for the edges of one row grid: its y on the grid, and the first row whose centre
// lies at or below it (an edge crosses the rows from its upper end's row to the one before its lower end's).
struct GridPoint {
    PathPoint device;
    int64_t gridY;
    int64_t row;
};

template <int shift>
[[gnu::always_inline]] inline GridPoint PrepareGridPoint(PathPoint device) {
    const int64_t y = device.y;
    // The sub-rows: 5 per pixel row of 4096 each, or 11 of 2048.
    const int64_t gridY = shift == 14 ? y : shift == 12 ? y + (y >> 2) : y + 3 * (y >> 3);
    return GridPoint{device, gridY, (gridY + (int64_t{1} << (shift - 1))) >> shift};
}

// AddEdge from prepared points on the grid the context's settings choose (short records): the same records,
// count and bounds.
template <int shift>
[[gnu::always_inline]] inline void AddGridEdge(Context& context, const GridPoint& start, const GridPoint& end) {
    if (start.device.x == end.device.x && start.device.y == end.device.y) return;
    const int32_t top = context.clipRectFixed.y0;
    const int32_t bottom = context.clipRectFixed.y1;
    if (start.device.y < top && end.device.y < top) return;
    if (start.device.y >= bottom && end.device.y >= bottom) return;
    // Selects of each field: a shape's edges point up and down in no order a predictor could follow.
    const bool upward = start.device.y > end.device.y;
    const PathPoint upper = upward ? end.device : start.device;
    const PathPoint lower = upward ? start.device : end.device;
    const int64_t upperGrid = upward ? end.gridY : start.gridY;
    const int64_t lowerGrid = upward ? start.gridY : end.gridY;
    const int64_t upperRow = upward ? end.row : start.row;
    const int64_t lowerRow = upward ? start.row : end.row;
    IntRect& bounds = context.fillBounds;
    const int32_t left = start.device.x < end.device.x ? start.device.x : end.device.x;
    const int32_t right = start.device.x < end.device.x ? end.device.x : start.device.x;
    bounds.x0 = left < bounds.x0 ? left : bounds.x0;
    bounds.x1 = right > bounds.x1 ? right : bounds.x1;
    bounds.y0 = upper.y < bounds.y0 ? upper.y : bounds.y0;
    bounds.y1 = lower.y > bounds.y1 ? lower.y : bounds.y1;
    // A level edge crosses no row centre: it leaves here, before its height could divide.
    if (lowerRow <= upperRow || lowerRow <= 0) return;
    StoreShortEdge<shift>(context, upper, lower, upperGrid, lowerGrid, upper.y < top, upperRow, lowerRow - 1,
                          upward ? -1 : 1);
}

// The grid of short records: pixel rows, coarse or fine sub-rows; 0 for hairline records.
inline int ShortEdgeGridShift(const Context& context) {
    if (context.shortEdgeRecords == 0) return 0;
    if (context.antialiasActive == 0) return 14;
    return context.fineAntialias == 0 ? 12 : 11;
}

// Walks a host path into edges; returns the number of edges stored, with the pointer list built.
int32_t BuildEdgesFromPath(Context& context, const PathPoint* points, const uint8_t* types, int32_t count);
void ResetEdgeStore(Context& context);
// Start and end in device units; stores at most one record.
void AddEdge(Context& context, PathPoint start, PathPoint end);
int32_t BuildEdgePointerList(Context& context);
// Sorts the pending part of the pointer list by decreasing firstRow, equal rows keeping their order.
void SortEdgePointers(Context& context);
// Sorts `length` edge pointers from `first` on by decreasing firstRow, equal rows keeping their order;
// `scratch` holds `length` pointers.
void SortEdgeRun(EdgeRecord** first, size_t length, EdgeRecord** scratch);
// The sorts of the active part by position (equal positions keeping their order), each returning or adding up
// the pointer moves it made. An insertion pass that stops, false, once its moves exceed `budget`, leaving the
// entries in an order from which any stable sort ends as it would have;
inline bool InsertEdgesByPosition(EdgeRecord** first, size_t length, uint64_t budget, uint64_t& moves) {
    for (size_t i = 1; i < length; ++i) {
        EdgeRecord* const moving = first[i];
        const int32_t position = PositionOf(moving);
        size_t j = i;
        while (j > 0 && PositionOf(first[j - 1]) > position) {
            first[j] = first[j - 1];
            --j;
        }
        first[j] = moving;
        moves += i - j;
        // Stopping between insertions leaves a stable order of the prefix before the untouched rest, so a
        // stable sort taking over from here ends where this one would have.
        if (moves > budget && i + 1 < length) return false;
    }
    return true;
}
// a merge sort, `scratch` holding `length` pointers;
uint64_t SortEdgesByPosition(EdgeRecord** first, size_t length, EdgeRecord** scratch);
// and the merge of the `joining` ordered entries at the front into the ordered rest (`length` in all), the
// joining first of equal positions; `scratch` holds `joining` pointers.
uint64_t MergeJoiningEdges(EdgeRecord** first, size_t joining, size_t length, EdgeRecord** scratch);
// Orders the active part after a row's step: `joined` entries joined at its front (the last joined first),
// then the `stepped` ones that were active, which are out of order only if `disordered`. The result is that of
// an insertion sort of the whole part (equal positions keep their order), in a few n log n moves; then the
// parked entries at its end leave, except that a pair with `keepParkedPartner` keeps a parked second edge
// (and swaps unless the first is strictly left). Scratch beyond a small stack block comes from the host and is
// given back before it returns; without it (no handlers, or refused) insertion does the work, never failing.
// Returns the pointer moves made.
uint64_t OrderActiveEdges(Context& context, size_t joined, size_t stepped, bool disordered, bool keepParkedPartner);
// Brings the active edges from row - 1 to row.
void AdvanceActiveEdges(Context& context, int32_t row);
// The last row up to which, from row + 1 on, no active edge ends and none joins (rows past it need the plain
// advance), with the number of active edges. Short records only.
int64_t LastQuietRow(const Context& context, int32_t row, size_t& count);
// The sort of a quiet step that found the part out of order.
void OrderQuietEdges(Context& context, size_t count);

// One quiet step of a lone pair of active edges; true when the pair rule swaps them (unless the first is
// strictly left).
inline bool StepLonePair(EdgeRecord& first, EdgeRecord& second) {
    first.x = ClampLive(int64_t{first.x} + first.step);
    second.x = ClampLive(int64_t{second.x} + second.step);
    return !(first.x < second.x);
}

// Brings the short-record active edges to each row in turn as AdvanceActiveEdges does; on rows where no edge
// ends or joins, only the adds and the order check remain (the same stable order results, and a lone pair
// swaps unless its first edge is strictly left, as the pair rule does). Every row must be passed in turn,
// except rows over which no active edge moves. Off under referenceRoads (its user does not take it then).
class ActiveEdgeStepper {
public:
    explicit ActiveEdgeStepper(Context& context) : context_(context) {}
    void Advance(int32_t row) {
        if (row > quietUntil_) {
            AdvanceActiveEdges(context_, row);
            // An edge joining on the next row leaves no quiet row to find, so the part is not read for one
            // (strokes' short edges join on most rows); no count is kept then, and none is asked for.
            const EdgeRecord* const next = context_.activeEdges[-1];
            if (next != nullptr && next->firstRow <= int64_t{row} + 1) {
                quietUntil_ = row;
                count_ = 0;
                return;
            }
            quietUntil_ = LastQuietRow(context_, row, count_);
            return;
        }
        EdgeRecord* const* const active = context_.activeEdges;
        if (count_ == 2) {
            EdgeRecord* const first = active[0];
            EdgeRecord* const second = active[1];
            if (!StepLonePair(*first, *second)) return;
            context_.activeEdges[0] = second;
            context_.activeEdges[1] = first;
            return;
        }
        int32_t previous = INT32_MIN;
        bool disordered = false;
        for (size_t i = 0; i < count_; ++i) {
            EdgeRecord& edge = *active[i];
            const int32_t x = ClampLive(int64_t{edge.x} + edge.step);
            edge.x = x;
            disordered |= x < previous;
            previous = x;
        }
        if (disordered) OrderQuietEdges(context_, count_);
    }

    // The last row through which a lone pair may be stepped outside the records (as Advance would step it,
    // the results written back before the next Advance); below every row when the part is not a pair.
    int64_t QuietPairEnd() const { return count_ == 2 ? quietUntil_ : INT64_MIN; }

private:
    Context& context_;
    int64_t quietUntil_ = INT64_MIN;
    size_t count_ = 0;
};

// Sub-row `subRow` of the anti-aliased road: the per-sub-row routine, then the edges unless they step once
// per pixel row (subScanlineStepping).
void AdvanceSubScanline(Context& context, int32_t subRow);
void AdvanceHairlineEdges(Context& context, int32_t row);

}  // namespace gravure
