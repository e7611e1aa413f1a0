// The mix blend (transparency types 1, 4 and 7, and type 0 under style bit 30): the fill's colour laid over
// the destination by its transparency, compositing in premultiplied form at PixelFormat 7; and the mask
// stamp (type 0 under style bit 31), which copies the entries whose fourth byte is below 128.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "blend/blend_members.h"
#include "context/context.h"

namespace gravure {

// The coverage mix of both operators by a 16-bit weight w: d' = (D - H(D, w) + H(S, w)) >> 8 per colour word;
// at format 7 the fourth word mixes towards 0 (the source counts as opaque), at format 6 it is kept.
template <bool alpha>
inline uint32_t MixByWeight(uint32_t d, uint32_t s, uint32_t w) {
    uint32_t result = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t dw = ChannelWord(PixelByte(d, i));
        const uint32_t sum = dw - WeightedProduct(dw, w) + WeightedProduct(ChannelWord(PixelByte(s, i)), w);
        result |= (sum >> 8) << (8 * i);
    }
    const uint32_t tw = ChannelWord(d >> 24);
    const uint32_t fourth = alpha ? (tw - WeightedProduct(tw, w)) >> 8 : d >> 24;
    return result | fourth << 24;
}

// In channel words D, S and H(x, w) = x w / 65536 rounded down:
//   whole pixels    d' = (H(D, 257 t) + H(S, 257 (255 - t))) >> 8; at format 7 t_d' = H(257 t_d, 257 t) >> 8
//   with coverage   w = H(257 c, 257 (255 - t)), d' = (D - H(D, w) + H(S, w)) >> 8, at format 7 also t_d
// Format 6 keeps the destination's fourth byte.
struct MixOperator {
    static constexpr bool ownCoverage = true;
    explicit MixOperator(const Context&) {}

    template <bool alpha, BlendForm>
    uint32_t Blend(uint32_t d, uint32_t s, uint32_t t) const {
        const uint32_t kept = ChannelWord(t);
        const uint32_t taken = ChannelWord(255 - t);
        uint32_t result = 0;
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t sum = WeightedProduct(ChannelWord(PixelByte(d, i)), kept) +
                                 WeightedProduct(ChannelWord(PixelByte(s, i)), taken);
            result |= (sum >> 8) << (8 * i);
        }
        const uint32_t fourth = alpha ? WeightedProduct(ChannelWord(d >> 24), kept) >> 8 : d >> 24;
        return result | fourth << 24;
    }

    template <bool alpha, BlendForm>
    uint32_t BlendCoverage(uint32_t d, uint32_t s, uint32_t t, uint32_t c) const {
        return MixByWeight<alpha>(d, s, WeightedProduct(ChannelWord(c), ChannelWord(255 - t)));
    }

    // Four pixels in two halves of 16-bit lanes; each byte unpacked with itself is its channel word.
    template <bool alpha, BlendForm>
    __m128i Blend4(__m128i d, __m128i s, __m128i t) const {
        return BlendHalves4(d, s, t, [](__m128i dw, __m128i sw, __m128i tw) {
            const __m128i colourWords = ColourWordMask4();
            const __m128i kept = alpha ? tw : _mm_or_si128(tw, _mm_andnot_si128(colourWords, _mm_set1_epi16(-1)));
            const __m128i taken = _mm_and_si128(_mm_xor_si128(tw, _mm_set1_epi16(-1)), colourWords);
            return _mm_add_epi16(_mm_mulhi_epu16(dw, kept), _mm_mulhi_epu16(sw, taken));
        });
    }

    template <bool alpha, BlendForm>
    __m128i BlendCoverage4(__m128i d, __m128i s, __m128i t, __m128i c) const {
        return BlendCoverageHalves4(d, s, t, c, [](__m128i dw, __m128i sw, __m128i tw, __m128i cw) {
            const __m128i colourWords = ColourWordMask4();
            __m128i w = _mm_mulhi_epu16(cw, _mm_xor_si128(tw, _mm_set1_epi16(-1)));
            if (alpha) {
                sw = _mm_and_si128(sw, colourWords);  // the source counts as transparency 0 in the fourth word
            } else {
                w = _mm_and_si128(w, colourWords);
            }
            return _mm_add_epi16(_mm_sub_epi16(dw, _mm_mulhi_epu16(dw, w)), _mm_mulhi_epu16(sw, w));
        });
    }

    // Blend4 and BlendCoverage4 on each 128-bit lane of eight pixels.
    template <bool alpha, BlendForm>
    __attribute__((target("avx2"))) __m256i Blend8(__m256i d, __m256i s, __m256i t) const {
        return BlendHalves8(d, s, t, [&](__m256i dw, __m256i sw, __m256i tw) __attribute__((target("avx2"))) {
            const __m256i colourWords = ColourWordMask8();
            const __m256i kept =
                alpha ? tw : _mm256_or_si256(tw, _mm256_andnot_si256(colourWords, _mm256_set1_epi16(-1)));
            const __m256i taken = _mm256_and_si256(_mm256_xor_si256(tw, _mm256_set1_epi16(-1)), colourWords);
            return _mm256_add_epi16(_mm256_mulhi_epu16(dw, kept), _mm256_mulhi_epu16(sw, taken));
        });
    }

    template <bool alpha, BlendForm>
    __attribute__((target("avx2"))) __m256i BlendCoverage8(__m256i d, __m256i s, __m256i t, __m256i c) const {
        return BlendCoverageHalves8(
            d, s, t, c, [&](__m256i dw, __m256i sw, __m256i tw, __m256i cw) __attribute__((target("avx2"))) {
                const __m256i colourWords = ColourWordMask8();
                __m256i w = _mm256_mulhi_epu16(cw, _mm256_xor_si256(tw, _mm256_set1_epi16(-1)));
                if (alpha) {
                    sw = _mm256_and_si256(sw, colourWords);
                } else {
                    w = _mm256_and_si256(w, colourWords);
                }
                return _mm256_add_epi16(_mm256_sub_epi16(dw, _mm256_mulhi_epu16(dw, w)), _mm256_mulhi_epu16(sw, w));
            });
    }
};

