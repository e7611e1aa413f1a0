// Two-circle graduations: between the frame's unit circle (t = 0) and a second circle (t = 1) lies the family
// of circles of centre t·K and radius 1 + t·L; a pixel takes entry N·t of the circle through it, the larger
// root first and the other only when the first circle's radius is negative. Pixels on no such circle are
// clear. Coordinates are frame units in doubles: three points and four points per row step them along the
// span, four points exact divide per pixel.
#pragma once

#include <cstdint>

#include <cstring>

#include "bitmapfill/texture_stepping.h"
#include "context/context.h"
#include "context/float_conversion.h"
#include "context/routine_kinds.h"
#include "graduation/graduation_pixels.h"
#include "graduation/value_generators.h"

namespace gravure {

inline constexpr uint32_t TwoCircleOutsideColour = 0xff808080;
inline constexpr uint8_t TwoCircleOutsideValue = 255;

// The circle's t at frame point (u, v); false outside the cone (a NaN fails the radius test).
inline bool FindTwoCirclePosition(const TwoCircleTerms& terms, double u, double v, double& t) {
    const double l = terms.radiusChange, q = terms.quadraticCoefficient;
    const double b = terms.circleCentre[0] * u + terms.circleCentre[1] * v + l;
    const double c = u * u + v * v - 1.0;
    if (q == 0.0) {
        t = c / (2.0 * b);
        return t * l >= -1.0;
    }
    const double disc = b * b - q * c;
    if (disc < 0.0) return false;
    const double s = __builtin_sqrt(disc);
    t = (b + s) / q;
    if (t * l >= -1.0) return true;
    t = (b - s) / q;
    return t * l >= -1.0;
}

// Row routines of fill kinds 30 (three points) and 31 (four points per row).
RowCursor StartTwoCircleFill(Context& context);
uint8_t* StepTwoCircleFill(Context& context, RowCursor cursor);
void SetUpApproximatedTwoCircleRow(Context& context, RowCursor cursor);
// Slot 1, chained to the colour fill's saved routines.
RowCursor StartTwoCircleTransparency(Context& context);
uint8_t* StepTwoCircleTransparency(Context& context, RowCursor cursor);
void SetUpApproximatedTwoCircleTransparencyRow(Context& context, RowCursor cursor);

struct TwoCircleSlot {
    const TwoCircleTerms& terms;
    double (&rowPosition)[2];
};

inline TwoCircleSlot GetTwoCircleSlot(Context& context, uint32_t slot) {
    MultiColourState& state = context.multiColour;
    if (slot == SlotFill) return {state.twoCircleFillTerms, state.twoCircleRowPosition};
    return {state.twoCircleTransparencyTerms, state.twoCircleTransparencyRowPosition};
}

// Frame positions along a span: stepped from the first pixel, or divided per pixel (exact four points).
template <bool exact>
struct FramePositions {
    double u, v, stepU, stepV;  // stepped
    double offset[2], numerator[2], w;  // exact

