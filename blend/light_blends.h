// Overlay (transparency types 43-45) and hard light (46-48): per channel the fill and the destination are
// multiplied, doubled, where the tested value is below 128, and screened, doubled, otherwise; overlay tests
// the destination, hard light the fill. Then mixed by the transparency; at PixelFormat 7 composited in
// premultiplied form, the fill showing where the destination is transparent.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "blend/blend_members.h"
#include "context/context.h"
#include "tables/weight_tables.h"

namespace gravure {

namespace overlay_detail {

// The words wrap at 16 bits.
constexpr uint32_t Word(uint32_t x) { return x & 0xffff; }

// The doubled multiply and screen of two words; the doubled factor is taken in 32 bits, so it never wraps.
constexpr uint32_t DoubledMultiply(uint32_t a, uint32_t b) {
    return Word(static_cast<uint32_t>(uint64_t{2} * a * b >> 16));
}
constexpr uint32_t DoubledScreen(uint32_t a, uint32_t b) {
    return InverseWord(DoubledMultiply(InverseWord(a), InverseWord(b)));
}

// The unpremultiplied channel word 257 H(D, R(t_d)), low 16 bits.
inline uint32_t Unpremultiplied(uint32_t dw, uint32_t td) {
    return Word(257 * WeightedProduct(dw, InverseColourReciprocalTable[td][0]));
}

// W = H(X, inv(T)) + H(D, T) per colour word, stored as W >> 8; the fourth byte as given.
template <class ChannelBlend>
uint32_t MixBlended(uint32_t d, uint32_t t, uint32_t fourth, ChannelBlend blend) {
    const uint32_t tw = ChannelWord(t);
    uint32_t result = fourth << 24;
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t dw = ChannelWord(PixelByte(d, i));
        const uint32_t w = Word(WeightedProduct(blend(i, dw), InverseWord(tw)) + WeightedProduct(dw, tw));
        result |= (w >> 8) << (8 * i);
    }
    return result;
}

}  // namespace overlay_detail

// Format 6: X = the doubled multiply H(2 D, S) or screen inv(H(2 inv(D), inv(S))) by the test; the fourth
// byte is kept. Format 7: Y, the blend composited over the pixel, in place of X; the fourth byte becomes
// H(Tb, T) >> 8.
template <bool testsSource>
struct LightOperator {
    static constexpr bool ownCoverage = false;
    explicit LightOperator(const Context&) {}

    template <bool alpha, BlendForm>
    uint32_t Blend(uint32_t d, uint32_t s, uint32_t t) const {
        using namespace overlay_detail;
        const uint32_t td = d >> 24;
        const uint32_t tb = ChannelWord(td);
        const auto blend = [&](uint32_t i, uint32_t dw) -> uint32_t {
            const uint32_t sw = ChannelWord(PixelByte(s, i));
            if constexpr (!alpha) {
                const bool screen = (testsSource ? sw : dw) >= 32768;
                return screen ? DoubledScreen(dw, sw) : DoubledMultiply(dw, sw);
            } else if constexpr (testsSource) {
                // Hard light needs no division: the blend of the premultiplied word, then the fill where the
                // pixel is transparent.
                if (sw < 32768) return Word(WeightedProduct(dw, 2 * sw) + WeightedProduct(sw, tb));
                return Word(InverseWord(WeightedProduct(Word(InverseWord(dw) - tb), 2 * InverseWord(sw))) - tb +
                            WeightedProduct(sw, tb));
            } else {
                const uint32_t u = Unpremultiplied(dw, td);
                const uint32_t x = u >= 32768 ? DoubledScreen(u, sw) : DoubledMultiply(u, sw);
                return Word(WeightedProduct(x, InverseWord(tb)) + WeightedProduct(tb, sw));
            }
        };
        const uint32_t fourth = alpha ? WeightedProduct(tb, ChannelWord(t)) >> 8 : td;
        return MixBlended(d, t, fourth, blend);
    }

    // Format 6 four pixels at a time. The doubled operand is the tested one, below 32768 on the multiply
    // side and its inverse below 32768 on the screen side, so the doubling fits a word; the fourth word's
    // transparency 65535 keeps it.
    template <bool alpha, BlendForm>
        requires(!alpha)
    __m128i Blend4(__m128i d, __m128i s, __m128i t) const {
        const auto half = [](__m128i dw, __m128i sw, __m128i tw) {
            const __m128i ones = _mm_set1_epi16(-1);
            const __m128i tested = testsSource ? sw : dw;
            const __m128i other = testsSource ? dw : sw;
            const __m128i screen = _mm_srai_epi16(tested, 15);  // tested >= 32768
            const __m128i multiplied = _mm_mulhi_epu16(_mm_slli_epi16(tested, 1), other);
            const __m128i screened = _mm_xor_si128(
                _mm_mulhi_epu16(_mm_slli_epi16(_mm_xor_si128(tested, ones), 1), _mm_xor_si128(other, ones)), ones);
            const __m128i x = _mm_or_si128(_mm_and_si128(screen, screened), _mm_andnot_si128(screen, multiplied));
            const __m128i transparency = _mm_or_si128(tw, _mm_andnot_si128(ColourWordMask4(), ones));
            return _mm_add_epi16(_mm_mulhi_epu16(x, _mm_xor_si128(transparency, ones)),
                                 _mm_mulhi_epu16(dw, transparency));
        };
        return BlendHalves4(d, s, t, half);
    }
};
using OverlayOperator = LightOperator<false>;
using HardLightOperator = LightOperator<true>;

