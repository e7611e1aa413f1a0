// Triangle span routines: one row of one record, depth-tested against depthRow, written into the line as
// PixelColours carrying 1 in their fourth byte; and the steppers that move a record's attributes down a row.
#pragma once

#include <array>
#include <cstdint>

#include "triangles/triangle_records.h"

namespace gravure {

// The span forms: plain or byte-shuffle (the Gouraud loop's bytes wrap instead of saturating), each with
// affine or perspective-corrected texture points.
enum TriangleSpanForm : uint32_t {
    TriangleSpanPlainAffine,
    TriangleSpanPlainPerspective,
    TriangleSpanShuffleAffine,
    TriangleSpanShufflePerspective,
};

// By the low six bits of the kind.
extern const std::array<std::array<TriangleSpanRoutine, 64>, 4> TriangleSpanTable;
extern const std::array<TriangleStepRoutine, 64> TriangleStepperTable;

// The form of a render: byte-shuffle when the processor has SSSE3 (cpuFeaturesEcx bit 9).
TriangleSpanForm SelectTriangleSpanForm(const Context& context, bool perspective);

}  // namespace gravure
