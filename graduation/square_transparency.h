// Square graduated transparency: the transparency table's byte at max(|u|, |v|) of the pixel's coordinates
// in the transparency's own frame (slot 1), into the fourth byte of each span-buffer entry, by the square
// graduation's index rules. At 32 bits per pixel only.
#pragma once

#include <cstdint>

#include "bitmapfill/texture_stepping.h"
#include "context/context.h"
#include "graduation/graduation_pixels.h"
#include "graduation/square_spans.h"

namespace gravure {

// Three-point and per-row frames: slot 1's coordinates stepped exactly in 32.32.
template <bool longTable, bool repeat>
struct SquareTransparencyGenerator {
    template <bool orForm, bool valueOnly>
    static void Run(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
        if constexpr (!valueOnly) context.fillSpanRoutine(context, row, firstX, endX, y);
        constexpr uint32_t entries = EntriesOf(longTable);
        const uint8_t* table = context.graduation.transparencyGraduationTable;
        const SlotStep& steps = context.slots.slotSteps[SlotTransparency];
        const SpanStartTexel start = GetTransparencySpanStartTexel(context, firstX);
        int64_t u = start.u, v = start.v;
        for (int32_t x = firstX; x < endX; ++x) {
            WriteTransparencyByte<orForm>(row, x, table[SquareIndex<entries, repeat>(u, v)]);
            u = AddFixed(u, steps.duDx);
            v = AddFixed(v, steps.dvDx);
        }
    }
};

// The exact four-point frame: one division per coordinate and pixel.
template <bool longTable, bool repeat>
using SquarePerspectiveTransparencyGenerator =
    PerspectiveTransparencyGenerator<SquarePerspectiveIndex<EntriesOf(longTable), repeat>>;

// Kinds 25 + 3 long + 6 repeat + m: m = 0 three points, 1 four points exact, 2 four points per row. Each
// installs slot 1's row routines in front of the colour fill's.
template <bool longTable, bool repeat, uint32_t m>
SpanRoutine SetUpSquareTransparency(Context& context) {
    if constexpr (m == 1) {
        context.fillStartRoutine = StartPerspectiveTransparency;
        context.lineEndRoutine = StepPerspectiveTransparency;
        return SelectTransparencyGenerator<SquarePerspectiveTransparencyGenerator<longTable, repeat>>(context);
    } else {
        if constexpr (m == 0) {
            context.fillStartRoutine = StartAffineTransparency;
            context.lineEndRoutine = StepAffineTransparency;
        } else {
            context.fillStartRoutine = StartApproximatedTransparency;
            context.lineStartRoutine = SetUpApproximatedTransparencyRow;
        }
        return SelectTransparencyGenerator<SquareTransparencyGenerator<longTable, repeat>>(context);
    }
}

inline constexpr uint32_t SquareTransparencyKindCount = 12;
inline constexpr TransparencySetupRoutine SquareTransparencySetupTable[SquareTransparencyKindCount] = {
    SetUpSquareTransparency<false, false, 0>, SetUpSquareTransparency<false, false, 1>,
    SetUpSquareTransparency<false, false, 2>, SetUpSquareTransparency<true, false, 0>,
    SetUpSquareTransparency<true, false, 1>,  SetUpSquareTransparency<true, false, 2>,
    SetUpSquareTransparency<false, true, 0>,  SetUpSquareTransparency<false, true, 1>,
    SetUpSquareTransparency<false, true, 2>,  SetUpSquareTransparency<true, true, 0>,
    SetUpSquareTransparency<true, true, 1>,   SetUpSquareTransparency<true, true, 2>,
};

}  // namespace gravure
