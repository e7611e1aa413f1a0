// Three- and four-colour graduations and their value transparencies. Frame coordinates u and v run 256 per
// frame unit (u = 256 at p1, v = 256 at p2), w = 256 - u - v; three points and four points per row step them in
// 32.32 along the span from the slot's span-start texel, four points exact divide per pixel.
//
// Three corners: the projecting rule blends inside the triangle and projects outside points onto its edges,
// the extending rule continues each edge's blend straight out, the lattice tiles the plane with triangles
// whose corners cycle through the three colours. Four corners: a bilinear blend, clamped or mirrored outside
// the frame. Each rule is written once over its corners (colours or values).
//
// The corner colours, the extending rule's edge blends and the corner values are the constants the span
// set-up writes into codeBuffer (colour) or transparencyCodeBuffer (transparency) for each request; the
// steps are the slot's own, which hold the current row's steps in the per-row form.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "bitmapfill/texture_stepping.h"
#include "context/context.h"
#include "context/export_frame.h"
#include "context/float_conversion.h"
#include "context/routine_kinds.h"
#include "graduation/corner_blends.h"
#include "graduation/value_generators.h"

namespace gravure {

struct CornerParameters {
    uint32_t colours[4];
    EdgeBlend colourEdges[3][3];  // by edge (opposite corner 1, 2, 3), then channel
    uint8_t values[4];
    EdgeBlend valueEdges[3];
};
static_assert(sizeof(CornerParameters) <= sizeof(Context::codeBuffer));
static_assert(sizeof(CornerParameters) <= sizeof(MultiColourState::transparencyCodeBuffer));

inline CornerParameters ReadCornerParameters(const uint8_t* buffer) {
    CornerParameters parameters;
    std::memcpy(&parameters, buffer, sizeof parameters);
    return parameters;
}

// The corners a rule blends: colours.
struct CornerColourOps {
    const CornerParameters& p;
    uint32_t Corner(uint32_t i) const { return p.colours[i]; }
    uint32_t Edge(uint32_t i, uint32_t j, int64_t t) const {
        return BlendThree(p.colours[i], InverseLevel(t), p.colours[j], Level(t), 0, 0);
    }
    uint32_t Inside(int64_t w, int64_t u, int64_t v) const {
        return BlendThree(p.colours[0], Level(w), p.colours[1], Level(u), p.colours[2], Level(v));
    }
    uint32_t Extend(uint32_t edge, int32_t d) const {
        uint32_t pixel = 0;
        for (uint32_t j = 0; j < 3; ++j) pixel |= uint32_t{ApplyEdgeBlend(p.colourEdges[edge][j], d)} << (8 * j);
        return pixel;
    }
    uint32_t Lattice(uint32_t a, uint32_t la, uint32_t b, uint32_t lb, uint32_t c, uint32_t lc) const {
        return BlendThree(p.colours[a], la, p.colours[b], lb, p.colours[c], lc);
    }
    // c1 at (0, 0), c2 at (1, 0), c3 at (1, 1), c4 at (0, 1); u and v folded to levels.
    uint32_t Bilinear(uint32_t u, uint32_t v) const {
        const uint32_t wu = ColourWeightTable[u][0], iu = InverseColourWeightTable[u][0];
        const uint32_t wv = ColourWeightTable[v][0], iv = InverseColourWeightTable[v][0];
        uint32_t pixel = 0;
        for (uint32_t j = 0; j < 3; ++j) {
            const uint32_t top = HighProduct(257 * Channel(p.colours[0], j), iu) + HighProduct(257 * Channel(p.colours[1], j), wu);
            const uint32_t bottom =
                HighProduct(257 * Channel(p.colours[3], j), iu) + HighProduct(257 * Channel(p.colours[2], j), wu);
            const uint32_t sum = (HighProduct(top, iv) + HighProduct(bottom, wv)) >> 8;
            pixel |= (sum > 255 ? 255 : sum) << (8 * j);
        }
        return pixel;
    }
};

// The colour rules with the three channels of a pixel in one vector: the same high products, sums that
// saturate where the plain form saturates after its shift, so the pixels are the plain form's bit for bit.
struct CornerColourVectorOps : CornerColourOps {
    __m128i words[4];  // 257·channel per lane, blue, green, red, then 0

