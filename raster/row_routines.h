// The default row routines every request starts from.
#pragma once

#include <cstdint>

#include "context/context.h"
#include "context/routine_kinds.h"

namespace gravure {

// Fill start: the top row of fillBounds and its address.
RowCursor GetRowAddress(Context& context);

// Line end: the next row's address, one stride on.
uint8_t* AdvanceRow(Context& context, RowCursor cursor);

}  // namespace gravure
