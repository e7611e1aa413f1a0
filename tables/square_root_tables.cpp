/*
 * Holds the one definition of both square-root tables, filled at compile time by the header's
 * counting rule.
 */
#include "tables/square_root_tables.h"

namespace gravure {

constexpr TableStorage<uint8_t, SquareRootTableEntries> SquareRootTableStorage =
    square_root_rule::BuildRoots<uint8_t>(1, 0);
constexpr TableStorage<uint16_t, SquareRootTableEntries> FineSquareRootTableStorage =
    square_root_rule::BuildRoots<uint16_t>(64, 32);

}  // namespace gravure
