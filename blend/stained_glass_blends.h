// The stained-glass multiply (transparency types 2, 5 and 8) and the screen (3, 6 and 9): the destination
// filtered through the fill's colour, or lightened by it. At PixelFormat 6 on channel words; at PixelFormat 7
// a layer over the pixel, on byte products, with a correction by half the pixel's transparency and a clamp
// of every channel to the new opacity.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "blend/blend_members.h"
#include "context/context.h"
#include "context/routine_kinds.h"
#include "tables/interpolation_tables.h"

namespace gravure {

namespace stained_glass_detail {

// r(k, i) = round(k i / 255) by a prepared interpolation row.
inline uint32_t RowProduct(const int8_t* row, uint32_t k) { return static_cast<uint8_t>(row[k]); }

// The mean of the source's three channels.
inline uint32_t ChannelAverage(uint32_t s) {
    return ChannelAverageTable[PixelByte(s, 0) + PixelByte(s, 1) + PixelByte(s, 2)];
}

// The format 7 layer: the new transparency T' and the channels v = term(i) - (T' >> 1), clamped to
// 0..255 - T'.
template <class Term>
uint32_t ComposeLayer(uint32_t transparency, Term term) {
    const int32_t limit = 255 - static_cast<int32_t>(transparency);
    uint32_t result = transparency << 24;
    for (uint32_t i = 0; i < 3; ++i) {
        const int32_t v = static_cast<int32_t>(term(i)) - static_cast<int32_t>(transparency >> 1);
        result |= static_cast<uint32_t>(v < 0 ? 0 : v > limit ? limit : v) << (8 * i);
    }
    return result;
}

}  // namespace stained_glass_detail

// Per colour word, with factor m and darkening g = H(257 (255 - s), 257 (255 - t)):
//   F6             m = H(S, 257 (255 - t)) + 257 t, d' = H(D, m) >> 8, fourth byte kept
//   F6 by fill     m = S + H(257 t, 65535 - S), and the fourth word takes m = H(257 t, 65535)
//   C6             m = 65535 - H(257 c, g), d' = H(D, m) >> 8;  C6 flat  d' = (D - H(H(257 c, g), D)) >> 8
//   F7 and C7      byte products r(k, i) = round(k i / 255), the layer of mean darkening r(255 - A, ...)
struct MultiplyOperator {
    static constexpr bool ownCoverage = true;
    explicit MultiplyOperator(const Context& context) : rows(context.flatChannelRows) {}

    template <bool alpha, BlendForm form>
    uint32_t Blend(uint32_t d, uint32_t s, uint32_t t) const {
        using namespace stained_glass_detail;
        if constexpr (!alpha) {
            uint32_t result = 0;
            for (uint32_t i = 0; i < 3; ++i) {
                const uint32_t sw = ChannelWord(PixelByte(s, i));
                const uint32_t m = IsFlatByFill(form) ? sw + WeightedProduct(ChannelWord(t), InverseWord(sw))
                                                      : WeightedProduct(sw, ChannelWord(255 - t)) + ChannelWord(t);
                result |= (WeightedProduct(ChannelWord(PixelByte(d, i)), m) >> 8) << (8 * i);
            }
            const uint32_t fourthFactor = WeightedProduct(ChannelWord(t), 65535);
            const uint32_t fourth =
                IsFlatByFill(form) ? WeightedProduct(ChannelWord(d >> 24), fourthFactor) >> 8 : d >> 24;
            return result | fourth << 24;
        } else if constexpr (IsFlatByColour(form)) {
            // The rows StartBlendMultiplyFlatRowAlpha prepared: r(., m) and r(., m >> 1) per channel, r(., 255 - o).
            const uint32_t td = d >> 24;
            return ComposeLayer(RowProduct(rows[6], td), [&](uint32_t i) {
                return RowProduct(rows[i], PixelByte(d, i)) + RowProduct(rows[3 + i], td);
            });
        } else {
            const uint32_t td = d >> 24;
            const uint32_t darkening = RoundedProduct(255 - ChannelAverage(s), 255 - t);
            return ComposeLayer(RoundedProduct(td, 255 - darkening), [&](uint32_t i) {
                const uint32_t m = 255 - RoundedProduct(255 - PixelByte(s, i), 255 - t);
                return RoundedProduct(PixelByte(d, i), m) + RoundedProduct(m >> 1, td);
            });
        }
    }

