#include "raster/edge_store.h"

#include "context/destination.h"
#include "context/export_frame.h"
#include "context/float_conversion.h"
#include "context/memory.h"
#include "raster/curve_flattening.h"
#include "raster/matrix.h"

namespace gravure {

namespace {

inline int32_t ClampToInt32(int64_t value) {
    return value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

// Short record on a row grid of 2^shift device units. `upper` and `lower` are the end y values on that grid,
// upper <= lower.
template <int shift>
[[gnu::always_inline]] inline void AddShortEdge(Context& context, PathPoint start, PathPoint end, int64_t upper,
                                                int64_t lower) {
    const int64_t unit = int64_t{1} << shift;
    const int64_t half = unit >> 1;
    const int64_t firstRow = (upper >> shift) + ((upper & (unit - 1)) >= half ? 1 : 0);
    const int64_t lastRow = (lower >> shift) - 1 + ((lower & (unit - 1)) >= half ? 1 : 0);
    // A level edge crosses no row centre: it leaves here, before its height could divide.
    if (lastRow < 0 || firstRow > lastRow) return;
    StoreShortEdge<shift>(context, start, end, upper, lower, start.y < context.clipRectFixed.y0, firstRow, lastRow,
                          context.edgeDirection);
}

void AddHairlineEdge(Context& context, PathPoint start, PathPoint end) {
    const int64_t leftX = start.x < end.x ? start.x : end.x;
    const int64_t rightX = start.x < end.x ? end.x : start.x;

    HairlineEdgeRecord& record = TakeEdgeRecord<HairlineEdgeRecord>(context);
    record.firstRow = start.y >> 14;
    record.lastRow = end.y >> 14;
    if (record.firstRow == record.lastRow) {
        record.step = 0;
        record.entry = ClampLive(leftX - 8192);
        record.minX = ClampToInt32(leftX - 8192);
        record.maxX = ClampToInt32(rightX + 8192);
        record.width = ClampToInt32((rightX - leftX) + 16384);
        return;
    }
    // Rows apart, so the height is not 0.
    const int32_t step = RowStep(int64_t{end.x} - start.x, int64_t{end.y} - start.y, 16384.0);
    if (step != INT32_MIN) {
        const int64_t offset = (start.y & 16383) - 8192;
        const int64_t centreX = start.x - ((offset * step) >> 14);
        const int64_t width = step < 0 ? -int64_t{step} : step;
        record.step = step;
        record.width = static_cast<int32_t>(width > 16384 ? width : 16384);
        record.entry = ClampLive(centreX - (record.width >> 1));
        record.minX = ClampToInt32(leftX - 8192);
        record.maxX = ClampToInt32(rightX + 8192);
    } else {
        const int64_t middle = (int64_t{start.x} + end.x) >> 1;
        record.step = 0;
        record.entry = ClampLive(middle - 8192);
        record.minX = ClampToInt32(middle - 8192);
        record.maxX = ClampToInt32(middle + 8192);
        record.width = 16384;
    }
}

// The row-to-row adds saturate instead of wrapping: where the i32 sum holds they are the same, and an
// edge at the end of the range never jumps to the other side or takes the parked value.
inline int32_t StepShortEdge(EdgeRecord& edge, int32_t row) {
    edge.x = row > LastRow(edge) ? ParkedEdgeX : ClampLive(int64_t{edge.x} + edge.step);
    return edge.x;
}

inline void StepHairlineEdge(HairlineEdgeRecord& edge, int32_t row) {
    if (row > edge.lastRow) {
        edge.entry = ParkedEdgeX;
        return;
    }
    edge.right = ClampToInt32(int64_t{edge.right} + edge.step);
    const int64_t left = int64_t{edge.right} - edge.width;
    edge.entry = ClampLive(left > edge.minX ? left : edge.minX);
}

inline void JoinHairlineEdge(HairlineEdgeRecord& edge, int32_t row) {
    if (row > edge.lastRow) {
        edge.entry = ParkedEdgeX;
        return;
    }
    int64_t left = edge.entry;
    if (row != edge.firstRow) left += (int64_t{row} - edge.firstRow) * edge.step;
    edge.right = ClampToInt32(left + edge.width);
    edge.entry = ClampLive(left > edge.minX ? left : edge.minX);
}

// Pending edges sit below the active part, the one with the smallest first row next to it; each joins at the
// front. Returns how many joined.
template <class Record, void (*join)(Record&, int32_t)>
size_t JoinPendingEdges(Context& context, int32_t row) {
    size_t joined = 0;
    while (context.activeEdges[-1] != nullptr) {
        Record& edge = *reinterpret_cast<Record*>(context.activeEdges[-1]);
        if (edge.firstRow > row) break;
        --context.activeEdges;
        join(edge, row);
        ++joined;
    }
    return joined;
}

// The sorts' scratch: on the stack for the usual rows, from the host for a long row that needs it, given back
// before the row is scanned. Null when the host has no handlers or refuses one: insertion then does the work.
constexpr size_t StackScratchLength = 256;
// Up to this many active entries the plain insertion pass orders them (at most 496 moves).
constexpr size_t ShortActivePart = 32;
EdgeRecord** TakeScratch(Context& context, size_t length, EdgeRecord** onStack) {
    if (length <= StackScratchLength) return onStack;
    if (context.allocateHandler == nullptr || context.freeHandler == nullptr) return nullptr;
    return static_cast<EdgeRecord**>(AllocateMemory(context, uint64_t{length} * sizeof(EdgeRecord*)));
}
void GiveBackScratch(Context& context, EdgeRecord** scratch, EdgeRecord** onStack) {
    if (scratch != onStack) FreeMemory(context, scratch);
}

// Moves an insertion pass may make before a merge sort takes over: a few times n log n. Rows where edges
// cross now and then stay far below it.
uint64_t InsertionBudget(size_t length) {
    uint64_t bits = 1;
    while ((size_t{1} << bits) < length && bits < 63) ++bits;
    return 2 * uint64_t{length} * bits;
}

// Stable order by position of `length` entries from `first`, with `scratch` taken when the insertion pass
// runs over its budget.
uint64_t SortByPosition(Context& context, EdgeRecord** first, size_t length, EdgeRecord** onStack) {
    uint64_t moves = 0;
    if (InsertEdgesByPosition(first, length, InsertionBudget(length), moves)) return moves;
    EdgeRecord** const scratch = TakeScratch(context, length, onStack);
    if (scratch == nullptr) {
        InsertEdgesByPosition(first, length, UINT64_MAX, moves);
        return moves;
    }
    moves += SortEdgesByPosition(first, length, scratch);
    GiveBackScratch(context, scratch, onStack);
    return moves;
}

// Below this many pending edges the merge sort's single insertion run is the quicker form.
constexpr size_t ShortPendingList = 32;
constexpr size_t RowBucketCount = 256;

// The stable order by decreasing first row as a counting sort, for the edges of a shape a few rows tall:
// each edge goes to its row's bucket in list order, so equal rows keep their order as in the merge sort.
// False, the list untouched, when the first rows span more rows than there are buckets.
bool SortByRowBuckets(EdgeRecord** first, size_t length, EdgeRecord** scratch) {
    static_assert(offsetof(EdgeRecord, firstRow) == offsetof(HairlineEdgeRecord, firstRow));
    const auto rowOf = [](const EdgeRecord* edge) {
        int32_t row;
        std::memcpy(&row, reinterpret_cast<const uint8_t*>(edge) + offsetof(EdgeRecord, firstRow), sizeof(row));
        return row;
    };
    int32_t lowest = INT32_MAX, highest = INT32_MIN;
    for (size_t i = 0; i < length; ++i) {
        const int32_t row = rowOf(first[i]);
        lowest = row < lowest ? row : lowest;
        highest = row > highest ? row : highest;
    }
    const uint64_t span = static_cast<uint64_t>(int64_t{highest} - lowest) + 1;
    if (span > RowBucketCount) return false;
    uint32_t starts[RowBucketCount];
    std::memset(starts, 0, span * sizeof(uint32_t));
    // Bucket 0 holds the highest first row: the pending edges end with the one that joins first.
    for (size_t i = 0; i < length; ++i) ++starts[highest - rowOf(first[i])];
    uint32_t start = 0;
    for (uint64_t bucket = 0; bucket < span; ++bucket) {
        const uint32_t size = starts[bucket];
        starts[bucket] = start;
        start += size;
    }
    for (size_t i = 0; i < length; ++i) scratch[starts[highest - rowOf(first[i])]++] = first[i];
    std::memcpy(first, scratch, length * sizeof(EdgeRecord*));
    return true;
}

}  // namespace

uint64_t OrderActiveEdges(Context& context, size_t joined, size_t stepped, bool disordered, bool keepParkedPartner) {
    EdgeRecord** const active = context.activeEdges;
    size_t count = joined + stepped;
    if (count == 2 && keepParkedPartner) {
        const int32_t first = PositionOf(active[0]);
        const int32_t second = PositionOf(active[1]);
        if (first < second) return 0;
        if (first == ParkedEdgeX && second == ParkedEdgeX) {
            active[0] = nullptr;
            return 0;
        }
        EdgeRecord* kept = active[0];
        active[0] = active[1];
        active[1] = kept;
        return 2;
    }
    uint64_t moves = 0;
    if (count <= ShortActivePart && joined > 0 && stepped > 0 && !disordered && context.referenceRoads == 0) {
        // A few edges joining an ordered part: ordered among themselves, each needs only the walk to its place,
        // where the insertion pass would compare every stepped entry again. The rightmost goes first, each
        // passing only entries strictly left of it, so it stays before equal ones as the merge would keep it.
        InsertEdgesByPosition(active, joined, UINT64_MAX, moves);
        for (size_t i = joined; i-- > 0;) {
            EdgeRecord* const moving = active[i];
            const int32_t position = PositionOf(moving);
            size_t place = i;
            while (place + 1 < count && PositionOf(active[place + 1]) < position) {
                active[place] = active[place + 1];
                ++place;
            }
            active[place] = moving;
            moves += place - i;
        }
    } else if (count <= ShortActivePart) {
        // A few entries: one insertion pass over the whole part costs less than sorting and merging.
        InsertEdgesByPosition(active, count, UINT64_MAX, moves);
    } else {
        // The whole part in insertion order is the joining entries (the last joined first) before the stepped
        // ones: sorting each stably and merging them with the joining first of equal positions gives that order.
        EdgeRecord* onStack[StackScratchLength];
        if (disordered) moves += SortByPosition(context, active + joined, stepped, onStack);
        if (joined > 0) {
            moves += SortByPosition(context, active, joined, onStack);
            EdgeRecord** const scratch = stepped == 0 ? nullptr : TakeScratch(context, joined, onStack);
            if (scratch != nullptr) {
                moves += MergeJoiningEdges(active, joined, count, scratch);
                GiveBackScratch(context, scratch, onStack);
            } else if (stepped != 0) {
                InsertEdgesByPosition(active, count, UINT64_MAX, moves);
            }
        }
    }
    // Parked entries lie above every live x, so they end the part.
    while (count > 0 && PositionOf(active[count - 1]) == ParkedEdgeX) --count;
    active[count] = nullptr;
    return moves;
}

void ResetEdgeStore(Context& context) {
    FreeEdgeBlocks(context);
    context.fillBounds = EmptyBox;
    context.edgeStore.next = nullptr;
    context.edgeStoreCursor.next = context.edgeStore.records;
    context.edgeStoreCursor.end = reinterpret_cast<uint8_t*>(&context.edgeStore.next);
    context.edgeCount = 0;
}

void GrowEdgeStore(Context& context, HostEdgeBlock& fullBlock) {
    HostEdgeBlock* block = static_cast<HostEdgeBlock*>(AllocateMemory(context, HostEdgeBlockBytes));
    if (block == nullptr) RaiseError(context, ErrorOutOfMemory);
    fullBlock.next = block;
    block->next = nullptr;
    context.edgeStoreCursor.next = block->records;
    context.edgeStoreCursor.end = reinterpret_cast<uint8_t*>(&block->next);
}

void AddEdge(Context& context, PathPoint start, PathPoint end) {
    const int32_t direction = OrderEdgeEnds(context, start, end, context.clipRectFixed.y0, context.clipRectFixed.y1);
    if (direction == 0) return;
    context.edgeDirection = direction;
    IntRect& bounds = context.fillBounds;
    bounds.y0 = start.y < bounds.y0 ? start.y : bounds.y0;
    bounds.y1 = end.y > bounds.y1 ? end.y : bounds.y1;

    if (context.shortEdgeRecords == 0) {
        AddHairlineEdge(context, start, end);
        return;
    }
    const int64_t upper = start.y;
    const int64_t lower = end.y;
    // The upper end above the clip's top is the same test on any grid: the scalings keep the order strictly.
    if (context.antialiasActive == 0) {
        AddShortEdge<14>(context, start, end, upper, lower);
    } else if (context.fineAntialias == 0) {
        AddShortEdge<12>(context, start, end, upper + (upper >> 2), lower + (lower >> 2));
    } else {
        AddShortEdge<11>(context, start, end, upper + 3 * (upper >> 3), lower + 3 * (lower >> 3));
    }
}

int32_t BuildEdgePointerList(Context& context) {
    const uint32_t count = context.edgeCount;
    if (count == 0) return 0;
    const uint64_t size = 8 * uint64_t{count} + 32;
    if (context.edgePointerListOwned != 0) {  // a list built before over the same store
        EdgeRecord** previous = context.edgePointerList;
        context.edgePointerList = nullptr;
        context.edgePointerListOwned = 0;
        FreeMemory(context, previous);
    }
    EdgeRecord** list;
    const uint64_t room = static_cast<uint64_t>(context.edgeStoreCursor.end - context.edgeStoreCursor.next);
    if (size < room) {
        list = reinterpret_cast<EdgeRecord**>(context.edgeStoreCursor.next);
    } else {
        list = static_cast<EdgeRecord**>(AllocateMemory(context, size));
        if (list == nullptr) RaiseError(context, ErrorOutOfMemory);
        context.edgePointerListOwned = 1;
    }
    context.edgePointerList = list;

    const size_t recordBytes = context.shortEdgeRecords != 0 ? sizeof(EdgeRecord) : sizeof(HairlineEdgeRecord);
    HostEdgeBlock* block = &context.edgeStore;
    uint8_t* record = block->records;
    list[0] = nullptr;
    for (uint32_t i = 1; i <= count; ++i) {
        if (record == reinterpret_cast<uint8_t*>(&block->next)) {
            block = block->next;
            record = block->records;
        }
        list[i] = reinterpret_cast<EdgeRecord*>(record);
        record += recordBytes;
    }
    list[count + 1] = nullptr;
    context.activeEdges = &list[count + 1];
    return static_cast<int32_t>(count);
}

// The merge needs as many pointers again. The coverage buffer is free until the scan starts (its first row
// clears it); a longer list, whose edges came in host blocks anyway, takes a host block for the sort alone.
void SortEdgePointers(Context& context) {
    EdgeRecord** pending = context.edgePointerList + 1;
    const size_t length = static_cast<size_t>(context.activeEdges - pending);
    if (length * sizeof(EdgeRecord*) <= sizeof(context.coverageBuffer)) {
        EdgeRecord** const scratch = reinterpret_cast<EdgeRecord**>(context.coverageBuffer);
        if (context.referenceRoads == 0 && length > ShortPendingList && SortByRowBuckets(pending, length, scratch)) {
            return;
        }
        SortEdgeRun(pending, length, scratch);
        return;
    }
    EdgeRecord** scratch = static_cast<EdgeRecord**>(AllocateMemory(context, length * sizeof(EdgeRecord*)));
    if (scratch == nullptr) RaiseError(context, ErrorOutOfMemory);
    SortEdgeRun(pending, length, scratch);
    FreeMemory(context, scratch);
}

// One pass steps every edge, checks the pairing, drops the edges that ended and notes whether any x fell below
// its predecessor; the sort runs only then, or when edges joined. Dropping the ended edges at once leaves what
// the sort (which takes them to the end) and the removal after it would have left, except for a lone pair,
// which keeps a parked partner and so is stepped in place.
void AdvanceActiveEdges(Context& context, int32_t row) {
    EdgeRecord** const active = context.activeEdges;
    if (active[0] != nullptr && active[1] != nullptr && active[2] == nullptr) {
        StepShortEdge(*active[0], row);
        StepShortEdge(*active[1], row);
        const bool disordered = active[1]->x < active[0]->x;
        OrderActiveEdges(context, JoinPendingEdges<EdgeRecord, JoinShortEdge>(context, row), 2, disordered, true);
        return;
    }
    size_t stepped = 0, live = 0;
    int32_t previous = INT32_MIN;
    bool disordered = false;
    // While the part is short, an edge that crossed goes back to its place at once, as the insertion pass
    // would take it there: the part stays ordered and is not read again. A crossing further on leaves the
    // rest to the sort, from an order any stable sort ends in as it would have.
    const bool placeCrossings = context.referenceRoads == 0;
    // Each x as it was stepped, so that it is not read back from the record just written.
    const auto keep = [&](EdgeRecord* edge, int32_t x) {
        if (x == ParkedEdgeX) return;
        if (x < previous) {
            if (placeCrossings && !disordered && live < ShortActivePart) {
                size_t place = live;
                while (place > 0 && PositionOf(active[place - 1]) > x) {
                    active[place] = active[place - 1];
                    --place;
                }
                active[place] = edge;
                ++live;
                return;
            }
            disordered = true;
        }
        previous = x;
        active[live++] = edge;
    };
    for (; active[stepped] != nullptr; stepped += 2) {
        EdgeRecord* const first = active[stepped];
        EdgeRecord* const second = active[stepped + 1];
        int32_t firstX = StepShortEdge(*first, row);
        if (second == nullptr) RaiseError(context, ErrorCorruptEdgeTable);
        const int32_t secondX = StepShortEdge(*second, row);
        if (first == second) firstX = secondX;  // one record twice: stepped twice, as both reads would see
        keep(first, firstX);
        keep(second, secondX);
    }
    if (live != stepped) active[live] = nullptr;
    const size_t joined = JoinPendingEdges<EdgeRecord, JoinShortEdge>(context, row);
    if (joined == 0 && !disordered) return;
    // Two entries that were two before this row keep the pair rule.
    OrderActiveEdges(context, joined, live, disordered, stepped == 0);
}

int64_t LastQuietRow(const Context& context, int32_t row, size_t& count) {
    EdgeRecord* const* const active = context.activeEdges;
    int64_t last = INT64_MAX;
    for (count = 0; active[count] != nullptr; ++count) {
        const int32_t lastRow = LastRow(*active[count]);
        last = lastRow < last ? lastRow : last;
    }
    // An odd part fails on its next step, which only the plain advance does.
    if (count % 2 != 0) return row;
    if (active[-1] != nullptr && active[-1]->firstRow <= last) last = int64_t{active[-1]->firstRow} - 1;
    return last;
}

void OrderQuietEdges(Context& context, size_t count) { OrderActiveEdges(context, 0, count, true, false); }

void AdvanceSubScanline(Context& context, int32_t subRow) {
    // Most scans have no per-sub-row routine: the empty one is not called.
    if (context.subScanlineAdvanceRoutine != &DoNothing<int32_t>) context.subScanlineAdvanceRoutine(context, subRow);
    if (context.subScanlineStepping == 0) AdvanceActiveEdges(context, subRow);
}

void AdvanceHairlineEdges(Context& context, int32_t row) {
    EdgeRecord** const active = context.activeEdges;
    size_t stepped = 0, live = 0;
    int32_t previous = INT32_MIN;
    bool disordered = false;
    for (; active[stepped] != nullptr; ++stepped) {
        HairlineEdgeRecord& edge = *reinterpret_cast<HairlineEdgeRecord*>(active[stepped]);
        StepHairlineEdge(edge, row);
        if (edge.entry == ParkedEdgeX) continue;
        disordered |= edge.entry < previous;
        previous = edge.entry;
        active[live++] = active[stepped];
    }
    if (live != stepped) active[live] = nullptr;
    const size_t joined = JoinPendingEdges<HairlineEdgeRecord, JoinHairlineEdge>(context, row);
    if (joined == 0 && !disordered) return;
    OrderActiveEdges(context, joined, live, disordered, false);
}

namespace {

// How the path walk adds its edges. The plain pen: device points, AddEdge, and curves through the point
// routine.
struct PlainPen {
    using Point = PathPoint;
    static Point Place(Context& context, PathPoint user) { return TransformPoint(context, user); }
    static PathPoint Device(const Point& point) { return point; }
    static void Edge(Context& context, const Point& start, const Point& end) { AddEdge(context, start, end); }
    static Point Curve(Context& context, const Point& current, const PathPoint* controls) {
        return AddCurveEdges(context, current, controls);
    }
};

// The prepared points' pen for short records on one grid: each point transformed and put on the grid once,
// and a curve's pieces added as they are walked.
template <int shift>
struct GridPen {
    using Point = GridPoint;
    static Point Place(Context& context, PathPoint user) {
        return PrepareGridPoint<shift>(TransformPoint(context, user));
    }
    static PathPoint Device(const Point& point) { return point.device; }
    static void Edge(Context& context, const Point& start, const Point& end) { AddGridEdge<shift>(context, start, end); }
    static Point Curve(Context& context, const Point& current, const PathPoint* controls) {
        context.curveFlatness = context.flatness;
        GridPoint previous = current;
        const auto emit = [&context, &previous](PathPoint user) {
            const GridPoint next = Place(context, user);
            AddGridEdge<shift>(context, next, previous);
            previous = next;
        };
        if (!WalkCurvePieces(context, CubicCurve{{controls[-1], controls[0], controls[1], controls[2]}}, emit)) {
            return PrepareGridPoint<shift>(AddCurveEdges(context, current.device, controls));
        }
        context.curvePreviousPoint[0] = previous.device.x;
        context.curvePreviousPoint[1] = previous.device.y;
        return previous;
    }
};

template <class Pen>
void WalkPath(Context& context, const PathPoint* points, const uint8_t* types, int32_t count) {
    using Point = typename Pen::Point;
    Point current = Pen::Place(context, points[0]);
    Point figureStart = current;
    const auto setFigureStart = [&context, &figureStart](const Point& point) {
        figureStart = point;
        context.figureStart[0] = Pen::Device(point).x;
        context.figureStart[1] = Pen::Device(point).y;
    };
    setFigureStart(current);
    // Closing returns the pen to the figure's start.
    const auto closeFigure = [&] {
        Pen::Edge(context, figureStart, current);
        current = figureStart;
    };
    for (int32_t i = 1; i < count;) {
        const uint8_t type = types[i];
        if ((type & PT_LINETO) == 0) {
            if (count - i < 3) RaiseError(context, ErrorBadPath);
            current = Pen::Curve(context, current, &points[i]);
            const bool closes = (types[i + 2] & PT_CLOSEFIGURE) != 0;
            i += 3;
            if (closes) closeFigure();
        } else if ((type & PT_MOVETO) == PT_MOVETO) {
            if (context.closeFigures != 0) Pen::Edge(context, figureStart, current);
            current = Pen::Place(context, points[i]);
            setFigureStart(current);
            ++i;
        } else {
            const Point point = Pen::Place(context, points[i]);
            Pen::Edge(context, point, current);
            current = point;
            ++i;
            if ((type & PT_CLOSEFIGURE) != 0) closeFigure();
        }
    }
    if (context.closeFigures != 0) Pen::Edge(context, figureStart, current);
}

}  // namespace

int32_t BuildEdgesFromPath(Context& context, const PathPoint* points, const uint8_t* types, int32_t count) {
    ResetEdgeStore(context);
    if (count == 0) return 0;
    if (count < 0) RaiseError(context, ErrorBadPath);
    if (points == nullptr || types == nullptr) RaiseError(context, ErrorBadParameters);
    if ((types[0] & PT_MOVETO) != PT_MOVETO) RaiseError(context, ErrorBadPath);
    switch (context.referenceRoads == 0 ? ShortEdgeGridShift(context) : 0) {
    case 14: WalkPath<GridPen<14>>(context, points, types, count); break;
    case 12: WalkPath<GridPen<12>>(context, points, types, count); break;
    case 11: WalkPath<GridPen<11>>(context, points, types, count); break;
    default: WalkPath<PlainPen>(context, points, types, count); break;
    }
    return BuildEdgePointerList(context);
}

}  // namespace gravure
