// The state of the current graduated colour fill and graduated transparency fill.
#pragma once

#include <cstdint>

namespace gravure {

struct Context;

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

// The chords of a radial graduation's ellipse: the centre's step per row and the scales its spans use (set
// up per fill), then the current row's chord and the terms of its squared radius (per row and span).
struct RadialTerms {
    int64_t centreStep;
    double widthScale;
    double slopeScale;
    double rowScale;
    int64_t secondDifference;
    uint8_t rowOutside;  // no pixel of the row lies inside the ellipse
    uint8_t rowOnHorizon;  // four points per row: the row's denominator is 0
    int64_t chordCentre;     // 32.32 pixels
    int64_t chordHalfWidth;  // 32.32 pixels
    int64_t firstDifference;
    double rowTerm;
    double offsetTerm;
    double rowReciprocal;
    double axisNormSquared;
    double dotTerms[2];
    double crossTerms[2];
};

// The squared radius at a span's first pixel: 2^48 r^2 in the clamped kinds (whose start also stores the
// first difference), or q = (N r)^2 and its first difference g in the repeating kinds.
struct RadialSpanStart {
    int64_t squaredRadius;
    double q;
    double g;
};
using RadialSpanStartRoutine = RadialSpanStart (*)(Context& context, int32_t x, int32_t y);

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
    RadialSpanStartRoutine radialSpanStartRoutine;
    RadialSpanStartRoutine radialTransparencyStartRoutine;
    const uint8_t* transparencyGraduationTable;
    uint8_t transparencyTableLong;
    uint32_t conicalAngleTables[4][ConicalAngleEntries];  // table indices
    uint8_t conicalTransparencyAngleTables[4][ConicalAngleEntries];  // transparency values
};

}  // namespace gravure
