// The edge store: edges of the current request, their pointer list, the sort and the row-to-row advance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "context/context.h"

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
    int32_t direction = 1;
    if (start.y > end.y) {
        const PathPoint kept = start;
        start = end;
        end = kept;
        direction = -1;
    }
    IntRect& bounds = context.fillBounds;
    if (start.x < end.x) {
        if (start.x < bounds.x0) bounds.x0 = start.x;
        if (end.x > bounds.x1) bounds.x1 = end.x;
    } else {
        if (end.x < bounds.x0) bounds.x0 = end.x;
        if (start.x > bounds.x1) bounds.x1 = start.x;
    }
    return direction;
}

// Walks a host path into edges; returns the number of edges stored, with the pointer list built.
int32_t BuildEdgesFromPath(Context& context, const PathPoint* points, const uint8_t* types, int32_t count);
void ResetEdgeStore(Context& context);
// Start and end in device units; stores at most one record.
void AddEdge(Context& context, PathPoint start, PathPoint end);
// Chains a new host block after the full one and makes it current.
void GrowEdgeStore(Context& context, HostEdgeBlock& fullBlock);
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
