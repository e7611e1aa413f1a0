/*
 * Prepares the numbers from which the radial span loops step a squared radius along a row, for the
 * colour fill and for its transparency. Fill starts compute what holds for the whole fill, row
 * set-ups derive the terms of one row, and span starts evaluate the squared radius and its first
 * difference at one pixel. The stages share one RadialTerms per slot, so each relies on the
 * earlier ones having run for the current row. The exact four-point starts instead read the slot's
 * running numerators and denominator. Transparency routines do their own slot's work first, then
 * call the colour fill's saved routine.
 */
#include "graduation/radial_spans.h"

#include <cmath>

#include "bitmapfill/texture_stepping.h"
#include "context/float_conversion.h"
#include "raster/row_routines.h"

namespace gravure {
namespace {

// The slots keep separate terms, so a radial transparency can run over a radial colour fill
// without disturbing its rows. Any slot but SlotFill gets the transparency terms.
RadialTerms& TermsOf(Context& context, uint32_t slot) {
    return slot == SlotFill ? context.graduation.radialFillTerms : context.graduation.radialTransparencyTerms;
}

// The chord centre of the first row, at its centre y0 + 1/2: t centreStep / 1024 plus the origin's x.
void StartRadialRows(Context& context, uint32_t slot) {
    RadialTerms& terms = TermsOf(context, slot);
    const int32_t t = MapOffset(context.fillBounds.y0, context.slots.slotOrigins[slot][1]);
    // The product is formed in 128 bits because centreStep is already a 32.32 value. With t =
    // 1536, one and a half pixels, the shift by 10 leaves 1.5 centreStep.
    const __int128 product = static_cast<__int128>(t) * terms.centreStep;
    const int64_t offset = static_cast<int64_t>(static_cast<uint64_t>(product >> 10));
    // Origins are in 1/1024 pixel, so 22 more bits give 32.32: 1536 becomes 1.5 · 2^32.
    // Multiplying instead of shifting keeps negative origins well defined.
    const int64_t originX = int64_t{context.slots.slotOrigins[slot][0]} * (int64_t{1} << 22);
    terms.chordCentre = AddFixed(offset, originX);
}

// The row's distance from the origin in 1/1024 pixel, without the half pixel.
double RowDistance(const Context& context, uint32_t slot, int32_t y) {
    // The subtraction is done unsigned so that it wraps instead of overflowing; the cast back
    // restores the sign. Row 3 with origin 1024 gives 2048, two pixels.
    const uint32_t originY = static_cast<uint32_t>(context.slots.slotOrigins[slot][1]);
    return static_cast<double>(static_cast<int32_t>((static_cast<uint32_t>(y) << 10) - originY));
}

// e = 2^24 dy / sqrt(S): the row misses the ellipse when e >= 2^24.
void SetUpRadialRow(Context& context, uint32_t slot, int32_t y) {
    RadialTerms& terms = TermsOf(context, slot);
    const double e = std::fabs(RowDistance(context, slot, y)) * terms.rowScale;
    if (e >= 0x1p24) {
        // The other row terms keep their old values here, so span code has to test rowOutside
        // before it reads the chord.
        terms.rowOutside = 1;
        return;
    }
    terms.rowOutside = 0;
    // rowTerm is the squared radius at the chord centre, in units where 2^48 is the ellipse. With
    // e = 2^23 it is 2^46, a quarter of the limit, and 3 · 2^46 is left for the half width. The
    // test above keeps the root's argument from going negative.
    terms.rowTerm = e * e;
    terms.chordHalfWidth = ConvertToInt64(std::sqrt((0x1p48 - terms.rowTerm) * terms.widthScale));
}

// Evaluates the row's parabola at x from its distance to the chord centre. It also writes
// firstDifference into the shared terms, so a caller must read that field after this call, and
// again for each new span.
RadialSpanStart StartSlotRadialSpan(Context& context, uint32_t slot, int32_t x) {
    RadialTerms& terms = TermsOf(context, slot);
    const int64_t offset =
        SubtractFixed(static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32), terms.chordCentre);
    const double t = static_cast<double>(offset);
    const double p = t * terms.slopeScale;
    // A difference over one whole pixel equals the slope at the middle of the step, hence half the
    // second difference on top of the slope at x. With p = 20 and a second difference of 8 the
    // first difference is 20 + 4 + 1 = 25.
    const int64_t half = static_cast<int64_t>(static_cast<uint64_t>(terms.secondDifference) >> 1);
    terms.firstDifference = AddFixed(AddFixed(ConvertToInt64(p), half), 1);
    return {ConvertToInt64(t * p * 0x1p-33 + terms.rowTerm), 0.0, 0.0};
}

// The per-fill products of the four-point terms: |a|^2, a.b, a.c, a x b and a x c.
void StartApproximatedRadialRows(Context& context, uint32_t slot) {
    const MappingBlock& m = context.slots.mappingNumerators[slot];
    RadialTerms& terms = TermsOf(context, slot);
    const double (&a)[2] = m.termX, (&b)[2] = m.termY, (&c)[2] = m.termConst;
    terms.axisNormSquared = a[0] * a[0] + a[1] * a[1];
    terms.dotTerms[0] = a[0] * b[0] + a[1] * b[1];
    terms.dotTerms[1] = a[0] * c[0] + a[1] * c[1];
    terms.crossTerms[0] = a[0] * b[1] - a[1] * b[0];
    terms.crossTerms[1] = a[0] * c[1] - a[1] * c[0];
}

// The denominator depends on y alone, so one reciprocal serves the whole row and the squared
// radius stays a parabola in x that two additions can step.
double RowDenominator(const MappingBlock& m, int32_t y) {
    return static_cast<double>(y) * m.denominator[0] + m.denominator[1];
}

// The row's chord: k is the distance of the row's line from the origin times |a| w, so the row meets the
// ellipse when k^2 <= 65536 w^2 |a|^2. On the horizon (w^2 = 0) only k = 0 keeps the single pixel at the
// chord centre, whose radius is not a number.
void SetUpApproximatedRadialRow(Context& context, uint32_t slot, int32_t y) {
    const MappingBlock& m = context.slots.mappingNumerators[slot];
    RadialTerms& terms = TermsOf(context, slot);
    const double row = static_cast<double>(y);
    const double w = RowDenominator(m, y);
    const double k = row * terms.crossTerms[0] + terms.crossTerms[1];
    const double norm = terms.axisNormSquared;
    // With norm 0 both k and reach are 0, so the comparison alone would let the row through; the
    // separate test keeps the divisions by norm below from a zero divisor.
    const double reach = 65536.0 * (w * w) * norm;
    // No x term at all (corners on one horizontal line) leaves no chord either.
    if (k * k > reach || norm == 0.0) {
        terms.rowOutside = 1;
        return;
    }
    terms.rowOutside = 0;
    const double h = row * terms.dotTerms[0] + terms.dotTerms[1];
    // On the ellipse (norm x + h)^2 + k^2 = reach, which solved for x gives centre -h / norm and
    // this half width. For a = (16, 0), w = 1 and k = 0, reach is 2^24, its root 4096, and 4096 /
    // 256 makes 16 pixels.
    terms.chordHalfWidth = ConvertToInt64(0x1p32 * std::sqrt(reach - k * k) / norm);
    terms.chordCentre = ConvertToInt64(-0x1p32 * h / norm);
    // The square is tested, not w itself, because a tiny w can square to 0 and would still make
    // the reciprocal infinite.
    terms.rowOnHorizon = w * w == 0.0;
    if (terms.rowOnHorizon != 0) {
        terms.rowReciprocal = terms.offsetTerm = terms.slopeScale = 0.0;
        terms.secondDifference = 0;
        return;
    }
    // The squared numerators over w^2 are 65536 r^2, so the factor 2^32 brings them to the 2^48
    // r^2 that the spans step.
    terms.rowReciprocal = 0x1p32 / (w * w);
    // From x to x + 1 the squared numerators grow by (2x + 1) norm + 2h. This is the part without
    // x; slopeScale holds the part that multiplies x and is also the second difference. With norm
    // 1, h 0 and x = 3 the growth is 7, from 9 to 16.
    terms.offsetTerm = (2.0 * h + norm) * terms.rowReciprocal;
    terms.slopeScale = 2.0 * norm * terms.rowReciprocal;
    terms.secondDifference = ConvertToInt64(terms.slopeScale);
}

// |x a + y b + c|^2, the squared numerators of the four-point mapping at the pixel's left edge.
double SquaredNumerators(const MappingBlock& m, int32_t x, int32_t y) {
    const double px = static_cast<double>(x), py = static_cast<double>(y);
    const double u = px * m.termX[0] + py * m.termY[0] + m.termConst[0];
    const double v = px * m.termX[1] + py * m.termY[1] + m.termConst[1];
    return u * u + v * v;
}

// Computes the squared radius afresh from the mapping at x, so a span may begin anywhere in the
// chord. Like the three-point start it leaves firstDifference in the terms for the caller.
RadialSpanStart StartSlotApproximatedRadialSpan(Context& context, uint32_t slot, int32_t x, int32_t y) {
    RadialTerms& terms = TermsOf(context, slot);
    if (terms.rowOnHorizon != 0) {
        terms.firstDifference = 0;
        // The most negative value stands for the undefined radius: the 32-bit and transparency
        // loops limit it to 0 and take entry 0, while the narrower layouts see a high part above
        // 65535 and leave the outer entry in place.
        return {INT64_MIN, 0.0, 0.0};
    }
    terms.firstDifference = ConvertToInt64(static_cast<double>(x) * terms.slopeScale + terms.offsetTerm);
    const double squared = SquaredNumerators(context.slots.mappingNumerators[slot], x, y);
    return {ConvertToInt64(squared * terms.rowReciprocal), 0.0, 0.0};
}

// Works in whole pixels and doubles, and returns the difference in g instead of storing it. With
// slopeScale 2 and rowTerm 0, d = 3 gives q = 9 and g = 7, and the next pixel has 16. The first
// member stays 0 because the repeating spans read only q and g.
RadialSpanStart StartSlotRadialRepeatSpan(Context& context, uint32_t slot, int32_t x) {
    const RadialTerms& terms = TermsOf(context, slot);
    const int64_t offset =
        SubtractFixed(static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32), terms.chordCentre);
    const double d = static_cast<double>(offset) * 0x1p-32;
    return {0, d * d * terms.slopeScale * 0.5 + terms.rowTerm, (d + 0.5) * terms.slopeScale};
}

