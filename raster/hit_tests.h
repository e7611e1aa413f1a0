// The hit-test capture: a nested fill or stroke that paints nothing and ends at its first span.
#pragma once

#include <cstdint>

#include "context/context.h"
#include "context/routine_kinds.h"

namespace gravure {

// Thrown by HitTestSpan to end the nested request at its first span. It is not a failure: the hit-test
// export that runs the request catches it around its nested call, so it never reaches the host, and the
// nested frame, which catches only failures, lets it pass without storing a code or releasing anything.
struct HitTestEnd {};

// Fill-style set-up of FillStyleHitTest, for both tables.
void SetUpHitTestFillStyle(Context& context, uint32_t pixelFormat);
// The first row only: no row address, since no bitmap is needed.
RowCursor HitTestFillStart(Context& context);
// Sets pixelCount, frees the edge blocks and ends the nested request.
[[noreturn]] void HitTestSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);

}  // namespace gravure
