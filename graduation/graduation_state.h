// The state of the current graduated colour fill and graduated transparency fill.
#pragma once

#include <cstdint>

namespace gravure {

// A GraduationTable: count, start colour, end colour, then the entries (below 32 bits four planes of them).
inline constexpr uint32_t GraduationTableEntries = 256;
inline constexpr uint32_t LongGraduationTableEntries = 2048;
inline constexpr uint32_t GraduationTableHeaderWords = 3;

// The position of a linear graduation, in table entries: per 1/1024 pixel as doubles (units of 2^-32
// entry), per pixel and per row in 32.32, and the running position of the current row.
struct LinearTerms {
    double gradient[2];
    int64_t steps[2];
    int64_t rowStart;
};

// The chords of a radial graduation's ellipse: the centre's step per row and the scales its spans use.
struct RadialTerms {
    int64_t centreStep;
    double widthScale;
    double slopeScale;
    double rowScale;
    int64_t secondDifference;
};

// The conical graduations' angle tables: four quarters of the turn, indices -1025 to 1024 stored from 0.
inline constexpr uint32_t ConicalAngleEntries = 2050;
inline constexpr uint32_t ConicalAngleMiddle = 1025;

struct GraduationState {
    const uint32_t* graduationTable;  // the host table's entries, past its 12-byte header
    uint8_t graduationTableLong;      // 2048 entries
    uint8_t graduationRepeats;
    double graduationScale;  // the entry count, for SetFillGeometry
    LinearTerms linearFillTerms;
    LinearTerms linearTransparencyTerms;
    RadialTerms radialFillTerms;
    RadialTerms radialTransparencyTerms;
    const uint8_t* transparencyGraduationTable;
    uint8_t transparencyTableLong;
    uint32_t conicalAngleTables[4][ConicalAngleEntries];  // table indices
    uint8_t conicalTransparencyAngleTables[4][ConicalAngleEntries];  // transparency values
};

}  // namespace gravure
