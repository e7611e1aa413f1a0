// Products, clamps and averages by table: round(d * i / 255) for blending, reached by row.
#pragma once

#include <cstdint>

#include "tables/table_storage.h"

namespace gravure {

// 256 rows of 512 signed bytes; the byte at a row's centre + d is round(d * i / 255) mod 256 (d = -255..255)
// and the byte at centre - 256 is 0.
extern const TableStorage<int8_t[512], 256> InterpolationTableStorage;
inline constexpr const int8_t (&InterpolationTable)[256][512] = InterpolationTableStorage.entries;
inline constexpr int InterpolationRowCentre = 256;

// Entry v points at the centre of row v; entry t of the inverse table at the centre of row 255 - t.
extern const TableStorage<const int8_t*, 256> InterpolationRowTableStorage;
extern const TableStorage<const int8_t*, 256> InverseInterpolationRowTableStorage;
inline constexpr const int8_t* const (&InterpolationRowTable)[256] = InterpolationRowTableStorage.entries;
inline constexpr const int8_t* const (&InverseInterpolationRowTable)[256] =
    InverseInterpolationRowTableStorage.entries;

// InvertTable (255 - i, 256 bytes) runs straight on into ClampTable (clamp(i, 0, 255) for i = -1024..1279),
// so reads of InvertTable up to 510 land on the clamp's zeros. ClampTable points at its entry 0.
inline constexpr TableStorage<uint8_t, 256 + 2304> InvertAndClampStorage =
    BuildTable<uint8_t, 256 + 2304>([](int64_t i) {
        if (i < 256) return 255 - i;
        const int64_t v = i - 256 - 1024;
        return v < 0 ? 0 : v > 255 ? 255 : v;
    });
inline constexpr const uint8_t (&InvertAndClampBytes)[256 + 2304] = InvertAndClampStorage.entries;
inline constexpr const uint8_t* InvertTable = InvertAndClampBytes;
inline constexpr const uint8_t* ClampTable = InvertAndClampBytes + 256 + 1024;

// round(s / 3) for a sum of three channels s = 0..765; the two entries past the last sum are 0.
inline constexpr TableStorage<uint8_t, 768> ChannelAverageStorage =
    BuildTable<uint8_t, 768>([](int64_t s) { return s <= 765 ? RoundDivide(s, 3) : 0; });
inline constexpr const uint8_t (&ChannelAverageTable)[768] = ChannelAverageStorage.entries;

}  // namespace gravure