    // F6 four pixels at a time; the fourth word's factor is 65535.
    template <bool alpha, BlendForm form>
        requires(!alpha && !IsFlatByFill(form))
    __m128i Blend4(__m128i d, __m128i s, __m128i t) const {
        const auto half = [](__m128i dw, __m128i sw, __m128i tw) {
            const __m128i ones = _mm_set1_epi16(-1);
            const __m128i m = _mm_add_epi16(_mm_mulhi_epu16(sw, _mm_xor_si128(tw, ones)), tw);
            const __m128i factor =
                _mm_or_si128(_mm_and_si128(m, ColourWordMask4()), _mm_andnot_si128(ColourWordMask4(), ones));
            return _mm_mulhi_epu16(dw, factor);
        };
        return BlendHalves4(d, s, t, half);
    }

    // C6 four pixels at a time; the darkening g is 0 in the fourth word.
    template <bool alpha, BlendForm form>
        requires(!alpha)
    __m128i BlendCoverage4(__m128i d, __m128i s, __m128i t, __m128i c) const {
        return BlendCoverageHalves4(d, s, t, c, [](__m128i dw, __m128i sw, __m128i tw, __m128i cw) {
            const __m128i ones = _mm_set1_epi16(-1);
            const __m128i g = _mm_and_si128(_mm_mulhi_epu16(_mm_xor_si128(sw, ones), _mm_xor_si128(tw, ones)),
                                            ColourWordMask4());
            const __m128i darkening = _mm_mulhi_epu16(cw, g);
            if constexpr (form.source == BlendSource::Flat) return _mm_sub_epi16(dw, _mm_mulhi_epu16(darkening, dw));
            return _mm_mulhi_epu16(dw, _mm_xor_si128(darkening, ones));
        });
    }

    template <bool alpha, BlendForm form>
    uint32_t BlendCoverage(uint32_t d, uint32_t s, uint32_t t, uint32_t c) const {
        using namespace stained_glass_detail;
        if (c == 0) return d;
        if constexpr (!alpha) {
            uint32_t result = d & 0xff000000u;
            for (uint32_t i = 0; i < 3; ++i) {
                const uint32_t dw = ChannelWord(PixelByte(d, i));
                const uint32_t g = WeightedProduct(ChannelWord(255 - PixelByte(s, i)), ChannelWord(255 - t));
                const uint32_t out = form.source == BlendSource::Flat
                                         ? dw - WeightedProduct(WeightedProduct(ChannelWord(c), g), dw)
                                         : WeightedProduct(dw, InverseWord(WeightedProduct(ChannelWord(c), g)));
                result |= (out >> 8) << (8 * i);
            }
            return result;
        } else {
            const uint32_t td = d >> 24;
            uint32_t darkening;
            uint32_t channelDarkening[3];
            if constexpr (IsFlatByColour(form)) {
                // StartBlendMultiplyFlatRowCoverageAlpha prepared r(., g0) and r(., g0_ch).
                darkening = RowProduct(rows[0], c);
                for (uint32_t i = 0; i < 3; ++i) channelDarkening[i] = RowProduct(rows[1 + i], c);
            } else {
                const uint32_t opacity = RoundedProduct(c, 255 - t);
                darkening = RoundedProduct(255 - ChannelAverage(s), opacity);
                for (uint32_t i = 0; i < 3; ++i) channelDarkening[i] = RoundedProduct(255 - PixelByte(s, i), opacity);
            }
            return ComposeLayer(RoundedProduct(td, 255 - darkening), [&](uint32_t i) {
                const uint32_t kept = 255 - channelDarkening[i];
                return RoundedProduct(PixelByte(d, i), kept) + RoundedProduct(td >> 1, kept);
            });
        }
    }

