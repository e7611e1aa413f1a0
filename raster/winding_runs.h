// Reading the active edge list by a winding rule: the inside runs of one row or sub-row, shared by the
// whole-pixel walkers and the coverage walkers.
#pragma once

#include <cstdint>

#include "context/context.h"
#include "context/export_frame.h"
#include "raster/edge_store.h"
#include "raster/request.h"

namespace gravure {

// The edges of one inside run of the active list: a pair under even-odd; under non-zero, from an edge to
// the edge after which the directions sum to 0 (or the last edge, when the list runs out first). The sum
// is 8 bits wide on every road. A first edge without a second fails as a corrupt edge table.
template <bool nonZero>
struct WindingRunReader {
    EdgeRecord* const* next;

    // The next run's first edge; null at the end of the list.
    const EdgeRecord* First() const { return next[0]; }

    // The last edge of the run First gave, and the reader moves past it.
    const EdgeRecord* Last(Context& context) {
        const EdgeRecord* first = next[0];
        const EdgeRecord* second = next[1];
        if (second == nullptr) RaiseError(context, ErrorCorruptEdgeTable);
        next += 2;
        if constexpr (nonZero) {
            uint8_t sum = static_cast<uint8_t>(Direction(*first) + Direction(*second));
            while (sum != 0 && next[0] != nullptr) {
                if (next[1] == nullptr) RaiseError(context, ErrorCorruptEdgeTable);
                sum = static_cast<uint8_t>(sum + Direction(*next[0]) + Direction(*next[1]));
                second = next[1];
                next += 2;
            }
        }
        return second;
    }
};

// When a run's first edge lies at or past the right end, the walkers still read the run whole (a missing
// second edge fails); the edge-list coverage road stops there first.
enum RunEndOrder : uint8_t { RunReadBeforeEnd, RunEndBeforeRead };

// Hands the runs of the null-ended edge list `edges` (the active list, or a copy of it), cut to [x0, x1), to
// `emit` in increasing x: the inside runs, or under an inverse rule the runs between them. `position` turns
// an edge into a run end (a rounded pixel boundary on the whole-pixel road, the exact x on the anti-aliased
// one). Always inlined, so that a copy held in registers stays there.
template <uint8_t rule, RunEndOrder order = RunReadBeforeEnd, class Position, class Emit>
[[gnu::always_inline]] inline void EmitWindingRunsOf(Context& context, EdgeRecord* const* edges, int32_t x0,
                                                     int32_t x1, Position position, Emit emit) {
    WindingRunReader<(rule & 1) != 0> runs{edges};
    if constexpr (IsInverseRule(rule)) {
        static_assert(order == RunReadBeforeEnd);
        int32_t start = x0;
        while (const EdgeRecord* leftEdge = runs.First()) {
            const EdgeRecord* rightEdge = runs.Last(context);
            const int32_t left = position(*leftEdge);
            if (left >= x1) break;
            if (start < left) emit(start, left);
            const int32_t right = position(*rightEdge);
            if (right >= x1) return;
            start = right > x0 ? right : x0;
        }
        if (start < x1) emit(start, x1);
    } else {
        while (const EdgeRecord* leftEdge = runs.First()) {
            int32_t left = position(*leftEdge);
            if (order == RunEndBeforeRead && left >= x1) return;
            const EdgeRecord* rightEdge = runs.Last(context);
            if (left >= x1) return;
            if (left < x0) left = x0;
            const int32_t right = position(*rightEdge);
            if (right >= x1) {
                emit(left, x1);
                return;
            }
            if (left < right) emit(left, right);
        }
    }
}

// The inside runs of `count` edges (even, so no run lacks its second edge) in list order, by their directions
// alone: the entries of each run's first and last edge, as WindingRunReader would pair them. While the order
// holds, the runs hold too, so a quiet stretch finds them once per change of order. Returns the run count.
template <bool nonZero>
size_t FindWindingRuns(const int8_t* directions, size_t count, uint8_t* firstEdges, uint8_t* lastEdges) {
    size_t runs = 0;
    for (size_t i = 0; i < count;) {
        firstEdges[runs] = static_cast<uint8_t>(i);
        uint8_t sum = static_cast<uint8_t>(directions[i] + directions[i + 1]);
        i += 2;
        if constexpr (nonZero) {
            while (sum != 0 && i < count) {
                sum = static_cast<uint8_t>(sum + directions[i] + directions[i + 1]);
                i += 2;
            }
        }
        lastEdges[runs++] = static_cast<uint8_t>(i - 1);
    }
    return runs;
}

// EmitWindingRunsOf over runs found before, the edges' positions in `x`.
template <uint8_t rule, class Emit>
[[gnu::always_inline]] inline void EmitFoundRuns(const int32_t* x, const uint8_t* firstEdges, const uint8_t* lastEdges,
                                                 size_t runs, int32_t x0, int32_t x1, Emit emit) {
    if constexpr (IsInverseRule(rule)) {
        int32_t start = x0;
        for (size_t run = 0; run < runs; ++run) {
            const int32_t left = x[firstEdges[run]];
            if (left >= x1) break;
            if (start < left) emit(start, left);
            const int32_t right = x[lastEdges[run]];
            if (right >= x1) return;
            start = right > x0 ? right : x0;
        }
        if (start < x1) emit(start, x1);
    } else {
        for (size_t run = 0; run < runs; ++run) {
            int32_t left = x[firstEdges[run]];
            if (left >= x1) return;
            if (left < x0) left = x0;
            const int32_t right = x[lastEdges[run]];
            if (right >= x1) {
                emit(left, x1);
                return;
            }
            if (left < right) emit(left, right);
        }
    }
}

// The runs of the active edges.
template <uint8_t rule, RunEndOrder order = RunReadBeforeEnd, class Position, class Emit>
void EmitWindingRuns(Context& context, int32_t x0, int32_t x1, Position position, Emit emit) {
    EmitWindingRunsOf<rule, order>(context, context.activeEdges, x0, x1, position, emit);
}

}  // namespace gravure
