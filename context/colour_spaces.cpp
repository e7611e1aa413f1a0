#include "context/colour_spaces.h"

#include <algorithm>

namespace gravure {

ChannelTriple ColouriseHueSector0(const Context& context, const uint8_t* pixel) {
    const uint32_t largest = std::max({pixel[0], pixel[1], pixel[2]});
    const uint32_t smallest = std::min({pixel[0], pixel[1], pixel[2]});
    const uint32_t middle = largest - (((largest - smallest) * context.colouriseFraction + 0x8000) >> 16);
    return {static_cast<uint8_t>(largest), static_cast<uint8_t>(middle), static_cast<uint8_t>(smallest)};
}

}  // namespace gravure
