// The output routines of the filtered bitmap fills: the footprint sums of a pixel become its stored colour
// or its fourth byte. None advances the pixel or changes the sums.
#pragma once

#include <array>
#include <cstdint>

#include "context/context.h"

namespace gravure {

// Colour lanes >> 8 with saturation; the fourth byte 0.
void StoreFilteredColour(Context& context, const FilterSums& sums, uint8_t* pixel);
// The same keeping the fourth lane: ink bitmaps filter their four inks and convert after the output.
void StoreFilteredInks(Context& context, const FilterSums& sums, uint8_t* pixel);
// Premultiplied colour lanes divided back by the filtered opacity (OpacityDivisorTable row of the fourth
// lane's byte); the fourth byte that transparency.
void StoreUnpremultipliedColour(Context& context, const FilterSums& sums, uint8_t* pixel);
// The fourth byte: the value sum >> 24.
void StoreFilteredTransparency(Context& context, const FilterSums& sums, uint8_t* pixel);
// The fourth byte: transparencyMap of the luminance of the colour lanes' bytes.
void StoreLuminanceTransparency(Context& context, const FilterSums& sums, uint8_t* pixel);

// By SourceFormat, and by the transparency bitmap's depth class.
extern const std::array<PixelOutputRoutine, 32> FilteredColourOutputTable;
extern const std::array<PixelOutputRoutine, 8> FilteredTransparencyOutputTable;

}  // namespace gravure
