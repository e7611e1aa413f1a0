#include "graduation/mapped_fills.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstring>

#include "bitmapfill/bitmap_sources.h"
#include "bitmapfill/smoothed_spans.h"
#include "context/export_frame.h"
#include "context/float_conversion.h"
#include "context/transparency_types.h"
#include "graduation/graduation_pixels.h"
#include "graduation/graduation_state.h"
#include "raster/matrix.h"
#include "raster/span_selection.h"
#include "tables/table_storage.h"

namespace gravure {
namespace {

// The inverse mapping along a span: q steps one pixel right, the numerators by their edge terms' x parts and
// B1 = q × c + K0, B2 = K0 - q × c by ± c.y.
struct InverseMapping {
    const MappedFillTerms& t;
    double qx, qy, nu, nv, b1, b2;

    InverseMapping(const MappedFillTerms& terms, int32_t x, int32_t y) : t(terms) {
        qx = static_cast<double>(x) - t.origin[0];
        qy = static_cast<double>(y) - t.origin[1];
        nu = t.edgeTerms[0][0] * qx - t.edgeTerms[0][1] * qy;
        nv = t.edgeTerms[1][0] * qx - t.edgeTerms[1][1] * qy;
        const double cross = qx * t.c[1] - qy * t.c[0];
        b1 = cross + t.k0;
        b2 = t.k0 - cross;
    }
    void Next() {
        qx += 1.0;
        nu += t.edgeTerms[0][0];
        nv += t.edgeTerms[1][0];
        b1 += t.c[1];
        b2 -= t.c[1];
    }
    // Divisions by zero give infinities and square roots of negatives NaNs: the evaluators clamp them.
    template <uint32_t n>
    void Solve(double& u, double& v) const {
        if constexpr (n == 0) {
            u = nu / b1;
            v = nv / -b2;
        } else if constexpr (n == 1) {
            u = nu / b1;
            v = (qy - u * t.a[1]) / (t.b[1] + u * t.c[1]);
        } else if constexpr (n == 2) {
            v = nv / -b2;
            u = (qx - v * t.b[0]) / (t.a[0] + v * t.c[0]);
        } else {
            const double s1 = std::sqrt(b1 * b1 + nu), s2 = std::sqrt(b2 * b2 + nv);
            u = (-b1 - s1) * t.reciprocals[0];
            v = (b2 + s2) * -t.reciprocals[1];
            if (u < 0.0 || u > 1.0 || v < 0.0 || v > 1.0) {
                u = (s1 - b1) * t.reciprocals[0];
                v = (b2 - s2) * -t.reciprocals[1];
            }
        }
    }
};

// Every exception masked around the span, whatever the host unmasked; the state it found is put back at the
// span's end (a failure's exit restores the host's own).
template <uint32_t n>
void WalkMappedSpan(Context& context, const MappedFillTerms& terms, MappedPreparationRoutine prepare,
                    MappedEvaluatorRoutine evaluate, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    const uint32_t control = _mm_getcsr();
    _mm_setcsr(control | _MM_MASK_MASK);
    prepare(context);
    InverseMapping mapping(terms, firstX, y);
    const double (&frame)[3][2] = terms.sourceFrame;
    // A saved bitmap's colour stages find the pixel's column as the span's end less the pixels left.
    context.bitmapFill.spanEndX = endX;
    for (int32_t x = firstX; x < endX; ++x) {
        context.bitmapFill.spanPixelsLeft = endX - x;
        double u, v;
        mapping.Solve<n>(u, v);
        const double qx = frame[0][0] + u * frame[1][0] + v * frame[2][0];
        const double qy = frame[0][1] + u * frame[1][1] + v * frame[2][1];
        evaluate(context, qx, qy, row + 4 * size_t{static_cast<uint32_t>(x)});
        mapping.Next();
    }
    _mm_setcsr(control);
}

template <uint32_t n, bool valueOnly>
void MappedTransparencyGenerator(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    if constexpr (!valueOnly) context.fillSpanRoutine(context, row, firstX, endX, y);
    const MappedFillState& mapped = context.mapped;
    WalkMappedSpan<n>(context, mapped.mappedTransparencyTerms, mapped.mappedTransparencyRoutine,
                      mapped.mappedTransparencySpanRoutine, row, firstX, endX, y);
}

// Table positions from a frame point; a NaN converts to the most negative integer, which every rule clamps.
int64_t Nearest(double value) { return ConvertToInt64(value); }

template <bool repeat>
uint32_t ClampOrRepeat(int64_t t, uint32_t entries) {
    if constexpr (repeat) return static_cast<uint32_t>(t) & (entries - 1);
    return t < 0 ? 0u : t >= entries ? entries - 1 : static_cast<uint32_t>(t);
}

enum class Shape { Linear, Radial, Square, Conical };

// -1 and 0 fold to 0; written so that the most negative value (a NaN's conversion) cannot overflow.
int64_t FoldSquare(int64_t x) { return x >= 0 ? x : -(x + 1); }

template <Shape shape, bool repeat>
uint32_t TablePosition(double qx, double qy, uint32_t entries) {
    const double n = entries;
    if constexpr (shape == Shape::Linear) {
        return ClampOrRepeat<repeat>(Nearest(qy * n), entries);
    } else if constexpr (shape == Shape::Radial) {
        const int64_t t = Nearest(std::sqrt(qx * qx + qy * qy) * n);
        return repeat ? static_cast<uint32_t>(t) & (entries - 1) : ClampOrRepeat<false>(t, entries);
    } else if constexpr (shape == Shape::Square) {
        int64_t u = Nearest(qx * n), v = Nearest(qy * n);
        if constexpr (repeat) {
            const int64_t period = 2 * int64_t{entries};
            u = ((u + entries) % period + period) % period - entries;
            v = ((v + entries) % period + period) % period - entries;
        }
        const int64_t fu = FoldSquare(u), fv = FoldSquare(v);
        return ClampOrRepeat<false>(fu > fv ? fu : fv, entries);
    } else {
        const int64_t a = ConvertToInt64(std::fabs(std::atan2(qy, qx)) * 683565248.0);
        return ClampOrRepeat<false>(a >> (entries == LongGraduationTableEntries ? 20 : 23), entries);
    }
}

template <Shape shape, bool longTable, bool repeat>
void EvaluateGraduation(Context& context, double qx, double qy, uint8_t* pixel) {
    // The saved fill keeps its table size, the table is the latest set up: a short one is never read as long.
    if (longTable && context.graduation.graduationTableLong == 0) RaiseError(context, ErrorBadGraduationTable);
    const uint32_t entry = context.graduation.graduationTable[TablePosition<shape, repeat>(qx, qy, EntriesOf(longTable))];
    std::memcpy(pixel, &entry, 4);
}

template <Shape shape, bool longTable, bool repeat>
void EvaluateTransparencyGraduation(Context& context, double qx, double qy, uint8_t* pixel) {
    if (longTable && context.graduation.transparencyTableLong == 0) RaiseError(context, ErrorBadGraduationTable);
    pixel[3] = context.graduation.transparencyGraduationTable[TablePosition<shape, repeat>(qx, qy, EntriesOf(longTable))];
}

template <class Real>
uint8_t SaturatedByte(Real value) {
    const int32_t v = ConvertToInt32(value);
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Three corners projecting outside points onto the triangle; NaN coordinates take the second branches.
template <class Real>
Real ProjectThreeCorners(const Real (&c)[3], Real u, Real v) {
    const Real w = Real(1) - u - v;
    if (u <= 0) {
        if (v <= 0) return c[0];
        return w <= 0 ? c[2] : c[0] + v * (c[2] - c[0]) / (Real(1) - u);
    }
    if (v <= 0) return w <= 0 ? c[1] : c[0] + u * (c[1] - c[0]) / (Real(1) - v);
    if (w <= 0) return c[1] + v * (c[2] - c[1]) / (Real(1) - w);
    return w * c[0] + u * c[1] + v * c[2];
}

// The triangle lattice of period three frame units; lattice point (k, l) carries corner (k + 2·l) mod 3.
template <class Real>
Real LatticeThreeCorners(const Real (&c)[3], Real u, Real v) {
    const Real ru = (u / Real(3) - std::floor(u / Real(3))) * Real(3), rv = (v / Real(3) - std::floor(v / Real(3))) * Real(3);
    const auto cell = [](Real r) {
        const int32_t k = TruncateToInt32(r);
        return static_cast<uint32_t>(k < 0 ? 0 : k > 2 ? 2 : k);
    };
    const uint32_t a = cell(ru), b = cell(rv);
    const Real f = ru - static_cast<Real>(a), g = rv - static_cast<Real>(b), w = Real(1) - f - g;
    const auto corner = [&c](uint32_t k, uint32_t l) { return c[(k + 2 * l) % 3]; };
    if (w >= 0) return w * corner(a, b) + f * corner(a + 1, b) + g * corner(a, b + 1);
    return (Real(1) - g) * corner(a + 1, b) + (Real(1) - f) * corner(a, b + 1) + -w * corner(a + 1, b + 1);
}

template <class Real>
Real MirrorUnit(Real x) {
    const Real y = (std::fabs(x) + Real(1)) / Real(2);
    return std::fabs(Real(2) * (y - std::floor(y)) - Real(1));
}

// c1 at (0, 0), c2 at (1, 0), c3 at (1, 1), c4 at (0, 1); clamped to the frame or mirrored beyond it.
template <class Real, bool mirrored>
Real BlendFourCorners(const Real (&c)[4], Real u, Real v) {
    if constexpr (mirrored) {
        u = MirrorUnit(u);
        v = MirrorUnit(v);
    } else {
        u = u < 0 ? Real(0) : u > 1 ? Real(1) : u;
        v = v < 0 ? Real(0) : v > 1 ? Real(1) : v;
    }
    const Real top = c[0] + u * (c[1] - c[0]), bottom = c[3] + u * (c[2] - c[3]);
    return top + v * (bottom - top);
}

enum class CornerEvaluation { Project, Lattice, Clamp, Mirror };

template <CornerEvaluation rule, class Real, size_t count>
Real EvaluateCorners(const Real (&c)[count], Real u, Real v) {
    if constexpr (rule == CornerEvaluation::Project) return ProjectThreeCorners(reinterpret_cast<const Real(&)[3]>(c), u, v);
    if constexpr (rule == CornerEvaluation::Lattice) return LatticeThreeCorners(reinterpret_cast<const Real(&)[3]>(c), u, v);
    if constexpr (rule == CornerEvaluation::Clamp) return BlendFourCorners<Real, false>(c, u, v);
    if constexpr (rule == CornerEvaluation::Mirror) return BlendFourCorners<Real, true>(c, u, v);
}

// Colours in single precision per channel; the fourth byte 0.
template <CornerEvaluation rule>
void EvaluateCornerColours(Context& context, double qx, double qy, uint8_t* pixel) {
    const float u = static_cast<float>(qx), v = static_cast<float>(qy);
    for (uint32_t j = 0; j < 3; ++j) {
        float c[4];
        for (uint32_t i = 0; i < 4; ++i) c[i] = static_cast<float>((context.multiColour.cornerColours[i] >> (8 * j)) & 0xff);
        pixel[j] = SaturatedByte(EvaluateCorners<rule>(c, u, v));
    }
    pixel[3] = 0;
}

// Values in double precision.
template <CornerEvaluation rule>
void EvaluateCornerValues(Context& context, double qx, double qy, uint8_t* pixel) {
    double c[4];
    for (uint32_t i = 0; i < 4; ++i) c[i] = context.multiColour.cornerTransparencies[i];
    pixel[3] = SaturatedByte(EvaluateCorners<rule>(c, qx, qy));
}

// Bitmaps: the frame point times the bitmap's size, brought into it by the tile style. Clamps work on the
// doubles, so a NaN takes the first texel and +infinity the last, and no conversion meets a value out of
// range. The repeating styles first bring the point into the tile, 0..1 (an infinity gives a NaN there).
double ClampToBitmap(double x, double last) { return __builtin_isgreater(x, 0.0) ? (x < last ? x : last) : 0.0; }

template <int32_t tile>
double FoldIntoTile(double q) {
    if constexpr (tile == TileRepeat) return q - std::floor(q);
    if constexpr (tile == TileMirror) return MirrorUnit(q);
    return q;
}

// The texel of an axis of `size` texels, or -1 outside a single tile. The single tile takes the floor, so
// that it ends at its edge on the low side too (truncation would stretch its first texel one texel out).
template <int32_t tile>
int32_t PlainTexel(double q, int32_t size) {
    if constexpr (tile == TileSingle) {
        const double x = std::floor(q * size);
        return x >= 0.0 && x < size ? TruncateToInt32(x) : -1;
    } else {
        return TruncateToInt32(ClampToBitmap(FoldIntoTile<tile>(q) * size, size - 1));
    }
}

// One axis of a smoothed sample: the position half a texel back in 32.32, the texel its integer part names
// and the next, by the tile style as the smoothed spans take them, and the fraction between them.
template <int32_t tile>
void SampleAxis(double q, int32_t size, int32_t& low, int32_t& high, uint32_t& fraction) {
    double p;
    if constexpr (tile == TileRepeat || tile == TileMirror) {
        double x = FoldIntoTile<tile>(q);
        x = x >= 0.0 ? (x > 1.0 ? 1.0 : x) : 0.0;
        p = x * size * 0x1p32 - 0x1p31;
    } else {
        // Far points and NaN are pinned well outside the bitmap, where the conversion cannot overflow.
        constexpr double far = 0x1p62;
        p = q * size * 0x1p32 - 0x1p31;
        p = p > -far ? (p < far ? p : far) : -far;
    }
    const int64_t position = ConvertToInt64(p);
    const int32_t i = static_cast<int32_t>(position >> 32), last = size - 1;
    fraction = static_cast<uint32_t>(position);
    if constexpr (tile == TileClamp) {
        low = i < 0 ? 0 : i > last ? last : i;
        high = i < 0 ? 0 : i >= last ? last : i + 1;
    } else if constexpr (tile == TileSingle) {
        low = i;
        high = i + 1;
    } else if constexpr (tile == TileRepeat) {
        low = i < 0 ? i + size : i > last ? i - size : i;
        high = low >= last ? 0 : low + 1;
    } else {
        // The mirror repeats the edge texels: before the first centre the sample is the first texel.
        if (position < 0) {
            low = 0;
            fraction = 0;
        } else {
            low = i > last ? last : i;
        }
        high = low >= last ? low : low + 1;
    }
}

template <int32_t tile>
TexelSquare SampleSquare(const SourceSlot& source, double qx, double qy, uint32_t& fu, uint32_t& fv) {
    TexelSquare square;
    SampleAxis<tile>(qx, source.width, square.left, square.right, fu);
    SampleAxis<tile>(qy, source.height, square.top, square.bottom, fv);
    return square;
}

// The texel through the chain MappedSpanSetup built; a single tile's outside colour as it stands.
template <int32_t tile>
void EvaluatePlainBitmap(Context& context, double qx, double qy, uint8_t* pixel) {
    const SourceSlot& source = context.slots.sourceSlots[SlotFill];
    const int32_t x = PlainTexel<tile>(qx, source.width), y = PlainTexel<tile>(qy, source.height);
    if (tile == TileSingle && (x < 0 || y < 0)) {
        std::memcpy(pixel, &context.bitmapFill.slotOutsideColour, 4);
        return;
    }
    context.bitmapFill.texelBlendStageRoutine(context, static_cast<uint32_t>(x), static_cast<uint32_t>(y), pixel);
}

template <int32_t tile>
void EvaluateSmoothedBitmap(Context& context, double qx, double qy, uint8_t* pixel) {
    uint32_t fu, fv;
    const TexelSquare square = SampleSquare<tile>(context.slots.sourceSlots[SlotFill], qx, qy, fu, fv);
    SampleColourTexels(context, square, tile == TileSingle, fu, fv, pixel);
}

// The transparency bitmap's value into the fourth byte, or ORed into it.
template <int32_t tile, bool orForm>
void EvaluatePlainTransparency(Context& context, double qx, double qy, uint8_t* pixel) {
    const SourceSlot& source = context.slots.sourceSlots[SlotTransparency];
    const int32_t x = PlainTexel<tile>(qx, source.width), y = PlainTexel<tile>(qy, source.height);
    const BitmapFillState& state = context.bitmapFill;
    const uint8_t value = tile == TileSingle && (x < 0 || y < 0)
                              ? state.slotOutsideTransparency
                              : state.transparencyTexelFetchRoutine(context, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    pixel[3] = orForm ? static_cast<uint8_t>(pixel[3] | value) : value;
}

template <int32_t tile>
void EvaluateSmoothedTransparency(Context& context, double qx, double qy, uint8_t* pixel) {
    uint32_t fu, fv;
    const TexelSquare square = SampleSquare<tile>(context.slots.sourceSlots[SlotTransparency], qx, qy, fu, fv);
    SampleTransparencyTexels(context, square, tile == TileSingle, fu, fv, pixel);
}

// By tile style.
constexpr MappedEvaluatorRoutine PlainBitmapEvaluators[4] = {EvaluatePlainBitmap<TileClamp>, EvaluatePlainBitmap<TileSingle>,
                                                             EvaluatePlainBitmap<TileRepeat>, EvaluatePlainBitmap<TileMirror>};
constexpr MappedEvaluatorRoutine SmoothedBitmapEvaluators[4] = {
    EvaluateSmoothedBitmap<TileClamp>, EvaluateSmoothedBitmap<TileSingle>, EvaluateSmoothedBitmap<TileRepeat>,
    EvaluateSmoothedBitmap<TileMirror>};
constexpr MappedEvaluatorRoutine PlainTransparencyEvaluators[2][4] = {
    {EvaluatePlainTransparency<TileClamp, false>, EvaluatePlainTransparency<TileSingle, false>,
     EvaluatePlainTransparency<TileRepeat, false>, EvaluatePlainTransparency<TileMirror, false>},
    {EvaluatePlainTransparency<TileClamp, true>, EvaluatePlainTransparency<TileSingle, true>,
     EvaluatePlainTransparency<TileRepeat, true>, EvaluatePlainTransparency<TileMirror, true>}};
constexpr MappedEvaluatorRoutine SmoothedTransparencyEvaluators[4] = {
    EvaluateSmoothedTransparency<TileClamp>, EvaluateSmoothedTransparency<TileSingle>,
    EvaluateSmoothedTransparency<TileRepeat>, EvaluateSmoothedTransparency<TileMirror>};

// Every bitmap range of span indices starts at 296 + 128 k: the source format and tile style of an index.
constexpr uint32_t SavedSourceFormat(uint32_t index) { return (index - SpanBaseBitmap) % 32; }
constexpr uint32_t SavedTileStyle(uint32_t index) { return (index - SpanBaseBitmap) / 32 % 4; }

template <ErrorCode code>
void RefuseEvaluation(Context& context, double, double, uint8_t*) {
    RaiseError(context, code);
}
template <ErrorCode code>
void RefusePreparation(Context& context) {
    RaiseError(context, code);
}

// A saved graduation whose table the host has since taken away fails instead of reading nothing.
void CheckColourTable(Context& context) {
    if (context.graduation.graduationTable == nullptr) RaiseError(context, ErrorBadParameters);
}
void CheckTransparencyTable(Context& context) {
    if (context.graduation.transparencyGraduationTable == nullptr) RaiseError(context, ErrorBadParameters);
}
void PrepareNothing(Context&) {}

// A saved bitmap must still be in its slot as it was saved (size, format, tile style and rows), else it is
// gone and painting it would read a bitmap it does not describe.
void CheckSavedSlot(Context& context, uint32_t slot) {
    const SavedBitmapSlot& saved = context.mapped.savedSlots[slot];
    const SourceSlot& source = context.slots.sourceSlots[slot];
    const bool kept = saved.width >= 1 && saved.height >= 1 && saved.firstRow != nullptr && source.width == saved.width &&
                      source.height == saved.height && source.sourceFormat == saved.sourceFormat &&
                      source.tileStyle == saved.tileStyle && context.slotRowTables[slot][0] == saved.firstRow;
    if (!kept) RaiseError(context, ErrorBadParameters);
}

// The colour fill's slot must also hold the format and tile style its saved span index names.
void CheckSavedFillBitmap(Context& context) {
    CheckSavedSlot(context, SlotFill);
    const uint32_t index = static_cast<uint32_t>(context.mapped.savedFill[1]);
    const SavedBitmapSlot& saved = context.mapped.savedSlots[SlotFill];
    if (index < SpanBaseBitmap || index >= SpanBaseThreeColour || SavedSourceFormat(index) != static_cast<uint32_t>(saved.sourceFormat) ||
        SavedTileStyle(index) != static_cast<uint32_t>(saved.tileStyle)) {
        RaiseError(context, ErrorBadParameters);
    }
}
void PrepareSmoothedFillBitmap(Context& context) {
    CheckSavedFillBitmap(context);
    context.bitmapFill.texelBlendRoutine(context);
}
void CheckSavedTransparencyBitmap(Context& context) { CheckSavedSlot(context, SlotTransparency); }

constexpr MappedEvaluatorRoutine RefuseGraduation = RefuseEvaluation<ErrorBadGraduationStyle>;
constexpr MappedEvaluatorRoutine RefuseBitmap = RefuseEvaluation<ErrorBadTileStyle>;

// Evaluators of the three-point graduations by the family's offset: format + 8 variant + 24 long + 48 repeat.
template <Shape shape, bool transparency>
constexpr MappedEvaluatorRoutine GraduationEvaluatorOf(uint32_t offset) {
    if (offset / 8 % 3 != 0) return RefuseGraduation;
    const bool longTable = offset / 24 % 2 != 0, repeat = offset / 48 != 0;
    if constexpr (transparency) {
        if (longTable) return repeat ? EvaluateTransparencyGraduation<shape, true, true> : EvaluateTransparencyGraduation<shape, true, false>;
        return repeat ? EvaluateTransparencyGraduation<shape, false, true> : EvaluateTransparencyGraduation<shape, false, false>;
    } else {
        if (longTable) return repeat ? EvaluateGraduation<shape, true, true> : EvaluateGraduation<shape, true, false>;
        return repeat ? EvaluateGraduation<shape, false, true> : EvaluateGraduation<shape, false, false>;
    }
}

constexpr MappedEvaluatorRoutine ColourEvaluatorOf(uint32_t index) {
    if (index < SpanBaseRadial) return GraduationEvaluatorOf<Shape::Linear, false>(index - SpanBaseLinear);
    if (index < SpanBaseConical) return GraduationEvaluatorOf<Shape::Radial, false>(index - SpanBaseRadial);
    if (index < SpanBaseSquare) return EvaluateGraduation<Shape::Conical, false, false>;
    if (index < SpanBaseBitmap) return GraduationEvaluatorOf<Shape::Square, false>(index - SpanBaseSquare);
    if (index < SpanBaseBitmapApproximated) return PlainBitmapEvaluators[SavedTileStyle(index)];
    if (index < SpanBaseBitmapSmoothed) return RefuseBitmap;  // four-point bitmap indices, refused by kind first
    // Filtered fills are evaluated smoothed too.
    if (index < SpanBaseThreeColour) return SmoothedBitmapEvaluators[SavedTileStyle(index)];
    if (index == SpanBaseThreeColour) return EvaluateCornerColours<CornerEvaluation::Project>;
    if (index == SpanBaseThreeColour + 2) return EvaluateCornerColours<CornerEvaluation::Lattice>;
    if (index == SpanBaseFourColour) return EvaluateCornerColours<CornerEvaluation::Clamp>;
    if (index == SpanBaseFourColour + 1) return EvaluateCornerColours<CornerEvaluation::Mirror>;
    return RefuseGraduation;
}

constexpr MappedPreparationRoutine FillPreparationOf(uint32_t kind) {
    switch (kind) {
    case 0: case 3: case 6: case 9: case 12: case 15: case 16: return CheckColourTable;
    case 24: case 27: return PrepareNothing;
    case 19: return CheckSavedFillBitmap;
    case 22: case 23: return PrepareSmoothedFillBitmap;
    case 20: case 21: return RefusePreparation<ErrorBadTileStyle>;
    default: return RefusePreparation<ErrorBadGraduationStyle>;
    }
}

constexpr MappedPreparationRoutine TransparencyPreparationOf(uint32_t kind) {
    switch (kind) {
    case 1: case 4: case 7: case 10: case 13: case 16: case 19: case 22: case 25: case 28: case 31: case 34: case 37:
        return CheckTransparencyTable;
    case 38: case 41: return PrepareNothing;
    case 50: case 53: case 54: return CheckSavedTransparencyBitmap;
    case 51: case 52: return RefusePreparation<ErrorBadTileStyle>;
    default: return RefusePreparation<ErrorBadGraduationStyle>;
    }
}

constexpr bool IsBitmapTransparencyKind(uint32_t kind) { return kind == 50 || kind == 53 || kind == 54; }

// By the tile style the transparency bitmap was saved with; a plain one stores or ORs as its own spans do.
MappedEvaluatorRoutine BitmapTransparencyEvaluatorOf(const Context& context, uint32_t kind) {
    const uint32_t tile = static_cast<uint32_t>(context.mapped.savedSlots[SlotTransparency].tileStyle) & 3;
    if (kind != 50) return SmoothedTransparencyEvaluators[tile];
    return PlainTransparencyEvaluators[(context.transparencyStyle & StyleMaskByOwnTransparency) != 0 ? 1 : 0][tile];
}

// Kinds 1 + 12 shape + 3 long + 6 repeat (three points); conical by the table size it was set up with.
MappedEvaluatorRoutine TransparencyEvaluatorOf(const Context& context, uint32_t kind) {
    if (kind >= 1 && kind < 37 && (kind - 1) % 3 == 0) {
        const uint32_t shape = (kind - 1) / 12, rest = (kind - 1) % 12;
        const uint32_t offset = 24 * (rest / 3 % 2) + 48 * (rest / 6);
        if (shape == 0) return GraduationEvaluatorOf<Shape::Linear, true>(offset);
        if (shape == 1) return GraduationEvaluatorOf<Shape::Radial, true>(offset);
        return GraduationEvaluatorOf<Shape::Square, true>(offset);
    }
    if (kind == 37) {
        return context.graduation.transparencyTableLong != 0 ? EvaluateTransparencyGraduation<Shape::Conical, true, false>
                                                             : EvaluateTransparencyGraduation<Shape::Conical, false, false>;
    }
    if (kind == 38) {
        switch (context.multiColour.graduationSubKinds[0]) {
        case 0: return EvaluateCornerValues<CornerEvaluation::Project>;
        case 2: return EvaluateCornerValues<CornerEvaluation::Lattice>;
        default: return RefuseGraduation;  // the edge-extending rule has no mapped form
        }
    }
    if (kind == 41) {
        return context.multiColour.graduationSubKinds[1] != 0 ? EvaluateCornerValues<CornerEvaluation::Mirror>
                                                              : EvaluateCornerValues<CornerEvaluation::Clamp>;
    }
    if (IsBitmapTransparencyKind(kind)) return BitmapTransparencyEvaluatorOf(context, kind);
    return kind == 51 || kind == 52 ? RefuseBitmap : RefuseGraduation;
}

constexpr TableStorage<MappedEvaluatorRoutine, SpanIndexCount> MappedEvaluatorStorage =
    BuildTable<MappedEvaluatorRoutine, SpanIndexCount>([](int64_t i) { return ColourEvaluatorOf(static_cast<uint32_t>(i)); });
constexpr TableStorage<MappedPreparationRoutine, FillKindCount> MappedFillKindStorage = BuildTable<MappedPreparationRoutine, FillKindCount>(
    [](int64_t kind) { return FillPreparationOf(static_cast<uint32_t>(kind)); });
constexpr TableStorage<MappedPreparationRoutine, TransparencyKindCount> MappedTransparencyKindStorage =
    BuildTable<MappedPreparationRoutine, TransparencyKindCount>(
        [](int64_t kind) { return TransparencyPreparationOf(static_cast<uint32_t>(kind)); });

// The corner record through the matrix into the terms of the inverse mapping.
void SetUpMappedTerms(const Context& context, const CornerMappingRecord& record, MappedFillTerms& t) {
    DoublePoint p[4];
    for (uint32_t i = 0; i < 4; ++i) p[i] = TransformDoublePointToPixels(context, {record.p[i][0], record.p[i][1]});
    t.a[0] = p[1].x - p[0].x;
    t.a[1] = p[1].y - p[0].y;
    t.b[0] = p[2].x - p[0].x;
    t.b[1] = p[2].y - p[0].y;
    t.c[0] = p[3].x - p[2].x - p[1].x + p[0].x;
    t.c[1] = p[3].y - p[2].y - p[1].y + p[0].y;
    t.origin[0] = p[0].x - 0.5;
    t.origin[1] = p[0].y - 0.5;
    t.k0 = t.a[1] * t.b[0] - t.a[0] * t.b[1];
    t.k1 = t.a[1] * t.c[0] - t.a[0] * t.c[1];
    t.k2 = t.b[1] * t.c[0] - t.b[0] * t.c[1];
    t.mappingClass = 2 * (std::fabs(t.k1) > 0.01 ? 1 : 0) + (std::fabs(t.k2) > 0.01 ? 1 : 0);
    const double scale[2] = {t.mappingClass == 3 ? 4.0 * t.k1 : 1.0, t.mappingClass == 3 ? 4.0 * t.k2 : 1.0};
    t.edgeTerms[0][0] = -t.b[1] * scale[0];
    t.edgeTerms[0][1] = -t.b[0] * scale[0];
    t.edgeTerms[1][0] = -t.a[1] * scale[1];
    t.edgeTerms[1][1] = -t.a[0] * scale[1];
    t.reciprocals[0] = t.reciprocals[1] = 0.0;
    if (t.mappingClass == 3) {
        t.reciprocals[0] = 1.0 / (2.0 * t.k1);
        t.reciprocals[1] = -1.0 / (2.0 * t.k2);
    }
    for (uint32_t j = 0; j < 2; ++j) {
        t.sourceFrame[0][j] = record.q[0][j];
        t.sourceFrame[1][j] = record.q[1][j] - record.q[0][j];
        t.sourceFrame[2][j] = record.q[2][j] - record.q[0][j];
    }
}

uint32_t SavedIndex(int32_t saved, uint32_t count) {
    const uint32_t index = static_cast<uint32_t>(saved);
    return index < count ? index : count - 1;  // the last entries refuse
}

}  // namespace

template <uint32_t n>
void MappedSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    const MappedFillState& mapped = context.mapped;
    WalkMappedSpan<n>(context, mapped.mappedFillTerms, mapped.mappedFillRoutine, mapped.mappedSpanRoutine, row, firstX,
                      endX, y);
}

template void MappedSpan<0>(Context&, uint8_t*, int32_t, int32_t, int32_t);
template void MappedSpan<1>(Context&, uint8_t*, int32_t, int32_t, int32_t);
template void MappedSpan<2>(Context&, uint8_t*, int32_t, int32_t, int32_t);
template void MappedSpan<3>(Context&, uint8_t*, int32_t, int32_t, int32_t);

// A saved bitmap fill's texel routines, from the format its span index names (the per-span preparation
// refuses a slot that holds another); saved graduations need none.
void MappedSpanSetup(Context& context) {
    const uint32_t index = SavedIndex(context.mapped.savedFill[1], SpanIndexCount);
    if (index < SpanBaseBitmap || index >= SpanBaseThreeColour) return;
    const uint32_t format = SavedSourceFormat(index);
    BitmapFillState& state = context.bitmapFill;
    if (index < SpanBaseBitmapApproximated) {
        state.texelBlendStageRoutine = BuildPlainTexelChain(context, format);
    } else if (index >= SpanBaseBitmapSmoothed) {
        InstallTexelRoutines(context, format);
        const TexelFetchRoutine wide = GetWidePaletteFetch(format);
        if (index >= SpanBaseBitmapFiltered && wide != nullptr) state.texelStoreRoutine = wide;
    }
}

template <uint32_t n>
SpanRoutine MappedTransparencySetup(Context& context) {
    const uint32_t saved = SavedIndex(context.mapped.savedFill[2], TransparencyKindCount);
    if (IsBitmapTransparencyKind(saved)) {
        BitmapFillState& state = context.bitmapFill;
        // An unknown class takes the inks' fetch, which refuses.
        const uint32_t depthClass = static_cast<uint32_t>(context.mapped.savedSlots[SlotTransparency].sourceFormat);
        state.transparencyTexelFetchRoutine = TransparencyTexelFetchTable[depthClass < 8 ? depthClass : uint32_t{SourceDepthCMYK32}];
        state.transparencyTexelBlendRoutine =
            (context.transparencyStyle & StyleMaskByOwnTransparency) != 0 ? BlendTexelTransparencyOr : BlendTexelTransparency;
        context.mapped.mappedTransparencySpanRoutine = BitmapTransparencyEvaluatorOf(context, saved);
        // The row slots keep the colour fill's own routines: a mapped transparency steps no slot. (A flat
        // colour's set-up writes the saved ones only after this returns, so they cannot be copied here.)
    }
    const bool valueOnly = (context.transparencyStyle & StyleCombineOwnTransparency) != 0;
    return valueOnly ? MappedTransparencyGenerator<n, true> : MappedTransparencyGenerator<n, false>;
}

template SpanRoutine MappedTransparencySetup<0>(Context&);
template SpanRoutine MappedTransparencySetup<1>(Context&);
template SpanRoutine MappedTransparencySetup<2>(Context&);
template SpanRoutine MappedTransparencySetup<3>(Context&);

}  // namespace gravure

using namespace gravure;

extern "C" {

int32_t SaveFillStyle(Context* context) {
    return RunExport(context, [](Context& c) {
        c.mapped.savedFill[0] = static_cast<int32_t>(c.fillKind);
        c.mapped.savedFill[1] = static_cast<int32_t>(c.spanIndex);
        c.mapped.savedFill[2] = static_cast<int32_t>(c.transparencyKind);
        for (uint32_t slot = SlotFill; slot <= SlotTransparency; ++slot) {
            const SourceSlot& source = c.slots.sourceSlots[slot];
            c.mapped.savedSlots[slot] = {source.width, source.height, source.sourceFormat, source.tileStyle,
                                         c.slotRowTables[slot][0]};
        }
        return 0;
    });
}

int32_t SetMappedFill(Context* context, const CornerMappingRecord* mapping) {
    return RunExport(context, [&](Context& c) {
        if (mapping == nullptr) RaiseError(c, ErrorBadParameters);
        SetUpMappedTerms(c, *mapping, c.mapped.mappedFillTerms);
        const uint32_t n = c.mapped.mappedFillTerms.mappingClass;
        c.fillKind = FillMappedAffine + n;
        c.spanIndex = SpanBaseMapped + n;
        c.mapped.mappedFillRoutine = MappedFillKindStorage.entries[SavedIndex(c.mapped.savedFill[0], FillKindCount)];
        c.mapped.mappedSpanRoutine = MappedEvaluatorStorage.entries[SavedIndex(c.mapped.savedFill[1], SpanIndexCount)];
        return 0;
    });
}

int32_t SetMappedTransparency(Context* context, const CornerMappingRecord* mapping) {
    return RunExport(context, [&](Context& c) {
        if (mapping == nullptr) RaiseError(c, ErrorBadParameters);
        SetUpMappedTerms(c, *mapping, c.mapped.mappedTransparencyTerms);
        c.transparencyKind = TransparencyKindMapped + c.mapped.mappedTransparencyTerms.mappingClass;
        const uint32_t saved = SavedIndex(c.mapped.savedFill[2], TransparencyKindCount);
        c.mapped.mappedTransparencyRoutine = MappedTransparencyKindStorage.entries[saved];
        c.mapped.mappedTransparencySpanRoutine = TransparencyEvaluatorOf(c, saved);
        return 0;
    });
}

}  // extern "C"
