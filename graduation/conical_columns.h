// The column arrays of a conical graduation: for each folded column distance d from the origin, the slope
// ratio (dy + 1/2) / (d + 1/2) of the current row and its step per row, both scaled by 2^42.
#pragma once

#include <cstdint>

namespace gravure {

// A fill spans at most the widest destination, 16384 columns, and the column range reaches one beyond it
// on each side.
inline constexpr uint32_t ConicalColumnCount = 16384 + 2;

struct ConicalColumns {
    int32_t first;  // the folded distance of entry 0
    int32_t count;  // entries in use
    int64_t conicalColumnRatios[ConicalColumnCount];
    int64_t conicalColumnSteps[ConicalColumnCount];
};

}  // namespace gravure
