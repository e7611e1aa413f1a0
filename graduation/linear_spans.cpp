/*
 * Keeps the 32.32 table position of linear graduations as rows advance, with separate terms for
 * the colour fill and the transparency. Three-point frames set rowStart at the top of the fill
 * bounds and add a fixed step per row; four-point frames recompute it, with the x gradient and
 * step, before each row's spans. Span starts only read these terms, so the row routine must have
 * run first. The transparency routines update their own terms, then call the saved colour
 * routines, whose cursor or row pointer they return.
 */
#include "graduation/linear_spans.h"

#include "bitmapfill/texture_stepping.h"
#include "context/export_frame.h"
#include "context/float_conversion.h"
#include "graduation/graduation_pixels.h"
#include "raster/row_routines.h"

namespace gravure {
namespace {

LinearTerms& TermsOf(Context& context, uint32_t slot) {
    return slot == SlotFill ? context.graduation.linearFillTerms : context.graduation.linearTransparencyTerms;
}

int64_t GetLinearSpanStart(const Context& context, const LinearTerms& terms, uint32_t slot, int32_t x) {
    const int32_t t = MapOffset(x, context.slots.slotOrigins[slot][0]);
    // Converted afresh from x for each span, so rounding from an earlier span on the row is not
    // carried over.
    return AddFixed(ConvertToInt64(static_cast<double>(t) * terms.gradient[0]), terms.rowStart);
}

void StartLinearRows(Context& context, uint32_t slot) {
    const int32_t t = MapOffset(context.fillBounds.y0, context.slots.slotOrigins[slot][1]);
    LinearTerms& terms = TermsOf(context, slot);
    terms.rowStart = ConvertToInt64(static_cast<double>(t) * terms.gradient[1]);
}

void StepLinearRow(Context& context, uint32_t slot) {
    LinearTerms& terms = TermsOf(context, slot);
    // Relies on one call per row after StartLinearRows; a missed or extra call shifts all later
    // rows.
    terms.rowStart = AddFixed(terms.rowStart, terms.steps[1]);
}

// The four-point form: the position along v, with a denominator fixed for the row.
void SetUpApproximatedLinearRow(Context& context, uint32_t slot, int32_t y) {
    const MappingBlock& m = context.slots.mappingNumerators[slot];
    LinearTerms& terms = TermsOf(context, slot);
    const double yc = static_cast<double>(y) + 0.5;
    // No x term enters w, so one division serves the row: y = 7 with denominator terms 0.5 and
    // 0.25 gives yc = 7.5 and w = 4.
    const double w = yc * m.denominator[0] + m.denominator[1];
    const double n = yc * m.termY[1] + m.termConst[1];
    // On the horizon row, zero terms avoid the division and give each pixel entry 0.
    if (w == 0.0) {
        terms.gradient[0] = 0.0;
        terms.steps[0] = 0;
        terms.rowStart = 0;
        return;
    }
    const double r = FixedPerMapUnit / w;
    terms.gradient[0] = m.termX[1] * r;
    // A pixel is 1024 map units, hence the factor between gradient and step.
    terms.steps[0] = ConvertToInt64(terms.gradient[0] * 1024.0);
    terms.rowStart = ConvertToInt64(r * 1024.0 * n);
}

}  // namespace

int64_t GetLinearFillSpanStart(const Context& context, int32_t x) {
    return GetLinearSpanStart(context, context.graduation.linearFillTerms, SlotFill, x);
}

int64_t GetLinearTransparencySpanStart(const Context& context, int32_t x) {
    return GetLinearSpanStart(context, context.graduation.linearTransparencyTerms, SlotTransparency, x);
}

RowCursor StartLinearFill(Context& context) {
    StartLinearRows(context, SlotFill);
    return GetRowAddress(context);
}

uint8_t* StepLinearFill(Context& context, RowCursor cursor) {
    StepLinearRow(context, SlotFill);
    return AdvanceRow(context, cursor);
}

RowCursor StartApproximatedLinearFill(Context& context) {
    // The row terms are built from absolute coordinates, so x must be measured from 0.
    context.slots.slotOrigins[SlotFill][0] = 0;
    return GetRowAddress(context);
}

void SetUpApproximatedLinearFillRow(Context& context, RowCursor cursor) {
    SetUpApproximatedLinearRow(context, SlotFill, cursor.row);
}

// Leaves rowStart alone, since the next row's set-up replaces it.
uint8_t* AdvanceApproximatedLinearRow(Context& context, RowCursor cursor) { return AdvanceRow(context, cursor); }

RowCursor StartLinearTransparency(Context& context) {
    StartLinearRows(context, SlotTransparency);
    return context.savedFillStartRoutine(context);
}

uint8_t* StepLinearTransparency(Context& context, RowCursor cursor) {
    StepLinearRow(context, SlotTransparency);
    return context.savedLineEndRoutine(context, cursor);
}

RowCursor StartApproximatedLinearTransparency(Context& context) {
    context.slots.slotOrigins[SlotTransparency][0] = 0;
    return context.savedFillStartRoutine(context);
}

void SetUpApproximatedLinearTransparencyRow(Context& context, RowCursor cursor) {
    SetUpApproximatedLinearRow(context, SlotTransparency, cursor.row);
    context.savedLineStartRoutine(context, cursor);
}

}  // namespace gravure