    FramePositions(Context& context, uint32_t slot, int32_t firstX) {
        if constexpr (exact) {
            const MappingBlock& m = context.slots.mappingNumerators[slot];
            offset[0] = m.termX[0];
            offset[1] = m.termX[1];
            numerator[0] = m.runningNumerator[0];
            numerator[1] = m.runningNumerator[1];
            w = static_cast<double>(firstX) + 0.5 + m.runningDenominator;
        } else {
            const double (&steps)[4] = context.slots.slotStepsDouble[slot];
            const double (&position)[2] = GetTwoCircleSlot(context, slot).rowPosition;
            const double e = MapOffset(firstX, context.slots.slotOrigins[slot][0]) * 0x1p-10;
            stepU = steps[StepDuDx];
            stepV = steps[StepDvDx];
            u = e * stepU + position[0];
            v = e * stepV + position[1];
        }
    }
    void Get(double& pu, double& pv) const {
        if constexpr (exact) {
            pu = offset[0] + numerator[0] / w;
            pv = offset[1] + numerator[1] / w;
        } else {
            pu = u;
            pv = v;
        }
    }
    void Next() {
        if constexpr (exact) {
            w += 1.0;
        } else {
            u += stepU;
            v += stepV;
        }
    }
};

// The entry of a pixel, or -1 outside the cone.
template <bool repeat>
inline int32_t TwoCircleIndex(const TwoCircleTerms& terms, uint32_t entries, double u, double v) {
    double t;
    if (!FindTwoCirclePosition(terms, u, v, t)) return -1;
    const int32_t k = ConvertToInt32(t * static_cast<double>(entries));
    if constexpr (repeat) {
        return static_cast<int32_t>(static_cast<uint32_t>(k) & (entries - 1));
    } else {
        return k < 0 ? 0 : k > static_cast<int32_t>(entries - 1) ? static_cast<int32_t>(entries - 1) : k;
    }
}

// Walks a span's pixels and hands each its entry, or -1 outside the cone.
template <bool exact, bool repeat, class Write>
void WalkTwoCircleSpan(Context& context, uint32_t slot, const TwoCircleTerms& terms, uint32_t entries, int32_t firstX,
                       int32_t endX, Write write) {
    FramePositions<exact> positions(context, slot, firstX);
    for (int32_t x = firstX; x < endX; ++x) {
        double u, v;
        positions.Get(u, v);
        write(x, TwoCircleIndex<repeat>(terms, entries, u, v));
        positions.Next();
    }
}

// The table is read in the 32-bit layout whatever the destination; lower depths go through the converter.
template <bool exact, bool repeat>
void TwoCircleGraduationSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    const uint32_t* table = context.graduation.graduationTable;
    WalkTwoCircleSpan<exact, repeat>(context, SlotFill, context.multiColour.twoCircleFillTerms,
                                     EntriesOf(context.graduation.graduationTableLong != 0), firstX, endX,
                                     [&](int32_t x, int32_t k) {
                                         const uint32_t colour = k < 0 ? TwoCircleOutsideColour : table[k];
                                         std::memcpy(row + 4 * size_t{static_cast<uint32_t>(x)}, &colour, 4);
                                     });
}

template <bool exact, bool repeat>
struct TwoCircleValues {
    template <class Visit>
    static void Walk(Context& context, int32_t firstX, int32_t endX, Visit visit) {
        const uint8_t* table = context.graduation.transparencyGraduationTable;
        WalkTwoCircleSpan<exact, repeat>(context, SlotTransparency, context.multiColour.twoCircleTransparencyTerms,
                                         context.multiColour.twoCircleTransparencyCount, firstX, endX,
                                         [&](int32_t x, int32_t k) { visit(x, k < 0 ? TwoCircleOutsideValue : table[k]); });
    }
};

// m = 0 three points, 1 four points exact, 2 four points per row.
template <uint32_t m, bool repeat>
SpanRoutine SetUpTwoCircleTransparency(Context& context) {
    if constexpr (m == 0) {
        context.fillStartRoutine = StartTwoCircleTransparency;
        context.lineEndRoutine = StepTwoCircleTransparency;
    } else if constexpr (m == 1) {
        context.fillStartRoutine = StartPerspectiveTransparency;
        context.lineEndRoutine = StepPerspectiveTransparency;
    } else {
        context.fillStartRoutine = StartApproximatedTransparency;
        context.lineStartRoutine = SetUpApproximatedTwoCircleTransparencyRow;
    }
    return SelectValueGenerator<TwoCircleValues<m == 1, repeat>>(context);
}

// Span routines of span indices 1079-1084, by 3 repeat + mapping variant.
inline constexpr SpanRoutine TwoCircleGraduationSpanTable[6] = {
    TwoCircleGraduationSpan<false, false>, TwoCircleGraduationSpan<false, false>,
    TwoCircleGraduationSpan<true, false>,  TwoCircleGraduationSpan<false, true>,
    TwoCircleGraduationSpan<false, true>,  TwoCircleGraduationSpan<true, true>,
};

// Transparency set-ups of kinds 44-49, by 3 repeat + m (0 three points, 1 exact, 2 per row).
inline constexpr TransparencySetupRoutine TwoCircleTransparencySetupTable[6] = {
    SetUpTwoCircleTransparency<0, false>, SetUpTwoCircleTransparency<1, false>,
    SetUpTwoCircleTransparency<2, false>, SetUpTwoCircleTransparency<0, true>,
    SetUpTwoCircleTransparency<1, true>,  SetUpTwoCircleTransparency<2, true>,
};


}  // namespace gravure