// No row lies outside a repeating graduation, so rowOutside is not set. Here rowScale multiplies
// the squared distance, whereas in the clamped kinds it multiplies the distance before squaring.
void SetUpRadialRepeatRow(Context& context, uint32_t slot, int32_t y) {
    RadialTerms& terms = TermsOf(context, slot);
    const double e = RowDistance(context, slot, y);
    terms.rowTerm = e * e * terms.rowScale;
}

// The per-row terms of q = |x a + y b + c|^2 / w^2. On the horizon every term is 0, so the whole row takes
// index 0, as the infinite values there would mask to.
void SetUpApproximatedRadialRepeatRow(Context& context, uint32_t slot, int32_t y) {
    const MappingBlock& m = context.slots.mappingNumerators[slot];
    RadialTerms& terms = TermsOf(context, slot);
    const double w = RowDenominator(m, y);
    if (w * w == 0.0) {
        terms.rowReciprocal = terms.offsetTerm = terms.slopeScale = 0.0;
        return;
    }
    terms.rowReciprocal = 1.0 / (w * w);
    const double h = static_cast<double>(y) * terms.dotTerms[0] + terms.dotTerms[1];
    terms.offsetTerm = (2.0 * h + terms.axisNormSquared) * terms.rowReciprocal;
    terms.slopeScale = 2.0 * terms.axisNormSquared * terms.rowReciprocal;
}