    explicit CornerColourVectorOps(const CornerParameters& parameters) : CornerColourOps{parameters} {
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t c = parameters.colours[i];
            words[i] = _mm_setr_epi16(static_cast<int16_t>(257 * Channel(c, 0)), static_cast<int16_t>(257 * Channel(c, 1)),
                                      static_cast<int16_t>(257 * Channel(c, 2)), 0, 0, 0, 0, 0);
        }
    }
    static __m128i Weighted(__m128i words, uint32_t level) {
        return _mm_mulhi_epu16(words, _mm_set1_epi16(static_cast<int16_t>(ColourWeightTable[level][0])));
    }
    static uint32_t Pack(__m128i sum) {
        return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_srli_epi16(sum, 8), _mm_setzero_si128())));
    }
    uint32_t Three(uint32_t a, uint32_t la, uint32_t b, uint32_t lb, uint32_t c, uint32_t lc) const {
        const __m128i sum = _mm_adds_epu16(_mm_adds_epu16(Weighted(words[a], la), Weighted(words[b], lb)), Weighted(words[c], lc));
        return Pack(sum);
    }
    uint32_t Edge(uint32_t i, uint32_t j, int64_t t) const {
        return Pack(_mm_adds_epu16(Weighted(words[i], InverseLevel(t)), Weighted(words[j], Level(t))));
    }
    uint32_t Inside(int64_t w, int64_t u, int64_t v) const { return Three(0, Level(w), 1, Level(u), 2, Level(v)); }
    uint32_t Lattice(uint32_t a, uint32_t la, uint32_t b, uint32_t lb, uint32_t c, uint32_t lc) const {
        return Three(a, la, b, lb, c, lc);
    }
    uint32_t Bilinear(uint32_t u, uint32_t v) const {
        const uint32_t iu = 255 - u, iv = 255 - v;
        const __m128i top = _mm_add_epi16(Weighted(words[0], iu), Weighted(words[1], u));
        const __m128i bottom = _mm_add_epi16(Weighted(words[3], iu), Weighted(words[2], u));
        const __m128i wv = _mm_set1_epi16(static_cast<int16_t>(ColourWeightTable[v][0]));
        const __m128i wiv = _mm_set1_epi16(static_cast<int16_t>(ColourWeightTable[iv][0]));
        return Pack(_mm_add_epi16(_mm_mulhi_epu16(top, wiv), _mm_mulhi_epu16(bottom, wv)));
    }
};

// The same rules on transparency values, products rounded and summed as bytes.
struct CornerValueOps {
    const CornerParameters& p;
    static uint8_t Towards(uint8_t a, uint8_t b, uint32_t level) {
        const uint8_t r = ScaledByte(level, b >= a ? b - a : a - b);
        return static_cast<uint8_t>(b >= a ? a + r : a - r);
    }
    uint8_t Corner(uint32_t i) const { return p.values[i]; }
    uint8_t Edge(uint32_t i, uint32_t j, int64_t t) const { return Towards(p.values[i], p.values[j], Level(t)); }
    uint8_t Inside(int64_t w, int64_t u, int64_t v) const {
        return static_cast<uint8_t>(ScaledByte(Level(w), p.values[0]) + ScaledByte(Level(u), p.values[1]) +
                                    ScaledByte(Level(v), p.values[2]));
    }
    uint8_t Extend(uint32_t edge, int32_t d) const { return ApplyEdgeBlend(p.valueEdges[edge], d); }
    uint8_t Lattice(uint32_t a, uint32_t la, uint32_t b, uint32_t lb, uint32_t c, uint32_t lc) const {
        return static_cast<uint8_t>(ScaledByte(la, p.values[a]) + ScaledByte(lb, p.values[b]) + ScaledByte(lc, p.values[c]));
    }
    uint8_t Bilinear(uint32_t u, uint32_t v) const {
        const uint8_t top = Towards(p.values[0], p.values[1], u), bottom = Towards(p.values[3], p.values[2], u);
        return static_cast<uint8_t>(top + ScaledByte(v, int32_t{bottom} - int32_t{top}));
    }
};

// Integer frame coordinates of one pixel: u, v and w = 256 - u - v (255 - u - v for the exact rounded forms).
struct CornerPoint {
    int64_t u, v, w;
};

enum class CornerRule : uint32_t { Projecting, Extending, Lattice, Clamped, Mirrored };

