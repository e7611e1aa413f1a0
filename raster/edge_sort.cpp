// The sort of the pending edges by decreasing first row: a merge sort, which keeps edges of equal first rows in
// their order and takes n log n steps however many share a row.
#include <algorithm>
#include <cstring>

#include "raster/edge_store.h"

namespace gravure {

namespace {

constexpr size_t LongestInsertionRun = 8;

// Both record forms keep firstRow at the same offset, so the pointer list of either sorts alike.
inline int32_t FirstRowOf(const EdgeRecord* edge) {
    static_assert(offsetof(EdgeRecord, firstRow) == offsetof(HairlineEdgeRecord, firstRow));
    int32_t row;
    std::memcpy(&row, reinterpret_cast<const uint8_t*>(edge) + offsetof(EdgeRecord, firstRow), sizeof(row));
    return row;
}

}  // namespace

void SortEdgeRun(EdgeRecord** first, size_t length, EdgeRecord** scratch) {
    // Runs of up to 8 by insertion, which keeps equal rows in order.
    for (size_t run = 0; run < length; run += LongestInsertionRun) {
        const size_t runEnd = std::min(length, run + LongestInsertionRun);
        for (size_t i = run + 1; i < runEnd; ++i) {
            EdgeRecord* const moving = first[i];
            const int32_t row = FirstRowOf(moving);
            size_t j = i;
            while (j > run && FirstRowOf(first[j - 1]) < row) {
                first[j] = first[j - 1];
                --j;
            }
            first[j] = moving;
        }
    }
    // Then merges of neighbouring runs, back and forth between the list and the scratch; of equal rows the
    // earlier run's come first.
    EdgeRecord** from = first;
    EdgeRecord** to = scratch;
    for (size_t width = LongestInsertionRun; width < length; width *= 2) {
        for (size_t left = 0; left < length; left += 2 * width) {
            const size_t middle = std::min(length, left + width);
            const size_t right = std::min(length, left + 2 * width);
            size_t a = left, b = middle, out = left;
            while (a < middle && b < right) to[out++] = FirstRowOf(from[b]) > FirstRowOf(from[a]) ? from[b++] : from[a++];
            while (a < middle) to[out++] = from[a++];
            while (b < right) to[out++] = from[b++];
        }
        EdgeRecord** const kept = from;
        from = to;
        to = kept;
    }
    if (from != first) std::memcpy(first, from, length * sizeof(EdgeRecord*));
}

}  // namespace gravure
