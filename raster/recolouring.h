// Recolouring a fill's 32-bit colours before they are painted: one separation plate through the host's
// separation tables, or the host's 32 x 32 x 32 colour cube. Each wrapper runs its inner routine on the
// same row and range and then rewrites those pixels in place, keeping their fourth bytes.
#pragma once

#include <cstdint>

#include "context/context.h"
#include "context/routine_kinds.h"
#include "tables/table_storage.h"

namespace gravure {

// Ink 0..3: cyan, magenta, yellow, black; the inner routine is separatedSpanRoutine.
template <uint32_t Ink>
void SeparateSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
inline constexpr SpanRoutine SeparateCyanSpan = SeparateSpan<0>;
inline constexpr SpanRoutine SeparateMagentaSpan = SeparateSpan<1>;
inline constexpr SpanRoutine SeparateYellowSpan = SeparateSpan<2>;
inline constexpr SpanRoutine SeparateBlackSpan = SeparateSpan<3>;

// The inner routine is cubeMappedSpanRoutine. The dithered form quantises each channel over a 2 x 2 cell
// and ORs the entry's own fourth byte into the result.
template <bool Dithered>
void MapColourCubeSpanOf(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
inline constexpr SpanRoutine MapColourCubeSpan = MapColourCubeSpanOf<false>;
inline constexpr SpanRoutine MapColourCubeDitheredSpan = MapColourCubeSpanOf<true>;

// By separationMode.
inline constexpr TableStorage<SpanRoutine, 4> SeparationWrapperStorage = {{
    SeparateCyanSpan,
    SeparateMagentaSpan,
    SeparateYellowSpan,
    SeparateBlackSpan,
}};
inline constexpr const SpanRoutine (&SeparationWrapperTable)[4] = SeparationWrapperStorage.entries;

// By colourCubeMode.
inline constexpr TableStorage<SpanRoutine, 3> ColourCubeWrapperStorage = {{
    MapColourCubeSpan,
    MapColourCubeDitheredSpan,
    MapColourCubeDitheredSpan,
}};
inline constexpr const SpanRoutine (&ColourCubeWrapperTable)[3] = ColourCubeWrapperStorage.entries;

}  // namespace gravure
