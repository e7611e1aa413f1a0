// Mapped fills: every pixel of a quadrilateral is traced back through the inverse of its bilinear corner
// mapping to a point of a saved fill's frame, where the saved fill's evaluator gives its colour (or
// transparency value). The class n of the mapping says which of the two parameters solve a quadratic.
#pragma once

#include <cstdint>

#include "context/context.h"
#include "context/routine_kinds.h"

namespace gravure {

inline constexpr uint32_t FillMappedAffine = 33;  // + n
inline constexpr uint32_t TransparencyKindMapped = 55;  // + n

// Span routines of span indices 1085-1088 and their span set-up.
template <uint32_t n>
void MappedSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void MappedSpanSetup(Context& context);
inline constexpr SpanRoutine MappedSpanTable[4] = {MappedSpan<0>, MappedSpan<1>, MappedSpan<2>, MappedSpan<3>};

// Transparency set-ups of kinds 55-58.
template <uint32_t n>
SpanRoutine MappedTransparencySetup(Context& context);
inline constexpr TransparencySetupRoutine MappedTransparencySetupKindTable[4] = {
    MappedTransparencySetup<0>, MappedTransparencySetup<1>, MappedTransparencySetup<2>, MappedTransparencySetup<3>};

}  // namespace gravure
