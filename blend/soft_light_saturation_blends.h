// Soft light (transparency types 49-51): per channel a fill below 128 darkens the destination by
// (1 - 2s) d (1 - d), one of 128 or more lightens it by (2s - 1)(D(d) - d), D the soft-light curve; at
// PixelFormat 7 composited in premultiplied form as overlay is. Saturation (16-18): the destination is scaled
// about its own luminance by a factor the fill's luminance chooses, eased toward 1 by the transparency.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "blend/blend_curve_tables.h"
#include "blend/blend_members.h"
#include "blend/light_blends.h"
#include "context/colour.h"
#include "context/colour_spaces.h"
#include "context/context.h"
#include "tables/interpolation_tables.h"
#include "tables/weight_tables.h"

namespace gravure {

// inv(2 S') with S' the source word or, from 128, its inverse: the strength of the darkening or lightening.
inline uint32_t SoftLightStrength(uint32_t s) { return s < 128 ? ChannelWord(255 - 2 * s) : ChannelWord(2 * s - 255); }

// Holds no state: the constructor ignores its Context, and each result depends only on the d, s
// and t passed in. Blend handles one pixel in either format, and Blend4 repeats the format 6
// arithmetic on four, so a change to one has to be made in the other.
struct SoftLightOperator {
    // Blend and Blend4 take no coverage argument, and there is no BlendCoverage here as there is
    // in the operators that set this to true.
    static constexpr bool ownCoverage = false;
    explicit SoftLightOperator(const Context&) {}

    template <bool alpha, BlendForm>
    uint32_t Blend(uint32_t d, uint32_t s, uint32_t t) const {
        using namespace overlay_detail;
        // The inverse of this word is the fill's opacity. At t = 255 that is 0, so k is 0 and each
        // channel comes back unchanged.
        const uint32_t tw = ChannelWord(t);
        if constexpr (!alpha) {
            uint32_t result = d & 0xff000000u;
            for (uint32_t i = 0; i < 3; ++i) {
                const uint32_t sb = PixelByte(s, i), db = PixelByte(d, i), dw = ChannelWord(db);
                // The strength never reaches 0: it is the word of 1 at both s = 127 and s = 128,
                // so the two branches meet with almost no step, and it grows to the word of 255 at
                // s = 0 and s = 255.
                const uint32_t k = WeightedProduct(InverseWord(tw), SoftLightStrength(sb));
                // With s = 64, d = 128 and t = 0 the strength is 257 * 127 = 32639, d (1 - d) is
                // about 16383 and the amount taken off about 8159, so 32896 falls to about 24737,
                // which is byte 96. The table holds the lift D(d) - d, not D(d) itself, because it
                // is added to dw.
                const uint32_t w = sb < 128 ? dw - WeightedProduct(WeightedProduct(InverseWord(dw), dw), k)
                                            : dw + WeightedProduct(SoftLightCurveTable[db], k);
                // A word 257 b has b as its high byte, so an untouched channel survives the round
                // trip exactly. The word must stay within 65535, or its carry would land in the
                // next channel.
                result |= (w >> 8) << (8 * i);
            }
            return result;
        }
        // At format 7 the fourth byte is the pixel's transparency and the colours are already
        // multiplied by its opacity, 255 - td.
        const uint32_t td = d >> 24;
        const uint32_t tb = ChannelWord(td);
        // Gives the blended word of channel i as if the fill were opaque. The fill's own
        // transparency t is left out here and goes to MixBlended instead, unlike k in the format 6
        // branch.
        const auto blend = [&](uint32_t i, uint32_t dw) -> uint32_t {
            const uint32_t sb = PixelByte(s, i);
            // A channel stored above its opacity is no premultiplied colour; it reads the curve's last entry.
            uint32_t u = WeightedProduct(dw, InverseColourReciprocalTable[td][0]);
            // The cap also keeps u inside the curve table and InverseWord(uw) from wrapping in the
            // darkening below.
            if (u > 255) u = 255;
            const uint32_t uw = ChannelWord(u);
            const uint32_t k = SoftLightStrength(sb);
            // The pixel's colour plus the fill showing through its transparent part. Over a fully
            // transparent pixel (td = 255, channels 0) this is the fill's colour and the
            // correction below is scaled to 0; over an opaque one (td = 0) it is dw and the
            // correction applies in full, as at format 6 with t = 0.
            const uint32_t under = Word(dw + WeightedProduct(tb, ChannelWord(sb)));
            if (sb < 128) {
                // The curve is evaluated on the colour with opacity divided out, so its result is
                // multiplied by the opacity, InverseWord(tb), to match the premultiplied base.
                return Word(under - WeightedProduct(WeightedProduct(WeightedProduct(InverseWord(uw), uw), k), InverseWord(tb)));
            }
            return Word(under + WeightedProduct(WeightedProduct(SoftLightCurveTable[u], k), InverseWord(tb)));
        };
        // The third argument is the product of the two transparencies as a byte: 128 and 128 give
        // 64, 255 and 255 give 255.
        return MixBlended(d, t, WeightedProduct(tb, tw) >> 8, blend);
    }

