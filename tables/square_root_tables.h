// Square roots of the radial graduations' 16-bit squared radii s = floor(65536 r^2): floor(sqrt(s)) for
// 256 entries, floor(sqrt(64 s + 32)) for 2048.
#pragma once

#include <cstdint>

#include "tables/table_storage.h"

namespace gravure {

inline constexpr uint32_t SquareRootTableEntries = 65536;

namespace square_root_rule {

// floor(sqrt(scale i + offset)) for every i, the root found by counting up, since the radicand only grows.
template <class Entry>
constexpr TableStorage<Entry, SquareRootTableEntries> BuildRoots(uint64_t scale, uint64_t offset) {
    TableStorage<Entry, SquareRootTableEntries> table{};
    uint64_t root = 0;
    for (uint64_t i = 0; i < SquareRootTableEntries; ++i) {
        const uint64_t radicand = scale * i + offset;
        while ((root + 1) * (root + 1) <= radicand) ++root;
        table.entries[i] = static_cast<Entry>(root);
    }
    return table;
}

}  // namespace square_root_rule

extern const TableStorage<uint8_t, SquareRootTableEntries> SquareRootTableStorage;
extern const TableStorage<uint16_t, SquareRootTableEntries> FineSquareRootTableStorage;
inline constexpr const uint8_t (&SquareRootTable)[SquareRootTableEntries] = SquareRootTableStorage.entries;
inline constexpr const uint16_t (&FineSquareRootTable)[SquareRootTableEntries] = FineSquareRootTableStorage.entries;

}  // namespace gravure
