// Radial graduations: the table entry at the pixel's radius r in frame units (entry 0 at the origin, r = 1 on
// the ellipse through the ends of both axes).
//
// Clamped kinds step the squared radius R = 2^48 r^2 exactly with two integer additions per pixel, over the
// row's chord of the unit ellipse only; everything outside the chord is one flat run of the outer entry.
// Repeating kinds step q = (N r)^2 in doubles over the whole span and mask the rounded root. Exact four-point
// kinds divide per pixel and compute the squared radius directly.
#pragma once

#include <cstdint>

#include <immintrin.h>

#include "bitmapfill/texture_stepping.h"
#include "context/context.h"
#include "context/float_conversion.h"
#include "graduation/graduation_pixels.h"
#include "context/routine_kinds.h"
#include "tables/square_root_tables.h"
#include "tables/table_storage.h"

namespace gravure {

// Row routines: fill kinds 3 and 6 (three points), 4 and 7 (four points per row), 9 and 12, 10 and 13
// (repeating). The line ends serve the repeating kinds too.
RowCursor StartRadialFill(Context& context);
void SetUpRadialFillRow(Context& context, RowCursor cursor);
uint8_t* StepRadialFill(Context& context, RowCursor cursor);
RowCursor StartApproximatedRadialFill(Context& context);
void SetUpApproximatedRadialFillRow(Context& context, RowCursor cursor);
uint8_t* AdvanceRadialRow(Context& context, RowCursor cursor);
RowCursor StartRadialRepeatFill(Context& context);
void SetUpRadialRepeatFillRow(Context& context, RowCursor cursor);
RowCursor StartApproximatedRadialRepeatFill(Context& context);
void SetUpApproximatedRadialRepeatFillRow(Context& context, RowCursor cursor);

// Span starts, installed in radialSpanStartRoutine by the routines above.
RadialSpanStart StartRadialSpan(Context& context, int32_t x, int32_t y);
RadialSpanStart StartApproximatedRadialSpan(Context& context, int32_t x, int32_t y);
RadialSpanStart StartRadialRepeatSpan(Context& context, int32_t x, int32_t y);
RadialSpanStart StartApproximatedRadialRepeatSpan(Context& context, int32_t x, int32_t y);

// Slot 1, chained to the colour fill's saved routines; they install radialTransparencyStartRoutine.
RowCursor StartRadialTransparency(Context& context);
void SetUpRadialTransparencyRow(Context& context, RowCursor cursor);
uint8_t* StepRadialTransparency(Context& context, RowCursor cursor);
RowCursor StartApproximatedRadialTransparency(Context& context);
void SetUpApproximatedRadialTransparencyRow(Context& context, RowCursor cursor);
RowCursor StartRadialRepeatTransparency(Context& context);
void SetUpRadialRepeatTransparencyRow(Context& context, RowCursor cursor);
RowCursor StartApproximatedRadialRepeatTransparency(Context& context);
void SetUpApproximatedRadialRepeatTransparencyRow(Context& context, RowCursor cursor);

// The table index of a 16-bit squared radius floor(65536 r^2).
template <bool longTable>
inline uint32_t RadiusIndex(uint32_t squaredRadius) {
    return longTable ? FineSquareRootTable[squaredRadius] : SquareRootTable[squaredRadius];
}

// The repeating index: the single-precision root of q, rounded, masked to the table.
template <uint32_t entries>
inline uint32_t RepeatRadiusIndex(double q) {
    const float root = _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(static_cast<float>(q))));
    return static_cast<uint32_t>(ConvertToInt32(root)) & (entries - 1);
}

// The current row's chord of the unit ellipse in whole pixels, [start, end).
struct RadialChord {
    int64_t start;  // floor(centre - half width)
    int64_t end;    // floor(centre + half width) + 1
};
inline RadialChord GetRadialChord(const RadialTerms& terms) {
    return {IntegerPart(SubtractFixed(terms.chordCentre, terms.chordHalfWidth)),
            int64_t{IntegerPart(AddFixed(terms.chordCentre, terms.chordHalfWidth))} + 1};
}

inline int64_t Max64(int64_t a, int64_t b) { return a > b ? a : b; }
inline int64_t Min64(int64_t a, int64_t b) { return a < b ? a : b; }

// The clamped 32-bit rule: every chord pixel is written, its squared radius limited to 0 .. 65535 (a chord
// pixel at r >= 1 takes the outer entry, a NaN radius entry 0).
inline uint32_t LimitSquaredRadius(int64_t squaredRadius) {
    const int32_t high = IntegerPart(squaredRadius);
    return high < 0 ? 0u : high > 65535 ? 65535u : static_cast<uint32_t>(high);
}