    // Format 6 four pixels at a time. The strength 257 |2s - 255| is 2S + 1 (wrapping) from 128 and the
    // inverse of 2S below; it is 0 in the fourth word, which keeps the pixel's byte. The curve's lifts are
    // looked up per channel byte.
    template <bool alpha, BlendForm>
        requires(!alpha)
    __m128i Blend4(__m128i d, __m128i s, __m128i t) const {
        // The aligned store and loads below fault on addresses that are not multiples of 16; lifts
        // + 8 is 16 bytes further on, so it is aligned as well.
        alignas(16) uint8_t bytes[16];
        alignas(16) uint16_t lifts[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(bytes), d);
        // Entries follow the byte order of d, so the first eight serve the low two pixels and the
        // last eight the high two.
        for (int i = 0; i < 16; ++i) lifts[i] = i % 4 == 3 ? 0 : SoftLightCurveTable[bytes[i]];
        const auto half = [](__m128i dw, __m128i sw, __m128i tw, __m128i lift) {
            const __m128i ones = _mm_set1_epi16(-1);
            const __m128i lightens = _mm_srai_epi16(sw, 15);  // s >= 128
            // The shift drops the top bit, which the next line relies on. For s = 200, 51400
            // doubles to 37264 and adding 1 gives 37265 = 257 * 145; for s = 64, 32896 inverts to
            // 32639 = 257 * 127.
            const __m128i doubled = _mm_slli_epi16(sw, 1);
            __m128i strength = _mm_or_si128(_mm_and_si128(lightens, _mm_add_epi16(doubled, _mm_set1_epi16(1))),
                                            _mm_andnot_si128(lightens, _mm_xor_si128(doubled, ones)));
            strength = _mm_mulhi_epu16(_mm_xor_si128(tw, ones), _mm_and_si128(strength, ColourWordMask4()));
            // The products nest in the same order as in Blend. Each one drops its low 16 bits, so
            // regrouping them could make the two paths differ by a unit.
            const __m128i darkened =
                _mm_sub_epi16(dw, _mm_mulhi_epu16(_mm_mulhi_epu16(_mm_xor_si128(dw, ones), dw), strength));
            const __m128i lightened = _mm_add_epi16(dw, _mm_mulhi_epu16(lift, strength));
            // Both results are computed for every word and the mask picks one; the other may hold
            // a meaningless value.
            return _mm_or_si128(_mm_and_si128(lightens, lightened), _mm_andnot_si128(lightens, darkened));
        };
        const __m128i low = half(ChannelWords4(d, false), ChannelWords4(s, false), FourthWords4(t, false),
                                 _mm_load_si128(reinterpret_cast<const __m128i*>(lifts)));
        const __m128i high = half(ChannelWords4(d, true), ChannelWords4(s, true), FourthWords4(t, true),
                                  _mm_load_si128(reinterpret_cast<const __m128i*>(lifts + 8)));
        // The shift must come before the pack, which reads words as signed: one of 0x8000 or more
        // would otherwise become 0.
        return _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8));
    }
};