template <CornerRule rule, class Ops>
auto ApplyCornerRule(const Ops& ops, CornerPoint p, int64_t latticeSplit) {
    if constexpr (rule == CornerRule::Projecting) {
        // Along the ray from the opposite corner onto the edge; 256·v in 64 bits for far points.
        if (p.w < 0) {
            if (p.u < 0) return ops.Corner(2);
            if (p.v < 0) return ops.Corner(1);
            return ops.Edge(1, 2, 256 * p.v / (256 - p.w));
        }
        if (p.u < 0) return p.v < 0 ? ops.Corner(0) : ops.Edge(0, 2, 256 * p.v / (256 - p.u));
        if (p.v < 0) return ops.Edge(0, 1, 256 * p.u / (256 - p.v));
        return ops.Inside(p.w, p.u, p.v);
    } else if constexpr (rule == CornerRule::Extending) {
        if (p.w < 0) return ops.Extend(0, ClampCoordinate(p.u) - ClampCoordinate(p.v));
        if (p.u < 0) return ops.Extend(1, ClampCoordinate(p.w) - ClampCoordinate(p.v));
        if (p.v < 0) return ops.Extend(2, ClampCoordinate(p.w) - ClampCoordinate(p.u));
        return ops.Inside(p.w, p.u, p.v);
    } else if constexpr (rule == CornerRule::Lattice) {
        const int32_t ru = ReduceLattice(p.u), rv = ReduceLattice(p.v);
        const uint32_t a = static_cast<uint32_t>(ru) >> 8, b = static_cast<uint32_t>(rv) >> 8;
        const int64_t f = ru & 0xff, g = rv & 0xff;
        if (f + g < latticeSplit) {
            return ops.Lattice(LatticeCorner(a + 1, b), Level(f), LatticeCorner(a, b + 1), Level(g), LatticeCorner(a, b),
                               InverseLevel(f + g));
        }
        return ops.Lattice(LatticeCorner(a, b + 1), InverseLevel(f), LatticeCorner(a + 1, b), InverseLevel(g),
                           LatticeCorner(a + 1, b + 1), Level(f + g - 256));
    } else if constexpr (rule == CornerRule::Clamped) {
        return ops.Bilinear(static_cast<uint32_t>(ClampCoordinate(p.u)), static_cast<uint32_t>(ClampCoordinate(p.v)));
    } else {
        return ops.Bilinear(static_cast<uint32_t>(MirrorFold(p.u)), static_cast<uint32_t>(MirrorFold(p.v)));
    }
}

// The projecting rule on the exact form's doubles: w just below 256 - u - v, weights and edge parameters
// truncated (and masked, so a coordinate that is not a number never leaves the tables).
template <class Ops>
auto ApplyProjectingRuleExact(const Ops& ops, double u, double v) {
    constexpr double top = 255.99999999;
    const double w = top - u - v;
    const auto edge = [](double x, double y) { return TruncateToInt32(top * x / (256.0 - y)) & 0xff; };
    if (w < 0) {
        if (u < 0) return ops.Corner(2);
        if (v < 0) return ops.Corner(1);
        return ops.Edge(1, 2, edge(v, w));
    }
    if (u < 0) return v < 0 ? ops.Corner(0) : ops.Edge(0, 2, edge(v, u));
    if (v < 0) return ops.Edge(0, 1, edge(u, v));
    return ops.Inside(TruncateToInt32(w) & 0xff, TruncateToInt32(u) & 0xff, TruncateToInt32(v) & 0xff);
}

// Walks a span's pixels of a slot and hands each its value: stepped (three points, or four points per row) or
// divided per pixel (four points exact).
template <CornerRule rule, bool exact, class Ops, class Write>
void WalkCornerSpan(const Context& context, uint32_t slot, const Ops& ops, int32_t firstX, int32_t endX, Write write) {
    if constexpr (exact) {
        const MappingBlock& block = context.slots.mappingNumerators[slot];
        double w = static_cast<double>(firstX) + 0.5 + block.runningDenominator;
        for (int32_t x = firstX; x < endX; ++x, w += 1.0) {
            const double u = block.termX[0] + block.runningNumerator[0] / w;
            const double v = block.termX[1] + block.runningNumerator[1] / w;
            if constexpr (rule == CornerRule::Projecting) {
                write(x, ApplyProjectingRuleExact(ops, u, v));
            } else {
                const int64_t ru = ConvertToInt32(u - 0.5), rv = ConvertToInt32(v - 0.5);
                write(x, ApplyCornerRule<rule>(ops, CornerPoint{ru, rv, 255 - ru - rv}, 255));
            }
        }
    } else {
        const SlotStep& steps = context.slots.slotSteps[slot];
        const SpanStartTexel start = GetSlotSpanStartTexel(context, slot, firstX);
        uint64_t u = static_cast<uint64_t>(start.u), v = static_cast<uint64_t>(start.v);
        uint64_t w = (uint64_t{256} << 32) - u - v;
        const uint64_t du = static_cast<uint64_t>(steps.duDx), dv = static_cast<uint64_t>(steps.dvDx);
        const uint64_t dw = 0 - (du + dv);
        for (int32_t x = firstX; x < endX; ++x) {
            const CornerPoint p{IntegerPart(static_cast<int64_t>(u)), IntegerPart(static_cast<int64_t>(v)),
                                IntegerPart(static_cast<int64_t>(w))};
            write(x, ApplyCornerRule<rule>(ops, p, 256));
            u += du;
            v += dv;
            w += dw;
        }
    }
}