inline constexpr SpanRoutine BlendOverlaySpan = BlendSpanMember<OverlayOperator, false>;
inline constexpr SpanRoutine BlendOverlaySpanAlpha = BlendSpanMember<OverlayOperator, true>;
inline constexpr SpanRoutine BlendOverlaySpanUniform = BlendSpanUniformMember<OverlayOperator, false>;
inline constexpr SpanRoutine BlendOverlaySpanUniformAlpha = BlendSpanUniformMember<OverlayOperator, true>;
inline constexpr SpanRoutine BlendOverlaySpanUniformMasked = BlendSpanUniformMaskedMember<OverlayOperator, false>;
inline constexpr SpanRoutine BlendOverlaySpanUniformMaskedAlpha = BlendSpanUniformMaskedMember<OverlayOperator, true>;
inline constexpr SpanRoutine BlendOverlayCoverage = BlendCoverageMember<OverlayOperator, false>;
inline constexpr SpanRoutine BlendOverlayCoverageAlpha = BlendCoverageMember<OverlayOperator, true>;
inline constexpr SpanRoutine BlendOverlayCoverageUniform = BlendCoverageUniformMember<OverlayOperator, false>;
inline constexpr SpanRoutine BlendOverlayCoverageUniformAlpha = BlendCoverageUniformMember<OverlayOperator, true>;
inline constexpr SpanRoutine BlendOverlayCoverageUniformMasked =
    BlendCoverageUniformMaskedMember<OverlayOperator, false>;
inline constexpr SpanRoutine BlendOverlayCoverageUniformMaskedAlpha =
    BlendCoverageUniformMaskedMember<OverlayOperator, true>;
inline constexpr SpanRoutine BlendOverlayFlat = BlendFlatMember<OverlayOperator, false>;
inline constexpr SpanRoutine BlendOverlayFlatAlpha = BlendFlatMember<OverlayOperator, true>;
inline constexpr SpanRoutine BlendOverlayFlatCoverage = BlendFlatCoverageMember<OverlayOperator, false>;
inline constexpr SpanRoutine BlendOverlayFlatCoverageAlpha = BlendFlatCoverageMember<OverlayOperator, true>;
inline constexpr SpanRoutine BlendOverlayFlatByTransparencyFill =
    BlendFlatByTransparencyFillMember<OverlayOperator, false>;
inline constexpr SpanRoutine BlendOverlayFlatByTransparencyFillAlpha =
    BlendFlatByTransparencyFillMember<OverlayOperator, true>;
inline constexpr SpanRoutine BlendOverlayFlatCoverageByTransparencyFill =
    BlendFlatCoverageByTransparencyFillMember<OverlayOperator, false>;
inline constexpr SpanRoutine BlendOverlayFlatCoverageByTransparencyFillAlpha =
    BlendFlatCoverageByTransparencyFillMember<OverlayOperator, true>;

inline constexpr SpanRoutine BlendHardLightSpan = BlendSpanMember<HardLightOperator, false>;
inline constexpr SpanRoutine BlendHardLightSpanAlpha = BlendSpanMember<HardLightOperator, true>;
inline constexpr SpanRoutine BlendHardLightSpanUniform = BlendSpanUniformMember<HardLightOperator, false>;
inline constexpr SpanRoutine BlendHardLightSpanUniformAlpha = BlendSpanUniformMember<HardLightOperator, true>;
inline constexpr SpanRoutine BlendHardLightSpanUniformMasked = BlendSpanUniformMaskedMember<HardLightOperator, false>;
inline constexpr SpanRoutine BlendHardLightSpanUniformMaskedAlpha =
    BlendSpanUniformMaskedMember<HardLightOperator, true>;
inline constexpr SpanRoutine BlendHardLightCoverage = BlendCoverageMember<HardLightOperator, false>;
inline constexpr SpanRoutine BlendHardLightCoverageAlpha = BlendCoverageMember<HardLightOperator, true>;
inline constexpr SpanRoutine BlendHardLightCoverageUniform = BlendCoverageUniformMember<HardLightOperator, false>;
inline constexpr SpanRoutine BlendHardLightCoverageUniformAlpha = BlendCoverageUniformMember<HardLightOperator, true>;
inline constexpr SpanRoutine BlendHardLightCoverageUniformMasked =
    BlendCoverageUniformMaskedMember<HardLightOperator, false>;
inline constexpr SpanRoutine BlendHardLightCoverageUniformMaskedAlpha =
    BlendCoverageUniformMaskedMember<HardLightOperator, true>;
inline constexpr SpanRoutine BlendHardLightFlat = BlendFlatMember<HardLightOperator, false>;
inline constexpr SpanRoutine BlendHardLightFlatAlpha = BlendFlatMember<HardLightOperator, true>;
inline constexpr SpanRoutine BlendHardLightFlatCoverage = BlendFlatCoverageMember<HardLightOperator, false>;
inline constexpr SpanRoutine BlendHardLightFlatCoverageAlpha = BlendFlatCoverageMember<HardLightOperator, true>;
inline constexpr SpanRoutine BlendHardLightFlatByTransparencyFill =
    BlendFlatByTransparencyFillMember<HardLightOperator, false>;
inline constexpr SpanRoutine BlendHardLightFlatByTransparencyFillAlpha =
    BlendFlatByTransparencyFillMember<HardLightOperator, true>;
inline constexpr SpanRoutine BlendHardLightFlatCoverageByTransparencyFill =
    BlendFlatCoverageByTransparencyFillMember<HardLightOperator, false>;
inline constexpr SpanRoutine BlendHardLightFlatCoverageByTransparencyFillAlpha =
    BlendFlatCoverageByTransparencyFillMember<HardLightOperator, true>;

}  // namespace gravure