// f = A(L) + B(L) t in units of 2^-21 from the source luminance L; each channel becomes
// Ld + ((c - Ld) f >> 21) about the destination's own luminance Ld, clamped to 0..255 or at format 7 to the
// pixel's opacity. The fourth byte is kept.
struct SaturationOperator {
    static constexpr bool ownCoverage = false;
    // The flat colour's luminance is worked out once here, so the colour must be set in the
    // context before the operator is built. The context is kept by reference and has to outlive
    // the operator.
    explicit SaturationOperator(const Context& c)
        : context(c), flatLuminance(GetPixelLuminance(c, ToPixelColour(c.colour))) {}

    template <bool alpha, BlendForm form>
    uint32_t Blend(uint32_t d, uint32_t s, uint32_t t) const {
        // The fill acts only through its luminance; its hue never reaches the result.
        const uint32_t luminance = form.source == BlendSource::Flat ? flatLuminance : GetPixelLuminance(context, s);
        const blend_curve_detail::SaturationFactor& factor = SaturationFactorTable[luminance];
        // A factor of 1 is 1 << 21, which returns the channel unchanged. The product below is 32
        // bits with a difference of up to 255, so f has to stay under about 4 in these units.
        const int32_t f = factor.a + factor.b * static_cast<int32_t>(t);
        const int32_t ld = static_cast<int32_t>(GetPixelLuminance(context, d));
        // A premultiplied channel may not exceed the pixel's opacity, so the upper limit varies
        // from pixel to pixel at format 7.
        const int32_t top = alpha ? 255 - static_cast<int32_t>(d >> 24) : 255;
        uint32_t result = d & 0xff000000u;
        for (uint32_t i = 0; i < 3; ++i) {
            // With ld = 100 and f = 1.5, a channel of 160 becomes 190 and one of 40 becomes 10.
            // The shift rounds down, so a difference of -1 gives -2 there.
            const int32_t v = ld + (((static_cast<int32_t>(PixelByte(d, i)) - ld) * f) >> 21);
            // v can leave the byte range either way: channel 0 with ld = 100 and a factor of 2
            // gives -100, so ClampTable is indexed below zero too. The format 7 limit varies,
            // hence the comparisons.
            const int32_t clamped = alpha ? (v < 0 ? 0 : v > top ? top : v) : ClampTable[v];
            result |= static_cast<uint32_t>(clamped) << (8 * i);
        }
        return result;
    }

    const Context& context;
    uint32_t flatLuminance;
};

// The bool argument is the operator's alpha: false instantiates the format 6 arithmetic, true (the
// Alpha names) the premultiplied format 7 one.
inline constexpr SpanRoutine BlendSoftLightSpan = BlendSpanMember<SoftLightOperator, false>;
inline constexpr SpanRoutine BlendSoftLightSpanAlpha = BlendSpanMember<SoftLightOperator, true>;
inline constexpr SpanRoutine BlendSoftLightSpanUniform = BlendSpanUniformMember<SoftLightOperator, false>;
inline constexpr SpanRoutine BlendSoftLightSpanUniformAlpha = BlendSpanUniformMember<SoftLightOperator, true>;
inline constexpr SpanRoutine BlendSoftLightSpanUniformMasked = BlendSpanUniformMaskedMember<SoftLightOperator, false>;
inline constexpr SpanRoutine BlendSoftLightSpanUniformMaskedAlpha = BlendSpanUniformMaskedMember<SoftLightOperator, true>;
inline constexpr SpanRoutine BlendSoftLightCoverage = BlendCoverageMember<SoftLightOperator, false>;
inline constexpr SpanRoutine BlendSoftLightCoverageAlpha = BlendCoverageMember<SoftLightOperator, true>;
inline constexpr SpanRoutine BlendSoftLightCoverageUniform = BlendCoverageUniformMember<SoftLightOperator, false>;
inline constexpr SpanRoutine BlendSoftLightCoverageUniformAlpha = BlendCoverageUniformMember<SoftLightOperator, true>;
inline constexpr SpanRoutine BlendSoftLightCoverageUniformMasked =
    BlendCoverageUniformMaskedMember<SoftLightOperator, false>;
inline constexpr SpanRoutine BlendSoftLightCoverageUniformMaskedAlpha =
    BlendCoverageUniformMaskedMember<SoftLightOperator, true>;