    const int8_t* const* rows;
};

// Per colour word, with s' = H(S, 257 (255 - t)):
//   F6       d' = (D + H(65535 - D, s')) >> 8, fourth byte kept
//   C6       d' = (D + H(H(257 c, 65535 - D), s')) >> 8;  C6 flat  d' = (D + H(H(257 c, s'), 65535 - D)) >> 8
//   F7, C7   byte products: the screened channel, corrected by half the pixel's transparency, clamped
struct ScreenOperator {
    static constexpr bool ownCoverage = true;
    explicit ScreenOperator(const Context& context) : rows(context.flatChannelRows) {}

    template <bool alpha, BlendForm form>
    uint32_t Blend(uint32_t d, uint32_t s, uint32_t t) const {
        using namespace stained_glass_detail;
        if constexpr (!alpha) {
            uint32_t result = d & 0xff000000u;
            for (uint32_t i = 0; i < 3; ++i) {
                const uint32_t dw = ChannelWord(PixelByte(d, i));
                const uint32_t light = WeightedProduct(ChannelWord(PixelByte(s, i)), ChannelWord(255 - t));
                result |= ((dw + WeightedProduct(InverseWord(dw), light)) >> 8) << (8 * i);
            }
            return result;
        } else if constexpr (IsFlatByColour(form)) {
            // The rows StartBlendScreenFlatRowAlpha prepared: r(., 255 - s') and r(., (255 - s') >> 1) per
            // channel, r(., 255 - o).
            const uint32_t td = d >> 24;
            return ComposeLayer(RowProduct(rows[6], td), [&](uint32_t i) {
                return 255 - RowProduct(rows[i], 255 - PixelByte(d, i)) + RowProduct(rows[3 + i], td);
            });
        } else {
            const uint32_t td = d >> 24;
            const uint32_t strength = RoundedProduct(ChannelAverage(s), 255 - t);
            return ComposeLayer(RoundedProduct(td, 255 - strength), [&](uint32_t i) {
                const uint32_t dark = 255 - RoundedProduct(PixelByte(s, i), 255 - t);
                return 255 - RoundedProduct(dark, 255 - PixelByte(d, i)) + RoundedProduct(dark >> 1, td);
            });
        }
    }

    // F6 four pixels at a time; nothing is added to the fourth word.
    template <bool alpha, BlendForm>
        requires(!alpha)
    __m128i Blend4(__m128i d, __m128i s, __m128i t) const {
        const auto half = [](__m128i dw, __m128i sw, __m128i tw) {
            const __m128i ones = _mm_set1_epi16(-1);
            const __m128i light = _mm_and_si128(_mm_mulhi_epu16(sw, _mm_xor_si128(tw, ones)), ColourWordMask4());
            return _mm_add_epi16(dw, _mm_mulhi_epu16(_mm_xor_si128(dw, ones), light));
        };
        return BlendHalves4(d, s, t, half);
    }

    // C6 four pixels at a time; the light is 0 in the fourth word.
    template <bool alpha, BlendForm form>
        requires(!alpha)
    __m128i BlendCoverage4(__m128i d, __m128i s, __m128i t, __m128i c) const {
        return BlendCoverageHalves4(d, s, t, c, [](__m128i dw, __m128i sw, __m128i tw, __m128i cw) {
            const __m128i ones = _mm_set1_epi16(-1);
            const __m128i light = _mm_and_si128(_mm_mulhi_epu16(sw, _mm_xor_si128(tw, ones)), ColourWordMask4());
            const __m128i inverse = _mm_xor_si128(dw, ones);
            if constexpr (IsFlatByColour(form)) {
                return _mm_add_epi16(dw, _mm_mulhi_epu16(_mm_mulhi_epu16(cw, light), inverse));
            }
            return _mm_add_epi16(dw, _mm_mulhi_epu16(_mm_mulhi_epu16(cw, inverse), light));
        });
    }

