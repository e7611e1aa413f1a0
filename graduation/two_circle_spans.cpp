/*
 * Keeps the frame position from which each row's span walk starts, for two-circle fills and
 * transparencies. Three-point frames seed it from the first row of the fill bounds and add one
 * step per row; four-point frames solved per row recompute it, with the steps along the row. The
 * transparency routines update their own slot, then hand over to the colour fill's saved routine.
 */
#include "graduation/two_circle_spans.h"

#include "bitmapfill/texture_stepping.h"
#include "context/export_frame.h"
#include "context/float_conversion.h"
#include "raster/row_routines.h"

namespace gravure {
namespace {

// Stores only the row's share of the position; FramePositions adds the column's share.
void StartTwoCircleRows(Context& context, uint32_t slot) {
    const double e = MapOffset(context.fillBounds.y0, context.slots.slotOrigins[slot][1]) * 0x1p-10;
    const double (&steps)[4] = context.slots.slotStepsDouble[slot];
    double (&position)[2] = GetTwoCircleSlot(context, slot).rowPosition;
    position[0] = e * steps[StepDuDy];
    position[1] = e * steps[StepDvDy];
}

// Accumulates instead of deriving from y, so it must run once per row after StartTwoCircleRows.
void StepTwoCircleRow(Context& context, uint32_t slot) {
    const double (&steps)[4] = context.slots.slotStepsDouble[slot];
    double (&position)[2] = GetTwoCircleSlot(context, slot).rowPosition;
    position[0] += steps[StepDuDy];
    position[1] += steps[StepDvDy];
}

// The per-row solve: the row's denominator is fixed, so the frame position steps linearly along it.
void SetUpApproximatedTwoCircleSlotRow(Context& context, uint32_t slot, int32_t y) {
    const MappingBlock& m = context.slots.mappingNumerators[slot];
    double (&steps)[4] = context.slots.slotStepsDouble[slot];
    double (&position)[2] = GetTwoCircleSlot(context, slot).rowPosition;
    const double yc = static_cast<double>(y) + 0.5;
    const double w = yc * m.denominator[0] + m.denominator[1];
    // Without this exit the reciprocal would put infinities or NaNs into the steps and position.
    if (w == 0.0) {
        steps[StepDuDx] = steps[StepDvDx] = 0.0;
        position[0] = position[1] = 0.0;
        return;
    }
    // For y = 2, denominators 2 and 3 give w = 8 and r = 0.125, so a termX of 4 becomes a step of
    // 0.5.
    const double r = 1.0 / w;
    steps[StepDuDx] = r * m.termX[0];
    steps[StepDvDx] = r * m.termX[1];
    position[0] = r * (yc * m.termY[0] + m.termConst[0]);
    position[1] = r * (yc * m.termY[1] + m.termConst[1]);
}

}  // namespace

RowCursor StartTwoCircleTransparency(Context& context) {
    StartTwoCircleRows(context, SlotTransparency);
    // The cursor is the saved routine's; only slot 1's position changes here.
    return context.savedFillStartRoutine(context);
}

uint8_t* StepTwoCircleTransparency(Context& context, RowCursor cursor) {
    StepTwoCircleRow(context, SlotTransparency);
    return context.savedLineEndRoutine(context, cursor);
}

void SetUpApproximatedTwoCircleTransparencyRow(Context& context, RowCursor cursor) {
    SetUpApproximatedTwoCircleSlotRow(context, SlotTransparency, cursor.row);
    context.savedLineStartRoutine(context, cursor);
}

RowCursor StartTwoCircleFill(Context& context) {
    StartTwoCircleRows(context, SlotFill);
    return GetRowAddress(context);
}

uint8_t* StepTwoCircleFill(Context& context, RowCursor cursor) {
    StepTwoCircleRow(context, SlotFill);
    return AdvanceRow(context, cursor);
}

// Nothing carries over between rows: steps and position are both rewritten from cursor.row.
void SetUpApproximatedTwoCircleRow(Context& context, RowCursor cursor) {
    SetUpApproximatedTwoCircleSlotRow(context, SlotFill, cursor.row);
}

}  // namespace gravure
