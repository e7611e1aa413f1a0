// The default row routines every request starts from.
#pragma once

#include <cstdint>

#include "context/context.h"
#include "context/destination.h"
#include "context/memory.h"
#include "context/routine_kinds.h"
#include "raster/pixel_tails.h"
#include "raster/scroll.h"

namespace gravure {

// The empty routine of each slot kind the set-ups write.
inline constexpr LineStartRoutine DoNothingLineStart = &DoNothing<RowCursor>;
inline constexpr SpanRoutine DoNothingSpan = &DoNothing<uint8_t*, int32_t, int32_t, int32_t>;
inline constexpr FillEndRoutine DoNothingFillEnd = &DoNothing<>;

// Fill start: the top row of fillBounds and its address.
RowCursor GetRowAddress(Context& context);

// Line end: the next row's address, one stride on.
uint8_t* AdvanceRow(Context& context, RowCursor cursor);

// How many rows ahead of the one it paints a box road asks for its rows: a small box's rows lie in as many
// lines of memory, each a wait when it is first read, and asked for together the waits overlap. A row of more
// than four lines is not asked for (0): the processor's own prefetching does better there, and asking only
// gets in its way.
inline constexpr int32_t PrefetchRowsAhead = 8;
inline int32_t GetPrefetchDistance(const Context& context, int32_t x0, int32_t x1) {
    const int64_t bits = (int64_t{x1} - x0) << BitsPerPixelShiftTable[context.pixelFormat & 7];
    return bits > 4 * 64 * 8 ? 0 : PrefetchRowsAhead;
}

// Where pixels [x0, x1) lie in the lines of a row, worked out once for rows that share the span: the first
// and the last byte, and how many lines on from the first one are asked for besides (every line of a span
// of up to five lines, none of a longer one, whose first and last lines are asked for and whose rest the
// processor streams). Nothing is asked for under referenceRoads.
struct RowSpanLines {
    uint64_t firstByte = 0, lastByte = 0;
    uint32_t linesOn = 0;
    bool none = true;
};
inline RowSpanLines GetRowSpanLines(const Context& context, int32_t x0, int32_t x1) {
    if (context.referenceRoads != 0 || x0 >= x1) return {};
    const uint32_t shift = BitsPerPixelShiftTable[context.pixelFormat & 7];
    const uint64_t firstByte = (static_cast<uint64_t>(x0) << shift) >> 3;
    const uint64_t lastByte = ((static_cast<uint64_t>(x1) << shift) - 1) >> 3;
    const uint64_t linesOn = (lastByte - firstByte) / 64;
    return {firstByte, lastByte, linesOn <= 3 ? static_cast<uint32_t>(linesOn) : 0, false};
}

// Asks for the lines of such a span in the row at `row` (an address formed as a number: a prefetch reads
// nothing and faults nowhere, and rows on from the bitmap's first may lie beyond either end of the address
// space, so the lines are counted, never compared).
inline void PrefetchRowSpanLines(uintptr_t row, const RowSpanLines& lines) {
    if (lines.none) return;
    const uintptr_t first = row + lines.firstByte;
    for (uint32_t i = 0; i <= lines.linesOn; ++i) PrefetchLine(first + 64 * uintptr_t{i});
    PrefetchLine(row + lines.lastByte);
}

// Asks for the destination bytes of pixels [x0, x1) in the row `rowsOn` strides from `row`.
inline void PrefetchRowSpan(const Context& context, const uint8_t* row, int32_t rowsOn, int32_t x0, int32_t x1) {
    PrefetchRowSpanLines(reinterpret_cast<uintptr_t>(row) + static_cast<uint64_t>(int64_t{rowsOn} * context.bitmapStride),
                         GetRowSpanLines(context, x0, x1));
}

// The first rows of the box in fillBounds, asked for before the rest of the request's set-up, which then runs
// while they arrive.
inline void PrefetchFirstRows(const Context& context) {
    const IntRect& box = context.fillBounds;
    const int32_t ahead = GetPrefetchDistance(context, box.x0, box.x1);
    const int32_t rows = box.y1 - box.y0 > ahead ? ahead : box.y1 - box.y0;
    const RowSpanLines lines = GetRowSpanLines(context, box.x0, box.x1);
    const uint64_t stride = static_cast<uint64_t>(context.bitmapStride);
    uintptr_t row = reinterpret_cast<uintptr_t>(GetRowAddressOf(context, box.y0));
    for (int32_t i = 0; i < rows; ++i, row += stride) PrefetchRowSpanLines(row, lines);
}

// While the cursor's row is painted, the row that many rows on, when it is in fillBounds.
inline void PrefetchRowAhead(const Context& context, const RowCursor& cursor) {
    const IntRect& box = context.fillBounds;
    const int32_t ahead = GetPrefetchDistance(context, box.x0, box.x1);
    if (ahead != 0 && cursor.row < box.y1 - ahead) PrefetchRowSpan(context, cursor.address, ahead, box.x0, box.x1);
}

}  // namespace gravure