// Clamped spans. Below 32 bits the whole span takes the outer entry first and the chord pixels inside the
// ellipse are written over it; at 32 bits the outer runs and the chord are written once each.
template <GraduationLayout layout, bool longTable>
void RunRadialClampedSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    constexpr uint32_t entries = EntriesOf(longTable);
    const uint32_t* plane = GetPlaneEntries<layout, entries>(context, y);
    const RadialTerms& terms = context.graduation.radialFillTerms;
    const uint32_t outer = plane[entries - 1];
    if (terms.rowOutside != 0) {
        FillGraduationRun<layout>(context, row, firstX, endX, y, outer);
        return;
    }
    const RadialChord chord = GetRadialChord(terms);
    if constexpr (layout == GraduationLayout::Bits32) {
        const int64_t leftEnd = Min64(endX, chord.start), rightStart = Max64(firstX, chord.end);
        if (leftEnd > firstX) FillGraduationRun<layout>(context, row, firstX, static_cast<int32_t>(leftEnd), y, outer);
        if (rightStart < endX) FillGraduationRun<layout>(context, row, static_cast<int32_t>(rightStart), endX, y, outer);
    } else {
        FillGraduationRun<layout>(context, row, firstX, endX, y, outer);
    }
    const int64_t start = Max64(firstX, chord.start), end = Min64(endX, chord.end);
    if (end <= start) return;
    int64_t r = context.graduation.radialSpanStartRoutine(context, static_cast<int32_t>(start), y).squaredRadius;
    int64_t d1 = terms.firstDifference;
    const int64_t d2 = terms.secondDifference;
    for (int32_t x = static_cast<int32_t>(start); x < static_cast<int32_t>(end); ++x) {
        if constexpr (layout == GraduationLayout::Bits32) {
            WriteGraduationPixel<layout>(row, x, plane[RadiusIndex<longTable>(LimitSquaredRadius(r))]);
        } else {
            const uint32_t high = static_cast<uint32_t>(IntegerPart(r));
            if (high < 65536) WriteGraduationPixel<layout>(row, x, plane[RadiusIndex<longTable>(high)]);
        }
        r = AddFixed(r, d1);
        d1 = AddFixed(d1, d2);
    }
}

// Two repeating roots at once from the reciprocal-root estimate and one Newton step, in the current
// rounding mode; its last bit is the processor's.
template <uint32_t entries>
inline void EstimateRepeatRadiusPair(double qa, double qb, uint32_t& a, uint32_t& b) {
    const __m128 q = _mm_cvtpd_ps(_mm_set_pd(qb, qa));
    const __m128 e = _mm_rsqrt_ps(q);
    const __m128 t = _mm_mul_ps(q, e);
    const __m128 root = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(-0.5f), t), _mm_sub_ps(_mm_mul_ps(t, e), _mm_set1_ps(3.0f)));
    const __m128i n = _mm_cvtps_epi32(root);
    a = static_cast<uint32_t>(_mm_cvtsi128_si32(n)) & (entries - 1);
    b = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(n, 4))) & (entries - 1);
}

// Repeating spans: q and its first difference g from the span start, g growing by slopeScale per pixel. At
// 32 bits an odd span takes its first pixel alone with the exact root, then pairs stepped two pixels at a
// time with the estimated roots.
template <GraduationLayout layout, bool longTable>
void RunRadialRepeatSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    constexpr uint32_t entries = EntriesOf(longTable);
    const uint32_t* plane = GetPlaneEntries<layout, entries>(context, y);
    const double s = context.graduation.radialFillTerms.slopeScale;
    const RadialSpanStart start = context.graduation.radialSpanStartRoutine(context, firstX, y);
    double q = start.q, g = start.g;
    int32_t x = firstX;
    if constexpr (layout == GraduationLayout::Bits32) {
        if (((endX - firstX) & 1) != 0) {
            WriteGraduationPixel<layout>(row, x++, plane[RepeatRadiusIndex<entries>(q)]);
            q += g;
            g += s;
        }
        double qa = q, qb = q + g, ga = 2.0 * g + s, gb = 2.0 * g + 3.0 * s;
        const double growth = 4.0 * s;
        for (; x < endX; x += 2) {
            uint32_t a, b;
            EstimateRepeatRadiusPair<entries>(qa, qb, a, b);
            WriteGraduationPixel<layout>(row, x, plane[a]);
            WriteGraduationPixel<layout>(row, x + 1, plane[b]);
            qa += ga;
            qb += gb;
            ga += growth;
            gb += growth;
        }
    } else {
        for (; x < endX; ++x) {
            WriteGraduationPixel<layout>(row, x, plane[RepeatRadiusIndex<entries>(q)]);
            q += g;
            g += s;
        }
    }
}