// The step g has the same form as the clamped first difference, but q keeps the plain scale of the
// numerators over w^2, without the factor 2^32.
RadialSpanStart StartSlotApproximatedRadialRepeatSpan(Context& context, uint32_t slot, int32_t x, int32_t y) {
    const RadialTerms& terms = TermsOf(context, slot);
    const double q = SquaredNumerators(context.slots.mappingNumerators[slot], x, y) * terms.rowReciprocal;
    return {0, q, static_cast<double>(x) * terms.slopeScale + terms.offsetTerm};
}

// Row routines of both frames share one signature. The three-point starts ignore y since rowTerm
// and chordCentre already describe the row; the per-row four-point starts need it to evaluate the
// numerators.
RadialSpanStart StartRadialTransparencySpan(Context& context, int32_t x, int32_t) {
    return StartSlotRadialSpan(context, SlotTransparency, x);
}
RadialSpanStart StartApproximatedRadialTransparencySpan(Context& context, int32_t x, int32_t y) {
    return StartSlotApproximatedRadialSpan(context, SlotTransparency, x, y);
}
RadialSpanStart StartRadialRepeatTransparencySpan(Context& context, int32_t x, int32_t) {
    return StartSlotRadialRepeatSpan(context, SlotTransparency, x);
}
RadialSpanStart StartApproximatedRadialRepeatTransparencySpan(Context& context, int32_t x, int32_t y) {
    return StartSlotApproximatedRadialRepeatSpan(context, SlotTransparency, x, y);
}

