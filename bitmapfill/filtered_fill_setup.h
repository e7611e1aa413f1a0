// The per-request side of the filtered bitmap fills: the span set-up of span indices 808-1063 and the fill
// start, the set-up of the filtered transparency (kind 54) with its start, the mask-bitmap installers with
// their start and line-end wrappers, and the tap routines of the fast path with their generators.
#pragma once

#include <array>
#include <cstdint>

#include "bitmapfill/filtered_spans.h"
#include "context/context.h"
#include "context/routine_kinds.h"

namespace gravure {

// Writes the parameter block of a kernel's tap routine into a code buffer; returns the routine (null for a
// class whose routines sum their fast path in their own loop).
using TapCodeGenerator = TapRoutine (*)(Context& context, uint32_t kernel, uint8_t* buffer);

// By source format, the generator of the fill and second-kernel tap code of its depth class.
extern const std::array<TapCodeGenerator, 32> FillTapGeneratorTable;
// By mask, then the mask's depth class.
extern const std::array<std::array<TapCodeGenerator, 8>, 2> MaskTapGeneratorTable;

// The sets of a tile style, by depth class.
const FilteredSpanSet& GetFilteredSpanSet(uint32_t tileStyle, uint32_t depthClass);

// Span set-up of span indices 808-1063: output routine under the colour stages, fill and second-kernel tap
// code, and the span routine of the index in bitmapInnerRoutine.
void SetUpFilteredSpan(Context& context);
// Fill kind 23: slot 0's row start half a footprint back; the first row.
RowCursor StartFilteredFill(Context& context);

// Transparency kind 54.
SpanRoutine SetUpFilteredTransparency(Context& context);
RowCursor StartFilteredTransparency(Context& context);

// The mask bitmaps around a span routine: each returns the mask's span routine and chains its start and
// line-end wrappers in front of the request's.
SpanRoutine InstallMask1Routines(Context& context, SpanRoutine inner);
SpanRoutine InstallMask2Routines(Context& context, SpanRoutine inner);
RowCursor StartMask1Bitmap(Context& context);
RowCursor StartMask2Bitmap(Context& context);
uint8_t* StepMask1Bitmap(Context& context, RowCursor cursor);
uint8_t* StepMask2Bitmap(Context& context, RowCursor cursor);

void GenerateFillTapCode(Context& context);
void GenerateSharpenTapCode(Context& context);
void GenerateMask1TapCode(Context& context);
void GenerateMask2TapCode(Context& context);

}  // namespace gravure
