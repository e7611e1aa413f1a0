// The set-ups of the three- and four-colour graduations, their value transparencies and the two-circle
// graduations: parameters, frame and kinds into the context; nothing is painted or chosen here.
#pragma once

#include <cstdint>

namespace gravure {

// The two-circle fill kind beside FillKind's: + 1 four points per row, + 2 four points exact.
inline constexpr uint32_t FillTwoCircle = 30;

// Transparency kinds: three points, four points exact, four points per row (the two-circle ones + 3 repeating).
inline constexpr uint32_t TransparencyKindThreeValue = 38;
inline constexpr uint32_t TransparencyKindFourValue = 41;
inline constexpr uint32_t TransparencyKindTwoCircle = 44;

}  // namespace gravure