    template <bool alpha, BlendForm form>
    uint32_t BlendCoverage(uint32_t d, uint32_t s, uint32_t t, uint32_t c) const {
        using namespace stained_glass_detail;
        if (c == 0) return d;
        if constexpr (!alpha) {
            uint32_t result = d & 0xff000000u;
            for (uint32_t i = 0; i < 3; ++i) {
                const uint32_t dw = ChannelWord(PixelByte(d, i));
                const uint32_t light = WeightedProduct(ChannelWord(PixelByte(s, i)), ChannelWord(255 - t));
                const uint32_t added =
                    IsFlatByColour(form) ? WeightedProduct(WeightedProduct(ChannelWord(c), light), InverseWord(dw))
                                         : WeightedProduct(WeightedProduct(ChannelWord(c), InverseWord(dw)), light);
                result |= ((dw + added) >> 8) << (8 * i);
            }
            return result;
        } else {
            const uint32_t td = d >> 24;
            uint32_t strength;
            uint32_t light[3];
            if constexpr (IsFlatByColour(form)) {
                // StartBlendScreenFlatRowCoverageAlpha prepared r(., o) and r(., s'_ch).
                strength = RowProduct(rows[0], c);
                for (uint32_t i = 0; i < 3; ++i) light[i] = RowProduct(rows[1 + i], c);
            } else {
                const uint32_t opacity = RoundedProduct(c, 255 - t);
                strength = RoundedProduct(ChannelAverage(s), opacity);
                for (uint32_t i = 0; i < 3; ++i) light[i] = RoundedProduct(PixelByte(s, i), opacity);
            }
            return ComposeLayer(RoundedProduct(td, 255 - strength), [&](uint32_t i) {
                const uint32_t kept = 255 - light[i];
                return RoundedProduct(PixelByte(d, i), kept) + RoundedProduct(td >> 1, kept) + light[i];
            });
        }
    }

