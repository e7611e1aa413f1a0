#include "raster/format_converters.h"

#include "context/colour.h"

namespace gravure {
namespace {

// Which of black, the dark plane colour or intensity a channel value rounds to; every caller passes
// values of 128 or less, so 2 * value + offset stays inside the threshold table.
uint32_t ThresholdOf(uint32_t value, uint32_t offset) { return Colour16ThresholdTable[2 * value + offset]; }

uint32_t ReduceAgainstIntensity(uint32_t channel, uint32_t excess) {
    return channel > 2 * excess ? channel - excess : channel / 2;
}

}  // namespace

uint32_t FindNearestColour16(uint32_t red, uint32_t green, uint32_t blue, uint32_t offset) {
    if (red == green && green == blue) {
        if (red < 128) return 2 * red + offset < 255 ? 0 : 7;
        const uint32_t scaled = 4 * red + offset - 512;
        return scaled < 255 ? 7 : scaled < 510 ? 8 : 15;
    }
    uint32_t largest = blue;
    uint32_t plane = 4;
    if (red > green && red > blue) {
        largest = red;
        plane = 1;
    } else if (green >= red && green > blue) {
        largest = green;
        plane = 2;
    }
    if (largest < 128) return ThresholdOf(red, offset) + 2 * ThresholdOf(green, offset) + 4 * ThresholdOf(blue, offset);

    const uint32_t excess = largest - 128;
    uint32_t index = plane + 8 * ThresholdOf(excess, offset);
    const uint32_t channels[3] = {red, green, blue};
    for (uint32_t channel = 0; channel < 3; ++channel) {
        const uint32_t channelPlane = 1u << channel;
        if (channelPlane == plane) continue;
        if (ThresholdOf(ReduceAgainstIntensity(channels[channel], excess), offset) == 1) index += channelPlane;
    }
    return index;
}

}  // namespace gravure
