#include "tables/stroke_arc_table.h"

namespace gravure {

constexpr TableStorage<int32_t, StrokeArcTableCount> StrokeArcTableEntries =
    BuildTable<int32_t, StrokeArcTableCount>([](int64_t index) {
        return arc_rule::ArcFactor(static_cast<int32_t>(index) - StrokeArcTableMiddle);
    });

// The values the table is known by: a half turn, two thirds, a quarter, one sixth, the last step, no turn.
static_assert(StrokeArcTableEntries.entries[0] == 0x1516ea82);
static_assert(StrokeArcTableEntries.entries[128] == 0x0c4b274e);
static_assert(StrokeArcTableEntries.entries[256] == QuarterArcFactor);
static_assert(StrokeArcTableEntries.entries[384] == 0x05b7333d);
static_assert(StrokeArcTableEntries.entries[511] == 0x0078bd11);
static_assert(StrokeArcTableEntries.entries[512] == 0);

}  // namespace gravure

// The export is the address of entry k = 0 inside the one 513-entry array, so that hosts may index it from
// -256 to 256. No C++ definition can name an object at an offset into another, so the assembler defines the
// symbol; its size covers the entries from k = 0 on.
asm(".globl StrokeArcTable\n"
    ".type StrokeArcTable, @object\n"
    ".set StrokeArcTable, StrokeArcTableEntries + 1024\n"
    ".size StrokeArcTable, 1028\n");
static_assert(gravure::StrokeArcTableMiddle * sizeof(int32_t) == 1024);
static_assert((gravure::StrokeArcTableMiddle + 1) * sizeof(int32_t) == 1028);
