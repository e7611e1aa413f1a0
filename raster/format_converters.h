// Writing 32-bit colours into destinations below 32 bits per pixel.
#pragma once

#include <cstdint>

namespace gravure {

// The index 0..15 of the standard 16-colour palette that shows (red, green, blue) at the dither offset
// 0..255; offset 128 gives the undithered choice.
uint32_t FindNearestColour16(uint32_t red, uint32_t green, uint32_t blue, uint32_t offset);

}  // namespace gravure