// Splits A into its parts along and across M, so that only m / w changes from pixel to pixel. For
// A = (3, 4) and M = (2, 0) it gives m = 2, h = 3 and k = 16; at w = 1 that is 25 + 16 = 41, the
// same as |(5, 4)|^2.
PerspectiveRadius StartSlotPerspectiveRadialSpan(const Context& context, uint32_t slot, int32_t x) {
    const MappingBlock& block = context.slots.mappingNumerators[slot];
    const double (&a)[2] = block.termX, (&m)[2] = block.runningNumerator;
    const double w = static_cast<double>(x) + block.runningDenominator;
    const double n = m[0] * m[0] + m[1] * m[1];
    // A zero M has no direction, and the divisions by its length below would give no number.
    if (n == 0.0) return {0.0, 0.0, a[0] * a[0] + a[1] * a[1], w};  // the radius of A alone
    const double root = std::sqrt(n);
    const double cross = a[0] * m[1] - a[1] * m[0];
    return {root, (a[0] * m[0] + a[1] * m[1]) / root, cross * cross / n, w};
}

}  // namespace

RowCursor StartRadialFill(Context& context) {
    context.graduation.radialSpanStartRoutine = StartRadialSpan;
    StartRadialRows(context, SlotFill);
    return GetRowAddress(context);
}

void SetUpRadialFillRow(Context& context, RowCursor cursor) { SetUpRadialRow(context, SlotFill, cursor.row); }

// Has to run after every row, also one outside the ellipse, because the centre is only accumulated
// and a skipped step would shift all later rows.
uint8_t* StepRadialFill(Context& context, RowCursor cursor) {
    RadialTerms& terms = context.graduation.radialFillTerms;
    terms.chordCentre = AddFixed(terms.chordCentre, terms.centreStep);
    return AdvanceRow(context, cursor);
}

RowCursor StartApproximatedRadialFill(Context& context) {
    StartApproximatedRadialRows(context, SlotFill);
    context.graduation.radialSpanStartRoutine = StartApproximatedRadialSpan;
    return GetRowAddress(context);
}

void SetUpApproximatedRadialFillRow(Context& context, RowCursor cursor) {
    SetUpApproximatedRadialRow(context, SlotFill, cursor.row);
}

// Nothing needs stepping: the per-row four-point set-ups derive their terms directly from the row
// number.
uint8_t* AdvanceRadialRow(Context& context, RowCursor cursor) { return AdvanceRow(context, cursor); }

RowCursor StartRadialRepeatFill(Context& context) {
    StartRadialRows(context, SlotFill);
    return GetRowAddress(context);
}

// The span start is installed here and not in the fill start, so this must run before the first
// repeating span.
void SetUpRadialRepeatFillRow(Context& context, RowCursor cursor) {
    SetUpRadialRepeatRow(context, SlotFill, cursor.row);
    context.graduation.radialSpanStartRoutine = StartRadialRepeatSpan;
}

RowCursor StartApproximatedRadialRepeatFill(Context& context) {
    StartApproximatedRadialRows(context, SlotFill);
    context.graduation.radialSpanStartRoutine = StartApproximatedRadialRepeatSpan;
    return GetRowAddress(context);
}