template <GraduationLayout layout, bool longTable, bool repeat>
struct RadialGraduationSpan {
    static void Run(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
        if constexpr (repeat) {
            RunRadialRepeatSpan<layout, longTable>(context, row, firstX, endX, y);
        } else {
            RunRadialClampedSpan<layout, longTable>(context, row, firstX, endX, y);
        }
    }
};

// The per-span constants of the exact four-point radius: |A + M / w|^2 = (m / w + h)^2 + k.
struct PerspectiveRadius {
    double m;
    double h;
    double k;
    double w;  // at the span's first pixel: its left edge, where the linear and square kinds take its centre
};
PerspectiveRadius StartPerspectiveRadialSpan(const Context& context, int32_t x);
PerspectiveRadius StartPerspectiveRadialTransparencySpan(const Context& context, int32_t x);

// The index at one pixel; on the horizon (w = 0) the last entry, or entry 0 when repeating.
template <uint32_t entries, bool repeat>
inline uint32_t PerspectiveRadiusIndex(const PerspectiveRadius& radius, double w) {
    if (w == 0.0) return repeat ? 0 : entries - 1;
    const double s = radius.m / w + radius.h;
    const double q = s * s + radius.k;
    if constexpr (repeat) {
        const float root = _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(static_cast<float>(q))));
        return static_cast<uint32_t>(TruncateToInt32(root)) & (entries - 1);
    } else {
        const uint64_t i = static_cast<uint64_t>(TruncateToInt64(q));
        return i < SquareRootTableEntries ? RadiusIndex<entries != GraduationTableEntries>(static_cast<uint32_t>(i))
                                          : entries - 1;
    }
}

template <GraduationLayout layout, bool longTable, bool repeat>
struct RadialPerspectiveSpan {
    static void Run(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
        constexpr uint32_t entries = EntriesOf(longTable);
        const uint32_t* plane = GetPlaneEntries<layout, entries>(context, y);
        const PerspectiveRadius radius = StartPerspectiveRadialSpan(context, firstX);
        double w = radius.w;
        for (int32_t x = firstX; x < endX; ++x) {
            WriteGraduationPixel<layout>(row, x, plane[PerspectiveRadiusIndex<entries, repeat>(radius, w)]);
            w += 1.0;
        }
    }
};

// Transparency generators on slot 1, into the fourth bytes of the span buffer.
template <bool longTable>
struct RadialTransparencyGenerator {
    template <bool orForm, bool valueOnly>
    static void Run(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
        if constexpr (!valueOnly) context.fillSpanRoutine(context, row, firstX, endX, y);
        constexpr uint32_t entries = EntriesOf(longTable);
        const uint8_t* table = context.graduation.transparencyGraduationTable;
        const RadialTerms& terms = context.graduation.radialTransparencyTerms;
        const uint8_t outer = table[entries - 1];
        if (terms.rowOutside != 0) {
            WriteTransparencyRun<orForm>(row, firstX, endX, outer);
            return;
        }
        const RadialChord chord = GetRadialChord(terms);
        const int64_t start = Max64(firstX, chord.start), end = Min64(endX, chord.end);
        WriteTransparencyRun<orForm>(row, firstX, static_cast<int32_t>(Min64(endX, chord.start)), outer);
        WriteTransparencyRun<orForm>(row, static_cast<int32_t>(Min64(endX, Max64(firstX, chord.end))), endX, outer);
        if (end <= start) return;
        int64_t r = context.graduation.radialTransparencyStartRoutine(context, static_cast<int32_t>(start), y).squaredRadius;
        int64_t d1 = terms.firstDifference;
        const int64_t d2 = terms.secondDifference;
        for (int32_t x = static_cast<int32_t>(start); x < static_cast<int32_t>(end); ++x) {
            WriteTransparencyByte<orForm>(row, x, table[RadiusIndex<longTable>(LimitSquaredRadius(r))]);
            r = AddFixed(r, d1);
            d1 = AddFixed(d1, d2);
        }
    }
};

