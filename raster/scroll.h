// Moving what the destination already holds, with the ordered-dither origin, instead of painting it again.
#pragma once

#include <cstdint>

namespace gravure {

// By PixelFormat: the base-2 logarithm of the bits per pixel.
inline constexpr uint8_t BitsPerPixelShiftTable[8] = {0, 1, 2, 3, 3, 4, 5, 5};

}  // namespace gravure