void SetUpApproximatedRadialRepeatFillRow(Context& context, RowCursor cursor) {
    SetUpApproximatedRadialRepeatRow(context, SlotFill, cursor.row);
}

RadialSpanStart StartRadialSpan(Context& context, int32_t x, int32_t) { return StartSlotRadialSpan(context, SlotFill, x); }
RadialSpanStart StartApproximatedRadialSpan(Context& context, int32_t x, int32_t y) {
    return StartSlotApproximatedRadialSpan(context, SlotFill, x, y);
}
RadialSpanStart StartRadialRepeatSpan(Context& context, int32_t x, int32_t) {
    return StartSlotRadialRepeatSpan(context, SlotFill, x);
}
RadialSpanStart StartApproximatedRadialRepeatSpan(Context& context, int32_t x, int32_t y) {
    return StartSlotApproximatedRadialRepeatSpan(context, SlotFill, x, y);
}

PerspectiveRadius StartPerspectiveRadialSpan(const Context& context, int32_t x) {
    return StartSlotPerspectiveRadialSpan(context, SlotFill, x);
}
PerspectiveRadius StartPerspectiveRadialTransparencySpan(const Context& context, int32_t x) {
    return StartSlotPerspectiveRadialSpan(context, SlotTransparency, x);
}

// Only the transparency slot's terms and start routine are touched. The saved fill start comes
// last, and its cursor is the one the row loop goes on with.
RowCursor StartRadialTransparency(Context& context) {
    context.graduation.radialTransparencyStartRoutine = StartRadialTransparencySpan;
    StartRadialRows(context, SlotTransparency);
    return context.savedFillStartRoutine(context);
}

// The saved line start runs even when the transparency's row is outside, since the colour fill
// still needs its own row terms.
void SetUpRadialTransparencyRow(Context& context, RowCursor cursor) {
    SetUpRadialRow(context, SlotTransparency, cursor.row);
    context.savedLineStartRoutine(context, cursor);
}

// SetUpRadialTransparency also installs this line end for the repeating per-row kind, whose rows
// do not read chordCentre.
uint8_t* StepRadialTransparency(Context& context, RowCursor cursor) {
    RadialTerms& terms = context.graduation.radialTransparencyTerms;
    terms.chordCentre = AddFixed(terms.chordCentre, terms.centreStep);
    return context.savedLineEndRoutine(context, cursor);
}

RowCursor StartApproximatedRadialTransparency(Context& context) {
    StartApproximatedRadialRows(context, SlotTransparency);
    context.graduation.radialTransparencyStartRoutine = StartApproximatedRadialTransparencySpan;
    return context.savedFillStartRoutine(context);
}

void SetUpApproximatedRadialTransparencyRow(Context& context, RowCursor cursor) {
    SetUpApproximatedRadialRow(context, SlotTransparency, cursor.row);
    context.savedLineStartRoutine(context, cursor);
}

RowCursor StartRadialRepeatTransparency(Context& context) {
    StartRadialRows(context, SlotTransparency);
    return context.savedFillStartRoutine(context);
}

void SetUpRadialRepeatTransparencyRow(Context& context, RowCursor cursor) {
    SetUpRadialRepeatRow(context, SlotTransparency, cursor.row);
    context.graduation.radialTransparencyStartRoutine = StartRadialRepeatTransparencySpan;
    context.savedLineStartRoutine(context, cursor);
}

RowCursor StartApproximatedRadialRepeatTransparency(Context& context) {
    StartApproximatedRadialRows(context, SlotTransparency);
    context.graduation.radialTransparencyStartRoutine = StartApproximatedRadialRepeatTransparencySpan;
    return context.savedFillStartRoutine(context);
}

// On the horizon the zeroed terms make the whole row take transparency entry 0, while the colour
// fill's row is still set up as usual.
void SetUpApproximatedRadialRepeatTransparencyRow(Context& context, RowCursor cursor) {
    SetUpApproximatedRadialRepeatRow(context, SlotTransparency, cursor.row);
    context.savedLineStartRoutine(context, cursor);
}

}  // namespace gravure
