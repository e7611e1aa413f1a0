// The sort of the pending edges by decreasing first row: quicksort down to runs of 8, sorting networks below.
#include <cstring>

#include "raster/edge_store.h"

namespace gravure {

namespace {

struct CompareExchange {
    uint8_t first;
    uint8_t second;
};

struct SortNetwork {
    uint8_t offset;  // into SortNetworkPairs
    uint8_t count;
};

// Optimal networks for 2 to 8 entries, one after another.
constexpr CompareExchange SortNetworkPairs[] = {
    // 2
    {0, 1},
    // 3
    {0, 2}, {0, 1}, {1, 2},
    // 4
    {0, 2}, {1, 3}, {0, 1}, {2, 3}, {1, 2},
    // 5
    {0, 3}, {1, 4}, {0, 2}, {1, 3}, {0, 1}, {2, 4}, {1, 2}, {3, 4}, {2, 3},
    // 6
    {0, 5}, {1, 3}, {2, 4}, {1, 2}, {3, 4}, {0, 3}, {2, 5}, {0, 1}, {2, 3}, {4, 5}, {1, 2}, {3, 4},
    // 7
    {0, 6}, {2, 3}, {4, 5}, {0, 2}, {1, 4}, {3, 6}, {0, 1}, {2, 5}, {3, 4}, {1, 2}, {4, 6}, {2, 3}, {4, 5},
    {1, 2}, {3, 4}, {5, 6},
    // 8
    {0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}, {0, 1}, {2, 3}, {4, 5}, {6, 7}, {2, 4},
    {3, 5}, {1, 4}, {3, 6}, {1, 2}, {3, 4}, {5, 6},
};

// By run length; lengths 0 and 1 need no exchange.
constexpr SortNetwork SortNetworkTable[9] = {
    {0, 0}, {0, 0}, {0, 1}, {1, 3}, {4, 5}, {9, 9}, {18, 12}, {30, 16}, {46, 19},
};
static_assert(SortNetworkTable[8].offset + SortNetworkTable[8].count == sizeof(SortNetworkPairs) / sizeof(CompareExchange));

constexpr size_t LongestNetworkRun = 8;

// Both record forms keep firstRow at the same offset, so the pointer list of either sorts alike.
inline int32_t FirstRowOf(const EdgeRecord* edge) {
    static_assert(offsetof(EdgeRecord, firstRow) == offsetof(HairlineEdgeRecord, firstRow));
    int32_t row;
    std::memcpy(&row, reinterpret_cast<const uint8_t*>(edge) + offsetof(EdgeRecord, firstRow), sizeof(row));
    return row;
}

// Puts the larger first row first.
inline void OrderPair(EdgeRecord*& first, EdgeRecord*& second) {
    if (FirstRowOf(second) > FirstRowOf(first)) {
        EdgeRecord* kept = first;
        first = second;
        second = kept;
    }
}

void SortShortRun(EdgeRecord** run, size_t length) {
    const SortNetwork network = SortNetworkTable[length];
    for (size_t i = 0; i < network.count; ++i) {
        const CompareExchange pair = SortNetworkPairs[network.offset + i];
        OrderPair(run[pair.first], run[pair.second]);
    }
}

}  // namespace

void SortEdgeRun(EdgeRecord** first, size_t length) {
    while (length > LongestNetworkRun) {
        EdgeRecord** last = first + (length - 1);
        EdgeRecord** middle = first + (length - 1) / 2;
        // The smallest of the three to the end, the largest to the middle, the median stays first as pivot.
        OrderPair(*middle, *last);
        OrderPair(*first, *last);
        OrderPair(*middle, *first);

        EdgeRecord* const pivot = *first;
        const int32_t key = FirstRowOf(pivot);
        EdgeRecord** low = first;  // the hole starts where the pivot was taken out
        EdgeRecord** high = last;
        EdgeRecord** hole = first;
        for (;;) {
            while (high > low && FirstRowOf(*high) <= key) --high;
            if (high == low) break;
            *hole = *high;
            hole = high;
            ++low;
            while (low < high && FirstRowOf(*low) >= key) ++low;
            if (low == high) break;
            *hole = *low;
            hole = low;
            --high;
        }
        *hole = pivot;

        // Each side sorts alone, so recursing into the shorter one gives the same list with a stack depth
        // bounded by log2 of the count.
        const size_t before = static_cast<size_t>(hole - first);
        const size_t after = length - before - 1;
        if (before <= after) {
            SortEdgeRun(first, before);
            first = hole + 1;
            length = after;
        } else {
            SortEdgeRun(hole + 1, after);
            length = before;
        }
    }
    SortShortRun(first, length);
}

}  // namespace gravure