template <bool longTable>
struct RadialRepeatTransparencyGenerator {
    template <bool orForm, bool valueOnly>
    static void Run(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
        if constexpr (!valueOnly) context.fillSpanRoutine(context, row, firstX, endX, y);
        constexpr uint32_t entries = EntriesOf(longTable);
        const uint8_t* table = context.graduation.transparencyGraduationTable;
        const double s = context.graduation.radialTransparencyTerms.slopeScale;
        const RadialSpanStart start = context.graduation.radialTransparencyStartRoutine(context, firstX, y);
        double q = start.q, g = start.g;
        for (int32_t x = firstX; x < endX; ++x) {
            WriteTransparencyByte<orForm>(row, x, table[RepeatRadiusIndex<entries>(q)]);
            q += g;
            g += s;
        }
    }
};

template <bool longTable, bool repeat>
struct RadialPerspectiveTransparencyGenerator {
    template <bool orForm, bool valueOnly>
    static void Run(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
        if constexpr (!valueOnly) context.fillSpanRoutine(context, row, firstX, endX, y);
        constexpr uint32_t entries = EntriesOf(longTable);
        const uint8_t* table = context.graduation.transparencyGraduationTable;
        const PerspectiveRadius radius = StartPerspectiveRadialTransparencySpan(context, firstX);
        double w = radius.w;
        for (int32_t x = firstX; x < endX; ++x) {
            WriteTransparencyByte<orForm>(row, x, table[PerspectiveRadiusIndex<entries, repeat>(radius, w)]);
            w += 1.0;
        }
    }
};

// Transparency set-ups of kinds 13 + 3 long + 6 repeat + m (m: 0 three points, 1 exact, 2 per row).
// Three points and per-row frames install their own row routines; the exact frame the slot's perspective
// stepping. The clamped generators have no value-only OR entry.
template <bool longTable, bool repeat, uint32_t m>
SpanRoutine SetUpRadialTransparency(Context& context) {
    if constexpr (m == 1) {
        context.fillStartRoutine = StartPerspectiveTransparency;
        context.lineEndRoutine = StepPerspectiveTransparency;
        return SelectTransparencyGenerator<RadialPerspectiveTransparencyGenerator<longTable, repeat>>(context);
    } else {
        if constexpr (m == 0) {
            context.fillStartRoutine = repeat ? StartRadialRepeatTransparency : StartRadialTransparency;
            context.lineStartRoutine = repeat ? SetUpRadialRepeatTransparencyRow : SetUpRadialTransparencyRow;
        } else {
            context.fillStartRoutine = repeat ? StartApproximatedRadialRepeatTransparency
                                              : StartApproximatedRadialTransparency;
            context.lineStartRoutine = repeat ? SetUpApproximatedRadialRepeatTransparencyRow
                                              : SetUpApproximatedRadialTransparencyRow;
        }
        // The three-point centre moves per row; the per-row frames keep the colour fill's line end, except
        // in the repeating kinds, which step it alike.
        if (m == 0 || repeat) context.lineEndRoutine = StepRadialTransparency;
        if constexpr (repeat) return SelectTransparencyGenerator<RadialRepeatTransparencyGenerator<longTable>>(context);
        return SelectTransparencyGenerator<RadialTransparencyGenerator<longTable>, true>(context);
    }
}


inline constexpr TableStorage<SpanRoutine, GraduationSpanFamilySize> RadialGraduationSpanStorage =
    BuildGraduationSpanTable<RadialGraduationSpan, RadialPerspectiveSpan>();
inline constexpr const SpanRoutine (&RadialGraduationSpanTable)[GraduationSpanFamilySize] =
    RadialGraduationSpanStorage.entries;

// By transparencyKind - 13.
inline constexpr uint32_t RadialTransparencyKindCount = 12;
inline constexpr TransparencySetupRoutine RadialTransparencySetupTable[RadialTransparencyKindCount] = {
    SetUpRadialTransparency<false, false, 0>, SetUpRadialTransparency<false, false, 1>,
    SetUpRadialTransparency<false, false, 2>, SetUpRadialTransparency<true, false, 0>,
    SetUpRadialTransparency<true, false, 1>,  SetUpRadialTransparency<true, false, 2>,
    SetUpRadialTransparency<false, true, 0>,  SetUpRadialTransparency<false, true, 1>,
    SetUpRadialTransparency<false, true, 2>,  SetUpRadialTransparency<true, true, 0>,
    SetUpRadialTransparency<true, true, 1>,   SetUpRadialTransparency<true, true, 2>,
};


}  // namespace gravure
