// The ordered dither: 4 x 4 thresholds 0..15, indexed [row y][column x]; a cell is on at level L when its
// threshold is below L.
#pragma once

#include <cstdint>

namespace gravure {

inline constexpr uint8_t OrderedDitherMatrix[4][4] = {
    {0, 12, 3, 15},
    {8, 4, 11, 7},
    {2, 14, 1, 13},
    {10, 6, 9, 5},
};

}  // namespace gravure
