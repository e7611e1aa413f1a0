// Flat and XOR span plotters of every pixel format, and the fillers that store one pattern word into a span.
//
// A pattern word holds 32 / bits-per-pixel pixels in the destination's own order (MSB first within a byte
// below 8 bits, little-endian words); pixel x of a row takes the pattern's pixel x mod that count.
#pragma once

#include <cstdint>

#include "context/context.h"
#include "raster/routine_kinds.h"
#include "tables/table_storage.h"

namespace gravure {

// Fillers: store `pattern` into pixels [firstX, endX) of the row; the other arguments are a SpanRoutine's.
void FillSpan1Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y, uint32_t pattern);
void FillSpan4Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y, uint32_t pattern);
void FillSpan8Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y, uint32_t pattern);
void FillSpan16Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y, uint32_t pattern);
void FillSpan32Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y, uint32_t pattern);

// Flat span routines: store pattern row y & 3 of colourPixels.
void FillPatternSpan1Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void FillPatternSpan2Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void FillPatternSpan4Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void FillPatternSpan8Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void FillPatternSpan16Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void FillPatternSpan32Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);

// XOR span routines: XOR pattern row y & 3 of colourPixels into the span.
void XorSpan1Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void XorSpan4Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void XorSpan8Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void XorSpan16Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void XorSpan32Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);

// By PixelFormat. XOR has no 2-bit routine: that entry raises "Invalid bitmap depth" at the first span.
extern const TableStorage<SpanRoutine, 8> FlatSpanTableStorage;
extern const TableStorage<SpanRoutine, 8> XorSpanTableStorage;
inline constexpr const SpanRoutine (&FlatSpanTable)[8] = FlatSpanTableStorage.entries;
inline constexpr const SpanRoutine (&XorSpanTable)[8] = XorSpanTableStorage.entries;

}  // namespace gravure
