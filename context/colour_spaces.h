// Colour-space helpers shared by the colour-adjustment stages and the blends.
#pragma once

#include <cstdint>

#include "context/context.h"

namespace gravure {

// Colourises the 32-bit pixel (blue, green, red bytes) towards a hue in the first sector.
ChannelTriple ColouriseHueSector0(const Context& context, const uint8_t* pixel);

}  // namespace gravure