    const int8_t* const* rows;
};

// Fill starts of the format 7 flat styles by colourTransparency: prepare flatChannelRows from `colour`, then
// return the first row as GetRowAddress does.
RowCursor StartBlendMultiplyFlatRowAlpha(Context& context);
RowCursor StartBlendMultiplyFlatRowCoverageAlpha(Context& context);
RowCursor StartBlendScreenFlatRowAlpha(Context& context);
RowCursor StartBlendScreenFlatRowCoverageAlpha(Context& context);

inline constexpr SpanRoutine BlendMultiplySpan = BlendSpanMember<MultiplyOperator, false>;
inline constexpr SpanRoutine BlendMultiplySpanAlpha = BlendSpanMember<MultiplyOperator, true>;
inline constexpr SpanRoutine BlendMultiplySpanUniform = BlendSpanUniformMember<MultiplyOperator, false>;
inline constexpr SpanRoutine BlendMultiplySpanUniformAlpha = BlendSpanUniformMember<MultiplyOperator, true>;
inline constexpr SpanRoutine BlendMultiplySpanUniformMasked = BlendSpanUniformMaskedMember<MultiplyOperator, false>;
inline constexpr SpanRoutine BlendMultiplySpanUniformMaskedAlpha = BlendSpanUniformMaskedMember<MultiplyOperator, true>;
inline constexpr SpanRoutine BlendMultiplyCoverage = BlendCoverageMember<MultiplyOperator, false>;
inline constexpr SpanRoutine BlendMultiplyCoverageAlpha = BlendCoverageMember<MultiplyOperator, true>;
inline constexpr SpanRoutine BlendMultiplyCoverageUniform = BlendCoverageUniformMember<MultiplyOperator, false>;
inline constexpr SpanRoutine BlendMultiplyCoverageUniformAlpha = BlendCoverageUniformMember<MultiplyOperator, true>;
inline constexpr SpanRoutine BlendMultiplyCoverageUniformMasked =
    BlendCoverageUniformMaskedMember<MultiplyOperator, false>;
inline constexpr SpanRoutine BlendMultiplyCoverageUniformMaskedAlpha =
    BlendCoverageUniformMaskedMember<MultiplyOperator, true>;
inline constexpr SpanRoutine BlendMultiplyFlat = BlendFlatMember<MultiplyOperator, false>;
inline constexpr SpanRoutine BlendMultiplyFlatAlpha = BlendFlatMember<MultiplyOperator, true>;
inline constexpr SpanRoutine BlendMultiplyFlatCoverage = BlendFlatCoverageMember<MultiplyOperator, false>;
inline constexpr SpanRoutine BlendMultiplyFlatCoverageAlpha = BlendFlatCoverageMember<MultiplyOperator, true>;
inline constexpr SpanRoutine BlendMultiplyFlatByTransparencyFill =
    BlendFlatByTransparencyFillMember<MultiplyOperator, false>;
inline constexpr SpanRoutine BlendMultiplyFlatByTransparencyFillAlpha =
    BlendFlatByTransparencyFillMember<MultiplyOperator, true>;
inline constexpr SpanRoutine BlendMultiplyFlatCoverageByTransparencyFill =
    BlendFlatCoverageByTransparencyFillMember<MultiplyOperator, false>;
inline constexpr SpanRoutine BlendMultiplyFlatCoverageByTransparencyFillAlpha =
    BlendFlatCoverageByTransparencyFillMember<MultiplyOperator, true>;

inline constexpr SpanRoutine BlendScreenSpan = BlendSpanMember<ScreenOperator, false>;
inline constexpr SpanRoutine BlendScreenSpanAlpha = BlendSpanMember<ScreenOperator, true>;
inline constexpr SpanRoutine BlendScreenSpanUniform = BlendSpanUniformMember<ScreenOperator, false>;
inline constexpr SpanRoutine BlendScreenSpanUniformAlpha = BlendSpanUniformMember<ScreenOperator, true>;
inline constexpr SpanRoutine BlendScreenSpanUniformMasked = BlendSpanUniformMaskedMember<ScreenOperator, false>;
inline constexpr SpanRoutine BlendScreenSpanUniformMaskedAlpha = BlendSpanUniformMaskedMember<ScreenOperator, true>;
inline constexpr SpanRoutine BlendScreenCoverage = BlendCoverageMember<ScreenOperator, false>;
inline constexpr SpanRoutine BlendScreenCoverageAlpha = BlendCoverageMember<ScreenOperator, true>;
inline constexpr SpanRoutine BlendScreenCoverageUniform = BlendCoverageUniformMember<ScreenOperator, false>;
inline constexpr SpanRoutine BlendScreenCoverageUniformAlpha = BlendCoverageUniformMember<ScreenOperator, true>;
inline constexpr SpanRoutine BlendScreenCoverageUniformMasked = BlendCoverageUniformMaskedMember<ScreenOperator, false>;
inline constexpr SpanRoutine BlendScreenCoverageUniformMaskedAlpha =
    BlendCoverageUniformMaskedMember<ScreenOperator, true>;
inline constexpr SpanRoutine BlendScreenFlat = BlendFlatMember<ScreenOperator, false>;
inline constexpr SpanRoutine BlendScreenFlatAlpha = BlendFlatMember<ScreenOperator, true>;
inline constexpr SpanRoutine BlendScreenFlatCoverage = BlendFlatCoverageMember<ScreenOperator, false>;
inline constexpr SpanRoutine BlendScreenFlatCoverageAlpha = BlendFlatCoverageMember<ScreenOperator, true>;
inline constexpr SpanRoutine BlendScreenFlatByTransparencyFill =
    BlendFlatByTransparencyFillMember<ScreenOperator, false>;
inline constexpr SpanRoutine BlendScreenFlatByTransparencyFillAlpha =
    BlendFlatByTransparencyFillMember<ScreenOperator, true>;
inline constexpr SpanRoutine BlendScreenFlatCoverageByTransparencyFill =
    BlendFlatCoverageByTransparencyFillMember<ScreenOperator, false>;
inline constexpr SpanRoutine BlendScreenFlatCoverageByTransparencyFillAlpha =
    BlendFlatCoverageByTransparencyFillMember<ScreenOperator, true>;

}  // namespace gravure
