// Products, clamps and averages by table: round(d * i / 255) for blending, reached by row.
#pragma once

#include <cstdint>

namespace gravure {

// 256 rows of 512 signed bytes; the byte at a row's centre + d is round(d * i / 255) mod 256 (d = -255..255)
// and the byte at centre - 256 is 0.
extern const int8_t InterpolationTable[256][512];
inline constexpr int InterpolationRowCentre = 256;

// Entry v points at the centre of row v; entry t of the inverse table at the centre of row 255 - t.
extern const int8_t* const InterpolationRowTable[256];
extern const int8_t* const InverseInterpolationRowTable[256];

// InvertTable (255 - i, 256 bytes) runs straight on into ClampTable (clamp(i, 0, 255) for i = -1024..1279),
// so reads of InvertTable up to 510 land on the clamp's zeros. ClampTable points at its entry 0.
extern const uint8_t InvertAndClampBytes[256 + 2304];
inline const uint8_t* const InvertTable = InvertAndClampBytes;
inline const uint8_t* const ClampTable = InvertAndClampBytes + 256 + 1024;

}  // namespace gravure
