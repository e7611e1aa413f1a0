// The fill styles: what a request paints with, chosen by the colour and transparency exports and read by
// the plot set-up.
#pragma once

#include <cstdint>

namespace gravure {

enum FillStyle : uint32_t {
    FillStyleUndefined = 0,
    FillStyleXor = 1,
    FillStyleFlat = 2,
    FillStyleSpan = 3,
    FillStyleBlend = 4,  // 4 + 2k: flat colour by colourTransparency; 5 + 2k: by a transparency fill
    FillStyleAdd = 42,
    FillStyleSubtract = 43,
    FillStyleCombineTable = 44,
    FillStyleStatistics = 45,
    FillStyleRegion = 46,
    FillStyleHitTest = 47,
};
inline constexpr uint32_t FillStyleCount = 48;

}  // namespace gravure
