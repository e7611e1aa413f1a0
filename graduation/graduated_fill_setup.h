// The graduated fill and graduated transparency set-ups: a style word, a table and a frame become the
// current fill's kind, span index and geometry terms. Nothing is painted or chosen here.
#pragma once

#include <cstdint>

namespace gravure {

// The kind of the current colour fill, which selects its row routines.
enum FillKind : uint32_t {
    FillLinear = 0,
    FillLinearApproximate = 1,  // four points, solved per row
    FillLinearExact = 2,        // four points, divided per pixel
    FillRadial = 3,             // + 1 approximate, + 2 exact, + 3 long table, + 6 repeating
    FillConical = 15,
    FillSquare = 16,
    FillSquareApproximate = 17,
    FillSquareExact = 18,
    FillBitmap = 19,
    FillThreeColour = 24,
    FillFourColour = 27,
};

// The kind of the current transparency fill: base + 3 long table + 6 repeating + m (0 three points,
// 1 four points exact, 2 four points per row).
enum TransparencyKind : uint32_t {
    TransparencyKindNone = 0,
    TransparencyKindLinear = 1,
    TransparencyKindRadial = 13,
    TransparencyKindSquare = 25,
    TransparencyKindConical = 37,
};

enum GraduationStyle : uint32_t {
    GraduationLinear = 0,
    GraduationRadial = 1,
    GraduationConical = 2,
    GraduationSquare = 3,
};
inline constexpr uint32_t GraduationRepeat = 0x80;  // in byte 0 of a colour fill's style word

}  // namespace gravure
