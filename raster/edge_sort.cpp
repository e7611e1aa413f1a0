// The sorts of the pointer list: the pending edges by decreasing first row, once per request, and the active
// edges by increasing x, row after row. Both are stable merge sorts at heart, so equal keys keep their order
// and the work stays n log n however many edges share a row or cross.
#include <algorithm>
#include <cstring>

#include "raster/edge_store.h"

namespace gravure {

namespace {

constexpr size_t LongestInsertionRun = 8;
constexpr size_t ShortListLength = 32;

// Both record forms keep firstRow at the same offset, so the pointer list of either sorts alike.
inline int32_t FirstRowOf(const EdgeRecord* edge) {
    static_assert(offsetof(EdgeRecord, firstRow) == offsetof(HairlineEdgeRecord, firstRow));
    int32_t row;
    std::memcpy(&row, reinterpret_cast<const uint8_t*>(edge) + offsetof(EdgeRecord, firstRow), sizeof(row));
    return row;
}

struct ByDecreasingFirstRow {
    bool operator()(const EdgeRecord* a, const EdgeRecord* b) const { return FirstRowOf(a) > FirstRowOf(b); }
};
struct ByIncreasingPosition {
    bool operator()(const EdgeRecord* a, const EdgeRecord* b) const { return PositionOf(a) < PositionOf(b); }
};

// Stable merge sort: runs of up to 8 by insertion, then merges of neighbouring runs back and forth between the
// list and the scratch, the earlier run's entry first of equal keys. `before(a, b)`: a strictly precedes b.
// Returns the pointer moves made.
template <class Before>
uint64_t MergeSort(EdgeRecord** first, size_t length, EdgeRecord** scratch, Before before) {
    uint64_t moves = 0;
    // A short list is one run: edges of a small shape come mostly in order already.
    const size_t runLength = length <= ShortListLength ? length : LongestInsertionRun;
    for (size_t run = 0; run < length; run += runLength) {
        const size_t runEnd = std::min(length, run + runLength);
        for (size_t i = run + 1; i < runEnd; ++i) {
            EdgeRecord* const moving = first[i];
            size_t j = i;
            while (j > run && before(moving, first[j - 1])) {
                first[j] = first[j - 1];
                --j;
            }
            first[j] = moving;
            moves += i - j;
        }
    }
    EdgeRecord** from = first;
    EdgeRecord** to = scratch;
    for (size_t width = runLength; width < length; width *= 2) {
        for (size_t left = 0; left < length; left += 2 * width) {
            const size_t middle = std::min(length, left + width);
            const size_t right = std::min(length, left + 2 * width);
            size_t a = left, b = middle, out = left;
            while (a < middle && b < right) to[out++] = before(from[b], from[a]) ? from[b++] : from[a++];
            while (a < middle) to[out++] = from[a++];
            while (b < right) to[out++] = from[b++];
        }
        moves += length;
        EdgeRecord** const kept = from;
        from = to;
        to = kept;
    }
    if (from != first) {
        std::memcpy(first, from, length * sizeof(EdgeRecord*));
        moves += length;
    }
    return moves;
}

}  // namespace

void SortEdgeRun(EdgeRecord** first, size_t length, EdgeRecord** scratch) {
    MergeSort(first, length, scratch, ByDecreasingFirstRow{});
}

uint64_t SortEdgesByPosition(EdgeRecord** first, size_t length, EdgeRecord** scratch) {
    return MergeSort(first, length, scratch, ByIncreasingPosition{});
}

uint64_t MergeJoiningEdges(EdgeRecord** first, size_t joining, size_t length, EdgeRecord** scratch) {
    std::memcpy(scratch, first, joining * sizeof(EdgeRecord*));
    uint64_t moves = joining;
    // The output never overtakes the next unread active entry: it trails it by the joining entries left.
    size_t a = 0, b = joining, out = 0;
    while (a < joining && b < length) {
        first[out++] = PositionOf(first[b]) < PositionOf(scratch[a]) ? first[b++] : scratch[a++];
        ++moves;
    }
    while (a < joining) {
        first[out++] = scratch[a++];
        ++moves;
    }
    return moves;
}

}  // namespace gravure
