// Flat and XOR span plotters of every pixel format, and the fillers that store one pattern word into a span.
//
// A pattern word holds 32 / bits-per-pixel pixels in the destination's own order (MSB first within a byte
// below 8 bits, little-endian words); pixel x of a row takes the pattern's pixel x mod that count.
#pragma once

#include <cstdint>

#include "context/context.h"
#include "context/routine_kinds.h"
#include "tables/table_storage.h"

namespace gravure {

enum PatternOperation : uint8_t {
    PatternOperationStore,
    PatternOperationXor,
};

// Stores or XORs pattern row y & 3 of colourPixels into pixels [firstX, endX) of the row.
template <uint32_t bitsPerPixel, PatternOperation operation>
void PatternSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);

// Stores `pattern` into pixels [firstX, endX) of the row; the other arguments are a SpanRoutine's.
template <uint32_t bitsPerPixel>
void FillSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y, uint32_t pattern);

using FillerRoutine = void (*)(Context&, uint8_t*, int32_t, int32_t, int32_t, uint32_t);

inline constexpr FillerRoutine FillSpan1Bpp = FillSpan<1>;
inline constexpr FillerRoutine FillSpan4Bpp = FillSpan<4>;
inline constexpr FillerRoutine FillSpan8Bpp = FillSpan<8>;
inline constexpr FillerRoutine FillSpan16Bpp = FillSpan<16>;
inline constexpr FillerRoutine FillSpan32Bpp = FillSpan<32>;

inline constexpr SpanRoutine FillPatternSpan1Bpp = PatternSpan<1, PatternOperationStore>;
inline constexpr SpanRoutine FillPatternSpan2Bpp = PatternSpan<2, PatternOperationStore>;
inline constexpr SpanRoutine FillPatternSpan4Bpp = PatternSpan<4, PatternOperationStore>;
inline constexpr SpanRoutine FillPatternSpan8Bpp = PatternSpan<8, PatternOperationStore>;
inline constexpr SpanRoutine FillPatternSpan16Bpp = PatternSpan<16, PatternOperationStore>;
inline constexpr SpanRoutine FillPatternSpan32Bpp = PatternSpan<32, PatternOperationStore>;

inline constexpr SpanRoutine XorSpan1Bpp = PatternSpan<1, PatternOperationXor>;
inline constexpr SpanRoutine XorSpan4Bpp = PatternSpan<4, PatternOperationXor>;
inline constexpr SpanRoutine XorSpan8Bpp = PatternSpan<8, PatternOperationXor>;
inline constexpr SpanRoutine XorSpan16Bpp = PatternSpan<16, PatternOperationXor>;
inline constexpr SpanRoutine XorSpan32Bpp = PatternSpan<32, PatternOperationXor>;

// By PixelFormat. XOR has no 2-bit routine: that entry raises "Invalid bitmap depth" at the first span.
extern const TableStorage<SpanRoutine, 8> FlatSpanTableStorage;
extern const TableStorage<SpanRoutine, 8> XorSpanTableStorage;
inline constexpr const SpanRoutine (&FlatSpanTable)[8] = FlatSpanTableStorage.entries;
inline constexpr const SpanRoutine (&XorSpanTable)[8] = XorSpanTableStorage.entries;

}  // namespace gravure
