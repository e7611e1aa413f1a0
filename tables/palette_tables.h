// Built-in palettes and the default separation ramps.
#pragma once

#include <cstdint>

namespace gravure {

// Cyan, magenta, yellow and black: ink level i to the screen colour 0x00RRGGBB.
extern const uint32_t SeparationRampTable[4][256];

}  // namespace gravure
