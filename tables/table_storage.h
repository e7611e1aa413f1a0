// Storage and arithmetic shared by the constant table generators.
//
// Each table is produced by a constexpr generator into a TableStorage and published as a reference to its
// array, so readers index a plain array of the stated shape and nothing is computed at load time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gravure {

template <class Entry, size_t Count>
struct alignas(16) TableStorage {
    Entry entries[Count];
};

// round(numerator / denominator) with halves away from zero; denominator > 0.
constexpr int64_t RoundDivide(int64_t numerator, int64_t denominator) {
    return numerator < 0 ? -((-2 * numerator + denominator) / (2 * denominator))
                         : (2 * numerator + denominator) / (2 * denominator);
}

// Builds a one-dimensional table from a rule giving entry i.
template <class Entry, size_t Count, class Rule>
constexpr TableStorage<Entry, Count> BuildTable(Rule rule) {
    TableStorage<Entry, Count> table{};
    for (size_t i = 0; i < Count; ++i) table.entries[i] = static_cast<Entry>(rule(static_cast<int64_t>(i)));
    return table;
}

}  // namespace gravure
