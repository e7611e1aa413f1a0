/*
 * Works out which texel each row and span of a bitmap fill or its transparency starts at, from
 * mapping values kept per slot in the context. Affine rows start from the slot's origin and then
 * add a fixed step; perspective rows carry running numerators and a denominator; approximated rows
 * are computed afresh. Span code adds the x part to the row values, so the row must be set first.
 * The transparency start and step routines end in the saved routine they stand in front of.
 */
#include "bitmapfill/texture_stepping.h"

#include <cassert>

#include "context/float_conversion.h"
#include "raster/row_routines.h"

namespace gravure {
namespace {

int64_t Product(int32_t offset, double step) { return ConvertToInt64(static_cast<double>(offset) * step); }

// Floor modulo of a 128-bit value by a positive modulus.
__int128 FloorModulo(__int128 value, __int128 modulus) {
    // The % operator truncates towards zero, so -1 % 4 is -1; adding the modulus gives 3 and keeps
    // the result in [0, modulus).
    const __int128 remainder = value % modulus;
    return remainder < 0 ? remainder + modulus : remainder;
}

}  // namespace

// The row values hold the position at the slot's x origin. Each start is multiplied out from
// there, not carried over from an earlier span, so the spans of a row can be asked for in any
// order.
SpanStartTexel GetSlotSpanStartTexel(const Context& context, uint32_t slot, int32_t x) {
    const int32_t t = MapOffset(x, context.slots.slotOrigins[slot][0]);
    const double (&steps)[4] = context.slots.slotStepsDouble[slot];
    const SlotStep& row = context.slots.slotSteps[slot];
    const int64_t u = AddFixed(Product(t, steps[StepDuDx]), row.rowU);
    const int64_t v = AddFixed(Product(t, steps[StepDvDx]), row.rowV);
    return {u, v, IntegerPart(u), IntegerPart(v)};
}

// Takes v straight from the row, so it fits only a mapping whose dvDx is 0.
SpanStartTexel GetSlotSpanStartTexelHorizontal(const Context& context, uint32_t slot, int32_t x) {
    const int32_t t = MapOffset(x, context.slots.slotOrigins[slot][0]);
    const SlotStep& row = context.slots.slotSteps[slot];
    const int64_t u = AddFixed(Product(t, context.slots.slotStepsDouble[slot][StepDuDx]), row.rowU);
    return {u, row.rowV, IntegerPart(u), IntegerPart(row.rowV)};
}

void StartSlotAffineRows(Context& context, uint32_t slot, int32_t firstRow) {
    const int32_t t = MapOffset(firstRow, context.slots.slotOrigins[slot][1]);
    SlotStep& row = context.slots.slotSteps[slot];
    row.rowU = Product(t, context.slots.slotStepsDouble[slot][StepDuDy]);
    row.rowV = Product(t, context.slots.slotStepsDouble[slot][StepDvDy]);
}

// The denominator has no x term, so w is constant along the row and one division serves the whole
// row. With denominator {0.5, 0.25} and y = 3, yc is 3.5, w is 2.0 and k is half of
// FixedPerMapUnit.
void SetUpSlotApproximatedRow(Context& context, uint32_t slot, int32_t y) {
    assert(slot < 2);
    const MappingBlock& terms = context.slots.mappingNumerators[slot];
    double (&steps)[4] = context.slots.slotStepsDouble[slot];
    SlotStep& fixed = context.slots.slotSteps[slot];
    const double yc = static_cast<double>(y) + 0.5;
    const double w = yc * terms.denominator[0] + terms.denominator[1];
    if (w == 0.0) {
        // The whole row maps to texel (0, 0) instead of dividing by zero.
        steps[StepDuDx] = steps[StepDvDx] = 0.0;
        // The double steps are cleared along with the fixed ones, since a step left from another
        // row would still move GetSlotSpanStartTexel away from texel 0.
        fixed.duDx = fixed.dvDx = fixed.rowU = fixed.rowV = 0;
        return;
    }
    const double k = FixedPerMapUnit / w;
    steps[StepDuDx] = k * terms.termX[0];
    steps[StepDvDx] = k * terms.termX[1];
    fixed.duDx = ConvertToInt64(steps[StepDuDx] * 1024.0);
    fixed.dvDx = ConvertToInt64(steps[StepDvDx] * 1024.0);
    fixed.rowU = ConvertToInt64((yc * terms.termY[0] + terms.termConst[0]) * k * 1024.0);
    fixed.rowV = ConvertToInt64((yc * terms.termY[1] + terms.termConst[1]) * k * 1024.0);
}

// Numerators and denominator are each linear in y while their quotient is not, so they are kept
// undivided and StepSlotPerspectiveRow can advance them by addition.
void StartSlotPerspectiveRows(Context& context, uint32_t slot, int32_t firstRow) {
    assert(slot < 2);
    MappingBlock& terms = context.slots.mappingNumerators[slot];
    const double yc = static_cast<double>(firstRow) + 0.5;
    terms.runningDenominator = yc * terms.denominator[0] + terms.denominator[1];
    terms.runningNumerator[0] = yc * terms.termY[0] + terms.termConst[0];
    terms.runningNumerator[1] = yc * terms.termY[1] + terms.termConst[1];
}

void StepSlotPerspectiveRow(Context& context, uint32_t slot) {
    assert(slot < 2);
    MappingBlock& terms = context.slots.mappingNumerators[slot];
    terms.runningDenominator += terms.denominator[0];
    terms.runningNumerator[0] += terms.termY[0];
    terms.runningNumerator[1] += terms.termY[1];
}

RowCursor StartPerspectiveFill(Context& context) {
    StartSlotPerspectiveRows(context, SlotFill, context.fillBounds.y0);
    return GetRowAddress(context);
}

uint8_t* StepPerspectiveFill(Context& context, RowCursor cursor) {
    StepSlotPerspectiveRow(context, SlotFill);
    return AdvanceRow(context, cursor);
}

RowCursor StartPerspectiveTransparency(Context& context) {
    StartSlotPerspectiveRows(context, SlotTransparency, context.fillBounds.y0);
    return context.savedFillStartRoutine(context);
}

uint8_t* StepPerspectiveTransparency(Context& context, RowCursor cursor) {
    StepSlotPerspectiveRow(context, SlotTransparency);
    return context.savedLineEndRoutine(context, cursor);
}

RowCursor StartAffineBitmapFill(Context& context) {
    StartSlotAffineRows(context, SlotFill, context.fillBounds.y0);
    return GetRowAddress(context);
}

uint8_t* StepAffineBitmapFill(Context& context, RowCursor cursor) {
    SlotStep& row = context.slots.slotSteps[SlotFill];
    // Relies on StartAffineBitmapFill having set the first row. A duDy shortened by
    // ReduceSlotSteps shifts rowU by whole periods only, which wrapping removes again.
    row.rowU = AddFixed(row.rowU, row.duDy);
    row.rowV = AddFixed(row.rowV, row.dvDy);
    return AdvanceRow(context, cursor);
}

RowCursor StartApproximatedBitmapFill(Context& context) {
    // SetUpSlotApproximatedRow computes rowU and rowV for x = 0, so the x offset must be measured
    // from 0 too.
    context.slots.slotOrigins[SlotFill][0] = 0;
    return GetRowAddress(context);
}

void SetUpApproximatedBitmapRow(Context& context, RowCursor cursor) {
    SetUpSlotApproximatedRow(context, SlotFill, cursor.row);
}

// Nothing is stepped here because SetUpApproximatedBitmapRow derives each row from cursor.row, so
// no rounding builds up down the fill.
uint8_t* StepApproximatedBitmapFill(Context& context, RowCursor cursor) { return AdvanceRow(context, cursor); }

RowCursor StartAffineTransparency(Context& context) {
    StartSlotAffineRows(context, SlotTransparency, context.fillBounds.y0);
    return context.savedFillStartRoutine(context);
}

uint8_t* StepAffineTransparency(Context& context, RowCursor cursor) {
    SlotStep& row = context.slots.slotSteps[SlotTransparency];
    row.rowU = AddFixed(row.rowU, row.duDy);
    row.rowV = AddFixed(row.rowV, row.dvDy);
    return context.savedLineEndRoutine(context, cursor);
}

RowCursor StartApproximatedTransparency(Context& context) {
    context.slots.slotOrigins[SlotTransparency][0] = 0;
    return context.savedFillStartRoutine(context);
}

void SetUpApproximatedTransparencyRow(Context& context, RowCursor cursor) {
    SetUpSlotApproximatedRow(context, SlotTransparency, cursor.row);
    context.savedLineStartRoutine(context, cursor);
}

// The reduction d = P + 2s brought into [0, 2P), then (d - P) / 2, is ((s + P/2) mod P) - P/2 exactly for
// the even P = period << 32; taken at once rather than in |s| / P loop rounds.
int64_t ReduceStep(int64_t step, uint64_t period) {
    // A zero period would mean a modulo by zero, so the step passes unchanged. With period 4, a
    // step of 3 texels becomes (3 + 2) mod 4 - 2 = -1, which reaches the same texel after
    // wrapping.
    if (period == 0) return step;
    const __int128 p = static_cast<__int128>(period) << 32;
    return static_cast<int64_t>(FloorModulo(static_cast<__int128>(step) + p / 2, p) - p / 2);
}

// A mirrored pattern repeats only after two tiles, hence the doubled period. Reduced steps suit
// only positions that are wrapped afterwards; slotStepsDouble keeps the full steps.
void ReduceSlotSteps(Context& context, uint32_t slot) {
    const SourceSlot& source = context.slots.sourceSlots[slot];
    const uint64_t times = source.tileStyle == TileMirror ? 2 : 1;
    const uint64_t width = times * static_cast<uint32_t>(source.width);
    const uint64_t height = times * static_cast<uint32_t>(source.height);
    SlotStep& steps = context.slots.slotSteps[slot];
    steps.duDx = ReduceStep(steps.duDx, width);
    steps.dvDx = ReduceStep(steps.dvDx, height);
    steps.duDy = ReduceStep(steps.duDy, width);
    steps.dvDy = ReduceStep(steps.dvDy, height);
}

int32_t WrapTexel(int32_t texel, int32_t period) {
    if (period < 1) return 0;
    return static_cast<int32_t>(FloorModulo(texel, period));
}

WrappedTexel WrapSlotTileRepeat(const Context& context, uint32_t slot, int32_t column, int32_t row) {
    const SourceSlot& source = context.slots.sourceSlots[slot];
    return {WrapTexel(column, source.width), WrapTexel(row, source.height)};
}

// Wraps over the mirror period without folding back, so the result can run up to mirrorWidth - 1
// and mirrorHeight - 1.
WrappedTexel WrapSlotTileMirror(const Context& context, uint32_t slot, int32_t column, int32_t row) {
    const SourceSlot& source = context.slots.sourceSlots[slot];
    return {WrapTexel(column, source.mirrorWidth), WrapTexel(row, source.mirrorHeight)};
}

}  // namespace gravure
