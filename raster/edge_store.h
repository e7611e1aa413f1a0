// The edge store: edges of the current request, their pointer list, the sort and the row-to-row advance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <utility>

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

// A pending edge joining at `row`: brought to it, or parked when it ended before.
inline void JoinShortEdge(EdgeRecord& edge, int32_t row) {
    if (row > LastRow(edge)) {
        edge.x = ParkedEdgeX;
        return;
    }
    edge.x = ClampLive(edge.x + (int64_t{row} - edge.firstRow) * edge.step);
}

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
    [[gnu::always_inline]] void Advance(int32_t row) {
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

    // The last row through which the QuietEndCount() active edges may be stepped outside the records (as
    // Advance would step them, the results written back before the next Advance).
    int64_t QuietEnd() const { return quietUntil_; }
    size_t QuietEndCount() const { return count_; }

private:
    Context& context_;
    int64_t quietUntil_ = INT64_MIN;
    size_t count_ = 0;
};

// The active edges copied out of their records into dense arrays, so that a row's step is a few vector adds
// and its order check a few vector compares instead of a walk through the records, and rows where edges end
// or join are one pass over the copy. Each row leaves the copy in the order AdvanceActiveEdges leaves the
// list: ended edges dropped, joining ones (the last joined first) before the stepped ones, then a stable
// order by x. Only lists of four edges or more, in pairs, are copied (a lone pair and a fresh pair follow
// rules of their own); WriteBack puts positions and order back into the list and its records. Nothing may
// read the active list while the copy holds it. Short records only; off under referenceRoads (its user does
// not take it then).
class ActiveEdgeCopy {
public:
    static constexpr size_t Capacity = 128;

    bool Loaded() const { return loaded_; }
    size_t Count() const { return count_; }
    const int32_t* Positions() const { return x_; }
    const int8_t* Directions() const { return direction_; }
    // The edges in list order.
    EdgeRecord* const* Edges() const { return origin_; }
    // The last row through which no edge ends or joins.
    int64_t QuietEnd() const { return quietEnd_; }

    // Copies the active list as it stands; false, nothing copied, unless it holds 4 to Capacity edges in pairs.
    bool Load(const Context& context) {
        EdgeRecord* const* const active = context.activeEdges;
        size_t count = 0;
        while (active[count] != nullptr) {
            if (count == Capacity) return false;
            ++count;
        }
        if (count < 4 || count % 2 != 0) return false;
        count_ = count;
        int64_t lastRow = INT64_MAX;
        for (size_t i = 0; i < count; ++i) {
            const EdgeRecord& edge = *active[i];
            Take(i, active[i], edge.x);
            lastRow = lastRow_[i] < lastRow ? lastRow_[i] : lastRow;
        }
        leastLastRow_ = lastRow;
        Pad();
        SetQuietEnd(context, lastRow);
        loaded_ = true;
        return true;
    }

    // One row's step of a quiet row; true when the order changed so that the directions in list order differ.
    bool Step() {
        StepAll();
        size_t disorder = 0;
        for (size_t i = 1; i < count_; i += 4) {
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x_ + i - 1));
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x_ + i));
            const int mask = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(before, here)));
            if (mask != 0) {
                disorder = i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
                break;
            }
        }
        return disorder != 0 && InsertFrom(disorder);
    }

    enum RowResult : uint8_t {
        RowCopied,      // the copy stands at the row
        RowHandedBack,  // written back, the list stands at the row (too few edges left, or an odd count)
        RowRefused,     // written back, the list still at the row before (too many edges would join)
    };

    // A row where edges end or join (past QuietEnd); `context.activeEdges` moves down over the joined ones.
    RowResult Event(Context& context, int32_t row) {
        EdgeRecord** const active = context.activeEdges;
        size_t joining = 0;
        while (active[-1 - static_cast<ptrdiff_t>(joining)] != nullptr &&
               active[-1 - static_cast<ptrdiff_t>(joining)]->firstRow <= row) {
            ++joining;
        }
        if (count_ + joining > Capacity) {
            WriteBack(context);
            return RowRefused;
        }
        if (row > leastLastRow_) {
            // Ended edges are parked and leave; the rest keep their order.
            size_t kept = 0;
            int64_t lastRow = INT64_MAX;
            for (size_t i = 0; i < count_; ++i) {
                if (lastRow_[i] < row) {
                    origin_[i]->x = ParkedEdgeX;
                    continue;
                }
                lastRow = lastRow_[i] < lastRow ? lastRow_[i] : lastRow;
                Move(kept++, i);
            }
            count_ = kept;
            leastLastRow_ = lastRow;
            Pad();
        }
        Step();
        // The list takes the joining edges in front, the last joined first, before its stable sort: taken the
        // other way round, each goes before the first entry not left of it, which is where that sort puts it.
        for (size_t j = 0; j < joining; ++j) {
            EdgeRecord* const edge = active[-1 - static_cast<ptrdiff_t>(j)];
            JoinShortEdge(*edge, row);
            if (edge->x == ParkedEdgeX) continue;
            size_t place = 0;
            while (place < count_ && x_[place] < edge->x) ++place;
            Open(place);
            Take(place, edge, edge->x);
            leastLastRow_ = lastRow_[place] < leastLastRow_ ? lastRow_[place] : leastLastRow_;
        }
        if (joining != 0) Pad();
        context.activeEdges = active - joining;
        if (count_ < 4 || count_ % 2 != 0) {
            WriteBack(context);
            return RowHandedBack;
        }
        SetQuietEnd(context, leastLastRow_);
        return RowCopied;
    }

    void WriteBack(Context& context) {
        EdgeRecord** const active = context.activeEdges;
        for (size_t i = 0; i < count_; ++i) {
            origin_[i]->x = x_[i];
            active[i] = origin_[i];
        }
        active[count_] = nullptr;
        loaded_ = false;
    }