// The mask stamp: an entry below 128 replaces the pixel (at format 7 opaque); with coverage the colour words
// mix by w = 257 c, and at format 7 the fourth word too, the source counting as transparency 0.
struct MaskOperator {
    static constexpr bool ownCoverage = true;
    explicit MaskOperator(const Context&) {}

    template <bool alpha, BlendForm>
    uint32_t Blend(uint32_t d, uint32_t s, uint32_t t) const {
        if (t >= 128) return d;
        return alpha ? s & 0x00ffffffu : s;
    }

    template <bool alpha, BlendForm>
    __m128i Blend4(__m128i d, __m128i s, __m128i t) const {
        const __m128i kept = _mm_srai_epi32(t, 31);
        if (alpha) s = _mm_and_si128(s, _mm_set1_epi32(0x00ffffff));
        return _mm_or_si128(_mm_and_si128(kept, d), _mm_andnot_si128(kept, s));
    }

    template <bool alpha, BlendForm>
    uint32_t BlendCoverage(uint32_t d, uint32_t s, uint32_t t, uint32_t c) const {
        return MixByWeight<alpha>(d, s, t >= 128 ? 0 : ChannelWord(c));
    }
};

// Table members. BlendMixSpan serves both formats.
void BlendMixSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void BlendMixSpanUniform(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void BlendMixSpanUniformAlpha(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void BlendMixSpanUniformMasked(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void BlendMixSpanUniformMaskedAlpha(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void BlendMixCoverage(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void BlendMixCoverageAlpha(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void BlendMixCoverageUniform(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void BlendMixCoverageUniformAlpha(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void BlendMixCoverageUniformMasked(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void BlendMixCoverageUniformMaskedAlpha(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);

// Flat members (fill styles 4 and 5). BlendMixFlatByTransparencyFill serves both formats.
void BlendMixFlat(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void BlendMixFlatAlpha(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void BlendMixFlatByTransparencyFill(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void BlendMixFlatCoverage(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void BlendMixFlatCoverageAlpha(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void BlendMixFlatCoverageByTransparencyFill(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void BlendMixFlatCoverageByTransparencyFillAlpha(Context& context, uint8_t* row, int32_t firstX, int32_t endX,
                                                 int32_t y);

// The mask stamp (type 0 under style bit 31).
void BlendMaskSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void BlendMaskSpanAlpha(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void BlendMaskCoverage(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void BlendMaskCoverageAlpha(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);

}  // namespace gravure
