// Graduation tables: the colour ramps of graduated fills and the byte ramps of graduated transparencies,
// built in host memory for the destination's pixel layout.
#pragma once

#include <cstdint>

namespace gravure {

// Entry i of an n-entry ramp of one channel from s (entry 0) to e (entry n - 1): floor(s + 1/2 + i (e - s) /
// (n - 1)). For 256 entries this is what the incremental 32.32 and 8.24 forms give.
constexpr uint32_t RampChannel(uint32_t s, uint32_t e, uint32_t i, uint32_t n) {
    const int64_t span = n - 1;
    return static_cast<uint32_t>((2 * span * s + span + 2 * int64_t{i} * (int64_t{e} - int64_t{s})) / (2 * span));
}

// The hue path from start to end in hue units (65536 per turn): mode 1 the shorter way round, any other
// non-zero mode the longer way.
int32_t GetHueDifference(uint32_t startHue, uint32_t endHue, uint32_t mode);
// The hue of entry i of an n-entry ramp along the path d.
uint32_t RampHue(uint32_t startHue, int32_t d, uint32_t i, uint32_t n);

}  // namespace gravure
