// 16-bit weights for channel words: four u16 per entry, one 32-bit pixel (three colour words, then the
// fourth-byte word). A weight w applied to a channel c is the high 16 bits of (257 * c) * w.
#pragma once

#include <cstdint>

#include "tables/table_storage.h"

namespace gravure {

using WeightTableStorage = TableStorage<uint16_t[4], 256>;

// Rule(i, word) gives word 0..3 of entry i.
template <class Rule>
constexpr WeightTableStorage BuildWeightTable(Rule rule) {
    WeightTableStorage table{};
    for (int64_t i = 0; i < 256; ++i) {
        for (int word = 0; word < 4; ++word) table.entries[i][word] = static_cast<uint16_t>(rule(i, word));
    }
    return table;
}

// A fourth word of 0 leaves the fourth byte out of a product.
inline constexpr WeightTableStorage ColourWeightStorage =
    BuildWeightTable([](int64_t i, int word) { return word < 3 ? 257 * i : 0; });
inline constexpr WeightTableStorage InverseColourWeightStorage =
    BuildWeightTable([](int64_t i, int word) { return word < 3 ? 257 * (255 - i) : 0; });
inline constexpr WeightTableStorage PixelWeightStorage = BuildWeightTable([](int64_t i, int) { return 257 * i; });
inline constexpr WeightTableStorage InversePixelWeightStorage =
    BuildWeightTable([](int64_t i, int) { return 257 * (255 - i); });

// Entry t = (k, k, k, 256): the high 16 bits of a channel word times k divide it by the opacity 255 - t.
inline constexpr WeightTableStorage OpacityDivisorStorage = BuildWeightTable([](int64_t t, int word) -> int64_t {
    if (word == 3) return 256;
    return t == 255 ? 0 : RoundDivide(int64_t{1} << 24, 257 * (255 - t));
});

// floor(65280 / i) in the three colour words, 0 in the fourth, entry 0 all 0; the inverse table divides by
// 255 - i instead (entry 255 all 0): the word that takes a premultiplied channel back to its colour.
inline constexpr WeightTableStorage ColourReciprocalStorage =
    BuildWeightTable([](int64_t i, int word) -> int64_t { return word == 3 || i == 0 ? 0 : 65280 / i; });
inline constexpr WeightTableStorage InverseColourReciprocalStorage =
    BuildWeightTable([](int64_t i, int word) -> int64_t { return word == 3 || i == 255 ? 0 : 65280 / (255 - i); });

inline constexpr const uint16_t (&ColourWeightTable)[256][4] = ColourWeightStorage.entries;
inline constexpr const uint16_t (&InverseColourWeightTable)[256][4] = InverseColourWeightStorage.entries;
inline constexpr const uint16_t (&PixelWeightTable)[256][4] = PixelWeightStorage.entries;
inline constexpr const uint16_t (&InversePixelWeightTable)[256][4] = InversePixelWeightStorage.entries;
inline constexpr const uint16_t (&OpacityDivisorTable)[256][4] = OpacityDivisorStorage.entries;
inline constexpr const uint16_t (&ColourReciprocalTable)[256][4] = ColourReciprocalStorage.entries;
inline constexpr const uint16_t (&InverseColourReciprocalTable)[256][4] = InverseColourReciprocalStorage.entries;

}  // namespace gravure
