/*
 * Prepares and advances the slope ratios from which conical spans pick their angles. A start
 * routine fills the slot's column arrays for the fill's first row; then, for each row, a set-up
 * routine stores the centre step and a step routine moves the columns on. Colour and transparency
 * use separate slots, and the transparency routines also call the saved routines, so both fills
 * keep to the same row.
 */
#include "graduation/conical_spans.h"

#include "context/float_conversion.h"
#include "raster/row_routines.h"

namespace gravure {
namespace {

// The folded column distances of the fill's columns, one beyond them on each side, and their ratios at the
// first row: ratio[d] = 2^43 (dy0 + 1/2) / (2 d + 1), from the same quotient as its step 2^43 / (2 d + 1).
void StartConicalRows(Context& context, uint32_t slot) {
    ConicalColumns& columns = context.conicalColumns[slot];
    const int64_t ox = context.slots.slotOrigins[slot][0];
    const int64_t lo = int64_t{context.fillBounds.x0} - 1 - ox, hi = int64_t{context.fillBounds.x1} - ox;
    int64_t first, last;
    if (lo >= 0) {
        first = lo;
        last = hi;
    } else if (hi >= 0) {
        // The origin lies among the columns, so both sides share entries and the farther one sets
        // the end: x0 = 10, x1 = 20, ox = 13 give lo = -4, hi = 7 and last = max(7, 3) = 7.
        first = 0;
        last = hi > ox - context.fillBounds.x0 ? hi : ox - context.fillBounds.x0;
    } else {
        // Folding reverses the order here, so hi gives the nearest distance: with ox = 30, hi =
        // -10 folds to 9 and lo = -21 to 20.
        first = ox - context.fillBounds.x1 - 1;
        last = ox - context.fillBounds.x0;
    }
    const int64_t count = last - first + 1;
    columns.first = static_cast<int32_t>(first);
    columns.count = static_cast<int32_t>(count < ConicalColumnCount ? count : ConicalColumnCount);
    const double dy = static_cast<double>(int64_t{context.fillBounds.y0} - context.slots.slotOrigins[slot][1]) + 0.5;
    for (int32_t k = 0; k < columns.count; ++k) {
        const double quotient = 0x1p43 / static_cast<double>(2 * (first + k) + 1);
        columns.conicalColumnSteps[k] = ConvertToInt64(quotient);
        columns.conicalColumnRatios[k] = ConvertToInt64(quotient * dy);
    }
}

// The centre region's step per pixel, 2^43 / (2 dy + 1), which is never a division by zero.
void SetUpConicalRow(Context& context, uint32_t slot, int32_t y) {
    const int64_t dy = int64_t{y} - context.slots.slotOrigins[slot][1];
    context.slots.slotSteps[slot].duDx = ConvertToInt64(0x1p43 / static_cast<double>(2 * dy + 1));
}

// Every row, painted or not, moves each column's ratio on by one row.
void StepConicalRows(Context& context, uint32_t slot) {
    ConicalColumns& columns = context.conicalColumns[slot];
    for (int32_t k = 0; k < columns.count; ++k) {
        // A change of sign needs no special case: at d = 1, dy = -1 the ratio -2^42 / 3 plus the
        // step 2^43 / 3 gives 2^42 / 3.
        columns.conicalColumnRatios[k] = AddFixed(columns.conicalColumnRatios[k], columns.conicalColumnSteps[k]);
    }
}

}  // namespace

// Divides once per span; the step is read from duDx, so SetUpConicalRow must already have run for
// this slot and the same y.
ConicalRatio StartConicalSpan(const Context& context, uint32_t slot, int32_t x, int32_t y) {
    const int64_t dx = int64_t{x} - context.slots.slotOrigins[slot][0];
    const int64_t dy = int64_t{y} - context.slots.slotOrigins[slot][1];
    const double ratio = 0x1p42 * static_cast<double>(2 * dx + 1) / static_cast<double>(2 * dy + 1);
    return {ConvertToInt64(ratio), context.slots.slotSteps[slot].duDx};
}

RowCursor StartConicalFill(Context& context) {
    StartConicalRows(context, SlotFill);
    return GetRowAddress(context);
}

void SetUpConicalFillRow(Context& context, RowCursor cursor) { SetUpConicalRow(context, SlotFill, cursor.row); }

uint8_t* StepConicalFill(Context& context, RowCursor cursor) {
    StepConicalRows(context, SlotFill);
    return AdvanceRow(context, cursor);
}

RowCursor StartConicalTransparency(Context& context) {
    StartConicalRows(context, SlotTransparency);
    return context.savedFillStartRoutine(context);
}

void SetUpConicalTransparencyRow(Context& context, RowCursor cursor) {
    SetUpConicalRow(context, SlotTransparency, cursor.row);
    context.savedLineStartRoutine(context, cursor);
}

uint8_t* StepConicalTransparency(Context& context, RowCursor cursor) {
    StepConicalRows(context, SlotTransparency);
    return context.savedLineEndRoutine(context, cursor);
}

// The saved routines must be taken before these assignments: a pointer saved afterwards would make
// each routine call itself.
SpanRoutine SetUpConicalTransparencyFill(Context& context) {
    context.fillStartRoutine = StartConicalTransparency;
    context.lineStartRoutine = SetUpConicalTransparencyRow;
    context.lineEndRoutine = StepConicalTransparency;
    return SelectTransparencyGenerator<ConicalTransparencyGenerator>(context);
}

}  // namespace gravure
