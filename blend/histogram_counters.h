// The channel histogram counters (transparency types 64-71): span routines that run the fill's colour
// routine into spanBuffer and count one channel of each entry into the host's histogramBuffer, painting
// nothing.
#pragma once

#include <cstdint>

#include "blend/blend_members.h"
#include "context/colour_spaces.h"
#include "context/context.h"

namespace gravure {

enum class HistogramChannel { Red, Green, Blue, Luminance };

// Adds 1 per entry, or with `weighted` the entry's opacity 255 - T, at the index of its channel value
// (32-bit additions that wrap).
template <HistogramChannel channel, bool weighted>
void CountHistogramSpan(Context& context, uint8_t*, int32_t firstX, int32_t endX, int32_t y) {
    RunColourGenerator(context, firstX, endX, y);
    uint32_t* counters = context.histogramBuffer;
    for (int32_t x = firstX; x < endX; ++x) {
        const uint32_t entry = context.spanBuffer[x];
        uint32_t index;
        if constexpr (channel == HistogramChannel::Luminance) {
            index = GetPixelLuminance(context, entry);
        } else {
            index = PixelByte(entry, channel == HistogramChannel::Red ? 2 : channel == HistogramChannel::Green ? 1 : 0);
        }
        counters[index] += weighted ? 255 - (entry >> 24) : 1;
    }
}

inline constexpr SpanRoutine HistogramRedSpan = CountHistogramSpan<HistogramChannel::Red, false>;
inline constexpr SpanRoutine HistogramGreenSpan = CountHistogramSpan<HistogramChannel::Green, false>;
inline constexpr SpanRoutine HistogramBlueSpan = CountHistogramSpan<HistogramChannel::Blue, false>;
inline constexpr SpanRoutine HistogramLuminanceSpan = CountHistogramSpan<HistogramChannel::Luminance, false>;
inline constexpr SpanRoutine HistogramRedWeightedSpan = CountHistogramSpan<HistogramChannel::Red, true>;
inline constexpr SpanRoutine HistogramGreenWeightedSpan = CountHistogramSpan<HistogramChannel::Green, true>;
inline constexpr SpanRoutine HistogramBlueWeightedSpan = CountHistogramSpan<HistogramChannel::Blue, true>;
inline constexpr SpanRoutine HistogramLuminanceWeightedSpan = CountHistogramSpan<HistogramChannel::Luminance, true>;

}  // namespace gravure
