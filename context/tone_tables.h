// The tone curves behind the darkening and lightening rows of the tone transparency types.
#pragma once

#include <cstdint>

#include "context/context.h"
#include "tables/table_storage.h"

namespace gravure {

// Within 1 of 255 * (c / 255)^3: rounded, but 0 while the cubic is below 1 (c <= 40).
inline constexpr TableStorage<uint8_t, 256> ConvexToneStorage = BuildTable<uint8_t, 256>([](int64_t c) {
    const int64_t cube = c * c * c;
    return cube < 255 * 255 ? 0 : RoundDivide(cube, 255 * 255);
});

// Within 1 of 255 * (1 - (1 - c / 255)^3): rounded down, except 128 -> 224 (the cubic gives 223.5), an
// anchor of the curve that no single rounding meets together with 1 -> 2 (the cubic gives 2.99).
inline constexpr TableStorage<uint8_t, 256> ConcaveToneStorage = BuildTable<uint8_t, 256>([](int64_t c) {
    const int64_t rest = 255 - c;
    return c == 128 ? 224 : (255 * 255 * 255 - rest * rest * rest) / (255 * 255);
});

inline constexpr const uint8_t (&ConvexToneTable)[256] = ConvexToneStorage.entries;
inline constexpr const uint8_t (&ConcaveToneTable)[256] = ConcaveToneStorage.entries;

// The value through the tone rows by a control: below 128 darkened with strength 255 - 2 control, from 128
// lightened with strength 2 control - 255. The rows keep the result in 0..255.
inline uint32_t ApplyTone(const Context& context, uint32_t control, uint32_t value) {
    if (control < 128) return value - static_cast<uint8_t>(context.darkenToneRows[value][255 - 2 * control]);
    return value + static_cast<uint8_t>(context.lightenToneRows[value][2 * control - 255]);
}

}  // namespace gravure
