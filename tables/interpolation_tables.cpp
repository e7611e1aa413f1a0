/*
 * Builds the blending products at compile time, then two tables of pointers to row centres, so a
 * caller can index a row directly by a signed difference.
 */
#include "tables/interpolation_tables.h"

namespace gravure {
namespace {

// No product d * i / 255 of integers is an exact half, since 255 is odd.
constexpr TableStorage<int8_t[512], 256> BuildInterpolationTable() {
    TableStorage<int8_t[512], 256> table{};
    for (int64_t i = 0; i < 256; ++i) {
        for (int64_t d = -255; d <= 255; ++d) {
            // The cast keeps the product mod 256: d = -255, i = 255 stores 1, and 255 + 1 wraps to
            // 0 in eight bits.
            table.entries[i][InterpolationRowCentre + d] = static_cast<int8_t>(RoundDivide(d * i, 255));
        }
    }
    return table;
}

template <bool inverse>
constexpr TableStorage<const int8_t*, 256> BuildRowPointers() {
    TableStorage<const int8_t*, 256> table{};
    for (int v = 0; v < 256; ++v) table.entries[v] = &InterpolationTable[inverse ? 255 - v : v][InterpolationRowCentre];
    return table;
}

}  // namespace

// The header's extern declarations give these constexpr definitions external linkage.
constexpr TableStorage<int8_t[512], 256> InterpolationTableStorage = BuildInterpolationTable();
constexpr TableStorage<const int8_t*, 256> InterpolationRowTableStorage = BuildRowPointers<false>();
constexpr TableStorage<const int8_t*, 256> InverseInterpolationRowTableStorage = BuildRowPointers<true>();

}  // namespace gravure