inline constexpr SpanRoutine BlendSoftLightFlat = BlendFlatMember<SoftLightOperator, false>;
inline constexpr SpanRoutine BlendSoftLightFlatAlpha = BlendFlatMember<SoftLightOperator, true>;
inline constexpr SpanRoutine BlendSoftLightFlatCoverage = BlendFlatCoverageMember<SoftLightOperator, false>;
inline constexpr SpanRoutine BlendSoftLightFlatCoverageAlpha = BlendFlatCoverageMember<SoftLightOperator, true>;
inline constexpr SpanRoutine BlendSoftLightFlatByTransparencyFill =
    BlendFlatByTransparencyFillMember<SoftLightOperator, false>;
inline constexpr SpanRoutine BlendSoftLightFlatByTransparencyFillAlpha =
    BlendFlatByTransparencyFillMember<SoftLightOperator, true>;
inline constexpr SpanRoutine BlendSoftLightFlatCoverageByTransparencyFill =
    BlendFlatCoverageByTransparencyFillMember<SoftLightOperator, false>;
inline constexpr SpanRoutine BlendSoftLightFlatCoverageByTransparencyFillAlpha =
    BlendFlatCoverageByTransparencyFillMember<SoftLightOperator, true>;

// The same set of members as for soft light. SaturationOperator offers no Blend4, so its pixels
// can only go through Blend.
inline constexpr SpanRoutine BlendSaturationSpan = BlendSpanMember<SaturationOperator, false>;
inline constexpr SpanRoutine BlendSaturationSpanAlpha = BlendSpanMember<SaturationOperator, true>;
inline constexpr SpanRoutine BlendSaturationSpanUniform = BlendSpanUniformMember<SaturationOperator, false>;
inline constexpr SpanRoutine BlendSaturationSpanUniformAlpha = BlendSpanUniformMember<SaturationOperator, true>;
inline constexpr SpanRoutine BlendSaturationSpanUniformMasked = BlendSpanUniformMaskedMember<SaturationOperator, false>;
inline constexpr SpanRoutine BlendSaturationSpanUniformMaskedAlpha =
    BlendSpanUniformMaskedMember<SaturationOperator, true>;
inline constexpr SpanRoutine BlendSaturationCoverage = BlendCoverageMember<SaturationOperator, false>;
inline constexpr SpanRoutine BlendSaturationCoverageAlpha = BlendCoverageMember<SaturationOperator, true>;
inline constexpr SpanRoutine BlendSaturationCoverageUniform = BlendCoverageUniformMember<SaturationOperator, false>;
inline constexpr SpanRoutine BlendSaturationCoverageUniformAlpha = BlendCoverageUniformMember<SaturationOperator, true>;
inline constexpr SpanRoutine BlendSaturationCoverageUniformMasked =
    BlendCoverageUniformMaskedMember<SaturationOperator, false>;
inline constexpr SpanRoutine BlendSaturationCoverageUniformMaskedAlpha =
    BlendCoverageUniformMaskedMember<SaturationOperator, true>;
inline constexpr SpanRoutine BlendSaturationFlat = BlendFlatMember<SaturationOperator, false>;
inline constexpr SpanRoutine BlendSaturationFlatAlpha = BlendFlatMember<SaturationOperator, true>;
inline constexpr SpanRoutine BlendSaturationFlatCoverage = BlendFlatCoverageMember<SaturationOperator, false>;
inline constexpr SpanRoutine BlendSaturationFlatCoverageAlpha = BlendFlatCoverageMember<SaturationOperator, true>;
inline constexpr SpanRoutine BlendSaturationFlatByTransparencyFill =
    BlendFlatByTransparencyFillMember<SaturationOperator, false>;
inline constexpr SpanRoutine BlendSaturationFlatByTransparencyFillAlpha =
    BlendFlatByTransparencyFillMember<SaturationOperator, true>;
inline constexpr SpanRoutine BlendSaturationFlatCoverageByTransparencyFill =
    BlendFlatCoverageByTransparencyFillMember<SaturationOperator, false>;
inline constexpr SpanRoutine BlendSaturationFlatCoverageByTransparencyFillAlpha =
    BlendFlatCoverageByTransparencyFillMember<SaturationOperator, true>;

}  // namespace gravure