// Ops: the vector form, or the plain one it is tested against.
template <CornerRule rule, bool exact, class Ops = CornerColourVectorOps>
void CornerColourSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    const CornerParameters parameters = ReadCornerParameters(context.codeBuffer);
    WalkCornerSpan<rule, exact>(context, SlotFill, Ops(parameters), firstX, endX, [row](int32_t x, uint32_t colour) {
        std::memcpy(row + 4 * size_t{static_cast<uint32_t>(x)}, &colour, 4);
    });
}

template <CornerRule rule, bool exact>
struct CornerValues {
    template <class Visit>
    static void Walk(Context& context, int32_t firstX, int32_t endX, Visit visit) {
        const CornerParameters parameters = ReadCornerParameters(context.multiColour.transparencyCodeBuffer);
        WalkCornerSpan<rule, exact>(context, SlotTransparency, CornerValueOps{parameters}, firstX, endX, visit);
    }
};

// Writes the corner colours and the extending rule's edge blends into codeBuffer; the specialisation is also
// what RunCodeBuffer continues in.
void WriteCornerColourParameters(Context& context);
template <SpanRoutine routine>
void SetUpCornerSpan(Context& context) {
    WriteCornerColourParameters(context);
    context.codeBufferRoutine = routine;
}

template <CornerRule rule, bool exact>
inline constexpr SpanSetupRoutine CornerSetupOf = SetUpCornerSpan<CornerColourSpan<rule, exact>>;

// Span indices 1064-1078: three-colour 1064 + 3m + min(s, 2), four-colour 1073 + 2m + mirrored, m = 0 three
// points, 1 four points per row (the same stepped loops), 2 exact.
inline constexpr uint32_t CornerSpanCount = 15;
struct CornerSpanEntry {
    SpanRoutine span;
    SpanSetupRoutine setup;
};
template <CornerRule rule, bool exact>
inline constexpr CornerSpanEntry CornerEntry{CornerColourSpan<rule, exact>, CornerSetupOf<rule, exact>};
inline constexpr CornerSpanEntry CornerSpanTable[CornerSpanCount] = {
    CornerEntry<CornerRule::Projecting, false>, CornerEntry<CornerRule::Extending, false>,
    CornerEntry<CornerRule::Lattice, false>,    CornerEntry<CornerRule::Projecting, false>,
    CornerEntry<CornerRule::Extending, false>,  CornerEntry<CornerRule::Lattice, false>,
    CornerEntry<CornerRule::Projecting, true>,  CornerEntry<CornerRule::Extending, true>,
    CornerEntry<CornerRule::Lattice, true>,     CornerEntry<CornerRule::Clamped, false>,
    CornerEntry<CornerRule::Mirrored, false>,   CornerEntry<CornerRule::Clamped, false>,
    CornerEntry<CornerRule::Mirrored, false>,   CornerEntry<CornerRule::Clamped, true>,
    CornerEntry<CornerRule::Mirrored, true>,
};

// Transparency set-ups of kinds 38-43: three values, then four; each three points (m = 0), exact (1), per
// row (2).
template <bool fourValues, uint32_t m>
SpanRoutine SetUpValueTransparency(Context& context);
inline constexpr uint32_t CornerTransparencyKindCount = 6;
inline constexpr TransparencySetupRoutine CornerTransparencySetupTable[CornerTransparencyKindCount] = {
    SetUpValueTransparency<false, 0>, SetUpValueTransparency<false, 1>, SetUpValueTransparency<false, 2>,
    SetUpValueTransparency<true, 0>,  SetUpValueTransparency<true, 1>,  SetUpValueTransparency<true, 2>,
};

}  // namespace gravure
