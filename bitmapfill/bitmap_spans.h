// The composed bitmap spans of affine and per-row four-point bitmap fills and transparencies. Each is a
// compiled specialisation over tile style, form (v stepping along the span or fixed) and the fetch of the
// source format or class; the span set-up of the request picks it and writes the request's constants (sizes,
// steps, the outside value, the colour stages still in force) into a parameter block of the context.
//
// Per pixel the walk's integer texel (iu, iv) is brought into the tile (clamped, tested against a single
// tile, corrected by one period, or reflected at the edges), fetched, and run through the stages.
#pragma once

#include <cstdint>

#include "context/context.h"
#include "context/routine_kinds.h"

namespace gravure {

// The SpanRoutineTable entry of the affine bitmap fills: continues in the span the set-up chose.
void RunGeneratedBitmapSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);

// Span set-ups of affine fills (span indices 296-423) and per-row four-point fills (424-551), for the tile
// style of the span index.
void BuildAffineBitmapSpan(Context& context);
void BuildApproximatedBitmapSpan(Context& context);
// Span set-up of four-point exact fills (552-679): the per-pixel division.
void BuildPerspectiveBitmapSpan(Context& context);

// Transparency set-ups of transparency kinds 50 (affine) and 52 (per row): install slot 1's row routines
// and return the generator.
SpanRoutine SetUpAffineBitmapTransparency(Context& context);
SpanRoutine SetUpApproximatedBitmapTransparency(Context& context);
// Transparency kind 51, the four-point exact form.
SpanRoutine SetUpPerspectiveTransparencySpan(Context& context);

// Writes the block of a slot's span: sizes, the current x steps of the slot, the repeat corrections.
void LoadBitmapSpanBlock(const Context& context, uint32_t slot, BitmapSpanBlock& block);

}  // namespace gravure