private:
    // Vectors of four read up to three entries past the count, the order check four.
    static constexpr size_t PaddingLanes = 4;

    void Take(size_t i, EdgeRecord* edge, int32_t x) {
        origin_[i] = edge;
        x_[i] = x;
        step_[i] = edge->step;
        lastRow_[i] = LastRow(*edge);
        direction_[i] = static_cast<int8_t>(Direction(*edge));
    }
    void Move(size_t to, size_t from) {
        origin_[to] = origin_[from];
        x_[to] = x_[from];
        step_[to] = step_[from];
        lastRow_[to] = lastRow_[from];
        direction_[to] = direction_[from];
    }
    // Makes room at `place`, the entries from there moving up one.
    void Open(size_t place) {
        const size_t moving = count_ - place;
        std::memmove(origin_ + place + 1, origin_ + place, moving * sizeof(origin_[0]));
        std::memmove(x_ + place + 1, x_ + place, moving * sizeof(x_[0]));
        std::memmove(step_ + place + 1, step_ + place, moving * sizeof(step_[0]));
        std::memmove(lastRow_ + place + 1, lastRow_ + place, moving * sizeof(lastRow_[0]));
        std::memmove(direction_ + place + 1, direction_ + place, moving * sizeof(direction_[0]));
        ++count_;
    }
    // Padding lanes stand still at the largest live x, so they never overflow nor look out of order.
    void Pad() {
        for (size_t i = count_; i < count_ + PaddingLanes; ++i) {
            x_[i] = MaxLiveEdgeX;
            step_[i] = 0;
        }
    }
    void SetQuietEnd(const Context& context, int64_t lastRow) {
        const EdgeRecord* const next = context.activeEdges[-1];
        quietEnd_ = next != nullptr && next->firstRow <= lastRow ? int64_t{next->firstRow} - 1 : lastRow;
    }

    void StepAll() {
        const __m128i parked = _mm_set1_epi32(ParkedEdgeX);
        for (size_t i = 0; i < count_; i += 4) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x_ + i));
            const __m128i step = _mm_loadu_si128(reinterpret_cast<const __m128i*>(step_ + i));
            const __m128i sum = _mm_add_epi32(x, step);
            // A wrapped sum, or one landing on the parked value, takes the saturating scalar add instead.
            const __m128i overflow = _mm_and_si128(_mm_xor_si128(x, sum), _mm_xor_si128(step, sum));
            const int unusual = _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(overflow, _mm_cmpeq_epi32(sum, parked))));
            if (unusual == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(x_ + i), sum);
                continue;
            }
            for (size_t j = i; j < i + 4; ++j) x_[j] = ClampLive(int64_t{x_[j]} + step_[j]);
        }
    }

    // Insertion from entry `first` on, the entries before it in order: equal positions keep their order, as
    // every stable sort does. True when edges of unlike direction passed each other (only that changes runs).
    bool InsertFrom(size_t first) {
        bool runsChanged = false;
        for (size_t i = first; i < count_; ++i) {
            const int32_t x = x_[i];
            if (!(x_[i - 1] > x)) continue;
            EdgeRecord* const origin = origin_[i];
            const int32_t step = step_[i], lastRow = lastRow_[i];
            const int8_t direction = direction_[i];
            size_t j = i;
            do {
                runsChanged |= direction_[j - 1] != direction;
                Move(j, j - 1);
                --j;
            } while (j > 0 && x_[j - 1] > x);
            origin_[j] = origin;
            x_[j] = x;
            step_[j] = step;
            lastRow_[j] = lastRow;
            direction_[j] = direction;
        }
        return runsChanged;
    }

    int32_t x_[Capacity + PaddingLanes];
    int32_t step_[Capacity + PaddingLanes];
    int32_t lastRow_[Capacity];
    EdgeRecord* origin_[Capacity];
    int8_t direction_[Capacity];
    size_t count_ = 0;
    int64_t leastLastRow_ = INT64_MAX;  // the least last row of the entries
    int64_t quietEnd_ = INT64_MIN;
    bool loaded_ = false;
};

// Sub-row `subRow` of the anti-aliased road: the per-sub-row routine, then the edges unless they step once
// per pixel row (subScanlineStepping).
void AdvanceSubScanline(Context& context, int32_t subRow);
void AdvanceHairlineEdges(Context& context, int32_t row);

}  // namespace gravure
