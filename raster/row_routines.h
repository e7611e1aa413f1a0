// The default row routines every request starts from.
#pragma once

#include <cstdint>

#include "context/context.h"
#include "context/memory.h"
#include "context/routine_kinds.h"

namespace gravure {

// The empty routine of each slot kind the set-ups write.
inline constexpr LineStartRoutine DoNothingLineStart = &DoNothing<RowCursor>;
inline constexpr SpanRoutine DoNothingSpan = &DoNothing<uint8_t*, int32_t, int32_t, int32_t>;
inline constexpr FillEndRoutine DoNothingFillEnd = &DoNothing<>;

// Fill start: the top row of fillBounds and its address.
RowCursor GetRowAddress(Context& context);

// Line end: the next row's address, one stride on.
uint8_t* AdvanceRow(Context& context, RowCursor cursor);

}  // namespace gravure
