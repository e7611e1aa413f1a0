// Reciprocals and squares by table.
#pragma once

#include <cstdint>

#include "tables/table_storage.h"

namespace gravure {

// floor(65280 / i), entry 0 = 0; the inverse table is floor(65280 / (255 - i)), entry 255 = 0.
inline constexpr TableStorage<uint16_t, 256> ReciprocalStorage =
    BuildTable<uint16_t, 256>([](int64_t i) { return i == 0 ? 0 : 65280 / i; });
inline constexpr TableStorage<uint16_t, 256> InverseReciprocalStorage =
    BuildTable<uint16_t, 256>([](int64_t i) { return i == 255 ? 0 : 65280 / (255 - i); });
inline constexpr const uint16_t (&ReciprocalTable)[256] = ReciprocalStorage.entries;
inline constexpr const uint16_t (&InverseReciprocalTable)[256] = InverseReciprocalStorage.entries;

// floor((2^24 - 1) / i), entry 0 = 0.
inline constexpr TableStorage<uint32_t, 256> Reciprocal24Storage =
    BuildTable<uint32_t, 256>([](int64_t i) { return i == 0 ? 0 : ((int64_t{1} << 24) - 1) / i; });
inline constexpr const uint32_t (&Reciprocal24Table)[256] = Reciprocal24Storage.entries;

// i * i for i = -255..255 around the centre, with a 0 before entry -255.
inline constexpr TableStorage<uint32_t, 512> SquareStorage = BuildTable<uint32_t, 512>([](int64_t index) {
    const int64_t i = index - 256;
    return index == 0 ? 0 : i * i;
});
inline constexpr const uint32_t (&SquareTableEntries)[512] = SquareStorage.entries;
inline constexpr const uint32_t* SquareTable = SquareTableEntries + 256;

}  // namespace gravure
