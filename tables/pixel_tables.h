// Grey pixels, channel quantisers and level expansions by table.
#pragma once

#include <cstdint>

#include "tables/table_storage.h"

namespace gravure {

// e5 and e6 widen 5- and 6-bit levels to 8 bits.
constexpr int64_t ExpandLevel5(int64_t level) { return (level << 3) | (level >> 2); }
constexpr int64_t ExpandLevel6(int64_t level) { return (level << 2) | (level >> 4); }

// round(top * v / 255): no exact halves, since 2 * top * v is even and 255 odd.
constexpr int64_t QuantiseChannel(int64_t v, int64_t top) { return RoundDivide(top * v, 255); }

// i * 0x10101: a grey 32-bit pixel with fourth byte 0.
inline constexpr TableStorage<uint32_t, 256> GreyPixelStorage =
    BuildTable<uint32_t, 256>([](int64_t i) { return i * 0x10101; });
inline constexpr const uint32_t (&GreyPixelTable)[256] = GreyPixelStorage.entries;

inline constexpr TableStorage<uint8_t, 256> Quantise4Storage =
    BuildTable<uint8_t, 256>([](int64_t v) { return QuantiseChannel(v, 15); });
inline constexpr TableStorage<uint8_t, 256> Quantise5Storage =
    BuildTable<uint8_t, 256>([](int64_t v) { return QuantiseChannel(v, 31); });
inline constexpr TableStorage<uint8_t, 256> Quantise6Storage =
    BuildTable<uint8_t, 256>([](int64_t v) { return QuantiseChannel(v, 63); });
inline constexpr const uint8_t (&Quantise4Table)[256] = Quantise4Storage.entries;
inline constexpr const uint8_t (&Quantise5Table)[256] = Quantise5Storage.entries;
inline constexpr const uint8_t (&Quantise6Table)[256] = Quantise6Storage.entries;

// With Quantise5Table they form the 15-bit colour key r5 + 32 * g5 + 1024 * b5.
inline constexpr TableStorage<uint32_t, 256> Quantise5Shift5Storage =
    BuildTable<uint32_t, 256>([](int64_t v) { return QuantiseChannel(v, 31) << 5; });
inline constexpr TableStorage<uint32_t, 256> Quantise5Shift10Storage =
    BuildTable<uint32_t, 256>([](int64_t v) { return QuantiseChannel(v, 31) << 10; });
inline constexpr const uint32_t (&Quantise5Shift5Table)[256] = Quantise5Shift5Storage.entries;
inline constexpr const uint32_t (&Quantise5Shift10Table)[256] = Quantise5Shift10Storage.entries;

// A channel as it reads back after quantising to 5, 6 or 4 bits.
inline constexpr TableStorage<uint8_t, 256> Level5Storage =
    BuildTable<uint8_t, 256>([](int64_t v) { return ExpandLevel5(QuantiseChannel(v, 31)); });
inline constexpr TableStorage<uint8_t, 256> Level6Storage =
    BuildTable<uint8_t, 256>([](int64_t v) { return ExpandLevel6(QuantiseChannel(v, 63)); });
inline constexpr TableStorage<uint8_t, 256> Grey16LevelStorage =
    BuildTable<uint8_t, 256>([](int64_t v) { return 17 * QuantiseChannel(v, 15); });
inline constexpr const uint8_t (&Level5Table)[256] = Level5Storage.entries;
inline constexpr const uint8_t (&Level6Table)[256] = Level6Storage.entries;
inline constexpr const uint8_t (&Grey16LevelTable)[256] = Grey16LevelStorage.entries;

inline constexpr TableStorage<uint8_t, 32> Expand5Storage = BuildTable<uint8_t, 32>(ExpandLevel5);
inline constexpr const uint8_t (&Expand5Table)[32] = Expand5Storage.entries;

// SourceDepthClassTable: biBitCount 1, 4, 8, 16, 24, 32 give the source depth class 0..5, any other count -1.
constexpr int32_t GetSourceDepthClass(uint32_t bitCount) {
    switch (bitCount) {
        case 1: return 0;
        case 4: return 1;
        case 8: return 2;
        case 16: return 3;
        case 24: return 4;
        case 32: return 5;
        default: return -1;
    }
}

// A channel plus a dither offset 0..50 to its cube level 0..5, times 1, 6 and 36: the three entries sum to
// a 6 x 6 x 6 cube index.
inline constexpr TableStorage<uint32_t[306], 3> CubeQuantiseStorage = [] {
    TableStorage<uint32_t[306], 3> table{};
    constexpr uint32_t scales[3] = {1, 6, 36};
    for (int axis = 0; axis < 3; ++axis) {
        for (uint32_t v = 0; v < 306; ++v) table.entries[axis][v] = (v / 51 < 5 ? v / 51 : 5) * scales[axis];
    }
    return table;
}();
inline constexpr const uint32_t (&CubeQuantiseTable)[3][306] = CubeQuantiseStorage.entries;

}  // namespace gravure
