// The transparency types: which the host may select and which form each has.
#pragma once

#include <cstdint>

namespace gravure {

inline constexpr uint32_t TransparencyTypeCount = 72;

// Bits of a TransparencyTypeFlagTable entry.
enum TransparencyTypeFlag : uint8_t {
    TransparencyFlagAccepted = 0x01,    // a setter may select the type
    TransparencyFlagUniform = 0x02,     // one transparencyValue for every pixel
    TransparencyFlagPerPixel = 0x04,    // the transparency comes from a transparency fill
    TransparencyFlagToneTriple = 0x08,  // the tone types, served by type + 3 when combining own transparency
    TransparencyFlagUnread = 0x10,      // set for add, subtract and combine table; nothing reads it
};

extern const uint8_t TransparencyTypeFlagTable[TransparencyTypeCount];

}  // namespace gravure
