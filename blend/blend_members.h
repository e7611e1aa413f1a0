// The member routines of a blend kind, one template per member form, around the kind's operator: a small
// struct with the per-pixel arithmetic. A family adds an operator; the loops are these.
//
// An operator Op provides
//   explicit Op(const Context&);                  per-span constants, made once per call
//   static constexpr bool ownCoverage;            whether it mixes by coverage itself (else coverage is folded
//                                                 into the transparency and the span arithmetic runs)
//   template <bool alpha> uint32_t Blend(uint32_t d, uint32_t s, uint32_t t) const;
//   template <bool alpha> uint32_t BlendCoverage(uint32_t d, uint32_t s, uint32_t t, uint32_t c) const;
//                                                 (with ownCoverage; coverage 0 must leave d unchanged)
// and optionally four-pixel forms that give the same bytes:
//   template <bool alpha> __m128i Blend4(__m128i d, __m128i s, __m128i t) const;
//   template <bool alpha> __m128i BlendCoverage4(__m128i d, __m128i s, __m128i t, __m128i c) const;
// and eight-pixel forms, with target("avx2"), that work each 128-bit lane as the four-pixel forms do:
//   template <bool alpha> __m256i Blend8(__m256i d, __m256i s, __m256i t) const;
//   template <bool alpha> __m256i BlendCoverage8(__m256i d, __m256i s, __m256i t, __m256i c) const;
// d is the destination pixel, s the source colour (blue, green, red, then a fourth byte the operator does
// not read), t the source transparency (in the four-pixel forms the fourth byte of each lane of t), c the
// coverage byte (the low byte of each lane of c). `alpha` selects the PixelFormat 7 arithmetic.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "blend/transparency_span_table.h"
#include "context/colour.h"
#include "context/context.h"

namespace gravure {

// A channel byte widened to its 16-bit word, and the high half of the product of two such words.
constexpr uint32_t ChannelWord(uint32_t byte) { return 257 * byte; }
constexpr uint32_t WeightedProduct(uint32_t x, uint32_t w) { return x * w >> 16; }
constexpr uint32_t PixelByte(uint32_t pixel, uint32_t index) { return pixel >> (8 * index) & 255; }

inline uint32_t ReadPixel(const uint8_t* row, int32_t x) {
    uint32_t pixel;
    std::memcpy(&pixel, row + 4 * static_cast<int64_t>(x), 4);
    return pixel;
}
inline void WritePixel(uint8_t* row, int32_t x, uint32_t pixel) {
    std::memcpy(row + 4 * static_cast<int64_t>(x), &pixel, 4);
}

// Where a member takes the source colour from, and its transparency.
enum class BlendSource { Buffer, Flat };
enum class BlendTransparency {
    Pixel,        // the spanBuffer entry's fourth byte
    Style,        // transparencyValue
    StyleMasked,  // transparencyValue; entries whose fourth byte is 128 or more are masked out
    Colour,       // colourTransparency
};

template <class Op>
concept HasFourPixelBlend = requires(const Op& op, __m128i v) { op.template Blend4<false>(v, v, v); };
template <class Op>
concept HasFourPixelCoverage = requires(const Op& op, __m128i v) { op.template BlendCoverage4<false>(v, v, v, v); };

template <class Op>
concept HasEightPixelBlend = requires(const Op& op, __m256i v) { op.template Blend8<false>(v, v, v); };
template <class Op>
concept HasEightPixelCoverage = requires(const Op& op, __m256i v) { op.template BlendCoverage8<false>(v, v, v, v); };

namespace blend_detail {

inline __m128i LoadPixels(const void* address) { return _mm_loadu_si128(static_cast<const __m128i*>(address)); }
inline void StorePixels(void* address, __m128i pixels) { _mm_storeu_si128(static_cast<__m128i*>(address), pixels); }

struct SpanSources {
    const uint32_t* buffer;
    uint32_t flat;   // the colour as a PixelColour
    uint32_t style;  // the uniform transparency of the member
};

template <BlendTransparency transparency>
SpanSources GetSpanSources(const Context& context) {
    const uint32_t style =
        transparency == BlendTransparency::Colour ? GetColourTransparency(context) : context.transparencyValue;
    return {context.spanBuffer, ToPixelColour(context.colour), style};
}

template <BlendSource source, BlendTransparency transparency>
inline constexpr bool ReadsBuffer = source == BlendSource::Buffer || transparency != BlendTransparency::Colour;

// BlendPixels eight pixels at a step from x on, as far as eight remain; returns where it stopped.
template <class Op, bool alpha, BlendSource source, BlendTransparency transparency>
__attribute__((target("avx2"))) int32_t BlendPixelsWide(const Op& op, const SpanSources& sources, uint8_t* row,
                                                        int32_t x, int32_t endX) {
    constexpr bool readsBuffer = ReadsBuffer<source, transparency>;
    constexpr bool masked = transparency == BlendTransparency::StyleMasked;
    constexpr bool pixelTransparency = transparency == BlendTransparency::Pixel;
    const __m256i flat = _mm256_set1_epi32(static_cast<int32_t>(sources.flat));
    const __m256i style = _mm256_set1_epi32(static_cast<int32_t>(sources.style << 24));
    for (; endX - x >= 8; x += 8) {
        auto* pixels = reinterpret_cast<__m256i*>(row + 4 * static_cast<int64_t>(x));
        const __m256i d = _mm256_loadu_si256(pixels);
        const __m256i entries = readsBuffer ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sources.buffer + x))
                                            : _mm256_setzero_si256();
        const __m256i s = source == BlendSource::Flat ? flat : entries;
        __m256i result = op.template Blend8<alpha>(d, s, pixelTransparency ? entries : style);
        if constexpr (masked) {
            const __m256i out = _mm256_srai_epi32(entries, 31);
            result = _mm256_or_si256(_mm256_and_si256(out, d), _mm256_andnot_si256(out, result));
        }
        _mm256_storeu_si256(pixels, result);
    }
    return x;
}

// The fully covered runs of BlendCoveragePixels, eight pixels at a step, from x on as long as sixteen
// coverage bytes at a time are all 255; returns where it stopped.
template <class Op, bool alpha, BlendSource source, BlendTransparency transparency>
__attribute__((target("avx2"))) int32_t BlendFullRunsWide(const Op& op, const SpanSources& sources,
                                                          const uint8_t* coverage, uint8_t* row, int32_t x,
                                                          int32_t endX) {
    constexpr bool readsBuffer = ReadsBuffer<source, transparency>;
    constexpr bool pixelTransparency = transparency == BlendTransparency::Pixel;
    const __m256i flat = _mm256_set1_epi32(static_cast<int32_t>(sources.flat));
    const __m256i style = _mm256_set1_epi32(static_cast<int32_t>(sources.style << 24));
    const __m256i fullCoverage = _mm256_set1_epi32(255);
    const __m128i ones = _mm_set1_epi8(-1);
    while (endX - x >= 16 && _mm_movemask_epi8(_mm_cmpeq_epi8(LoadPixels(coverage + x), ones)) == 0xffff) {
        for (int32_t i = 0; i < 16; i += 8) {
            auto* pixels = reinterpret_cast<__m256i*>(row + 4 * static_cast<int64_t>(x + i));
            const __m256i entries = readsBuffer
                                        ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sources.buffer + x + i))
                                        : _mm256_setzero_si256();
            const __m256i s = source == BlendSource::Flat ? flat : entries;
            _mm256_storeu_si256(pixels, op.template BlendCoverage8<alpha>(_mm256_loadu_si256(pixels), s,
                                                                          pixelTransparency ? entries : style,
                                                                          fullCoverage));
        }
        x += 16;
    }
    return x;
}

}  // namespace blend_detail

// The span arithmetic over [firstX, endX) of the row.
template <class Op, bool alpha, BlendSource source, BlendTransparency transparency, bool vector>
void BlendPixels(const Context& context, uint8_t* row, int32_t firstX, int32_t endX) {
    using namespace blend_detail;
    constexpr bool readsBuffer = ReadsBuffer<source, transparency>;
    constexpr bool masked = transparency == BlendTransparency::StyleMasked;
    constexpr bool pixelTransparency = transparency == BlendTransparency::Pixel;
    const Op op(context);
    const SpanSources sources = GetSpanSources<transparency>(context);
    int32_t x = firstX;
    if constexpr (vector && HasFourPixelBlend<Op>) {
        if constexpr (HasEightPixelBlend<Op>) {
            if (HasAvx2(context)) x = BlendPixelsWide<Op, alpha, source, transparency>(op, sources, row, x, endX);
        }
        const __m128i flat = _mm_set1_epi32(static_cast<int32_t>(sources.flat));
        const __m128i style = _mm_set1_epi32(static_cast<int32_t>(sources.style << 24));
        for (; endX - x >= 4; x += 4) {
            uint8_t* pixels = row + 4 * static_cast<int64_t>(x);
            const __m128i d = LoadPixels(pixels);
            const __m128i entries = readsBuffer ? LoadPixels(sources.buffer + x) : _mm_setzero_si128();
            const __m128i s = source == BlendSource::Flat ? flat : entries;
            __m128i result = op.template Blend4<alpha>(d, s, pixelTransparency ? entries : style);
            if constexpr (masked) {
                const __m128i out = _mm_srai_epi32(entries, 31);
                result = _mm_or_si128(_mm_and_si128(out, d), _mm_andnot_si128(out, result));
            }
            StorePixels(pixels, result);
        }
    }
    for (; x < endX; ++x) {
        const uint32_t entry = readsBuffer ? sources.buffer[x] : 0;
        if (masked && entry >> 24 >= 128) continue;
        const uint32_t s = source == BlendSource::Flat ? sources.flat : entry;
        const uint32_t t = pixelTransparency ? entry >> 24 : sources.style;
        WritePixel(row, x, op.template Blend<alpha>(ReadPixel(row, x), s, t));
    }
}

// The coverage arithmetic of an operator that mixes by coverage itself; masked entries count as coverage 0.
template <class Op, bool alpha, BlendSource source, BlendTransparency transparency, bool vector>
void BlendCoveragePixels(const Context& context, uint8_t* row, int32_t firstX, int32_t endX) {
    using namespace blend_detail;
    static_assert(Op::ownCoverage);
    constexpr bool readsBuffer = ReadsBuffer<source, transparency>;
    constexpr bool masked = transparency == BlendTransparency::StyleMasked;
    constexpr bool pixelTransparency = transparency == BlendTransparency::Pixel;
    const Op op(context);
    const SpanSources sources = GetSpanSources<transparency>(context);
    const uint8_t* coverage = context.coverageBuffer;
    int32_t x = firstX;
    if constexpr (vector && HasFourPixelCoverage<Op>) {
        const __m128i flat = _mm_set1_epi32(static_cast<int32_t>(sources.flat));
        const __m128i style = _mm_set1_epi32(static_cast<int32_t>(sources.style << 24));
        const __m128i zero = _mm_setzero_si128();
        const __m128i fullCoverage = _mm_set1_epi32(255);
        const bool wide = HasAvx2(context);
        for (; endX - x >= 4; x += 4) {
            // Sixteen pixels at a time where they are all uncovered or all covered, as between and inside
            // shapes. With the source and transparency the same for every pixel, all but the destination is
            // constant in the full runs' loop, so the operator's weights are worked out once.
            while (endX - x >= 16) {
                const __m128i sixteen = LoadPixels(coverage + x);
                if (_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, zero)) == 0xffff) {
                    x += 16;
                    continue;
                }
                if (masked || _mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, _mm_set1_epi8(-1))) != 0xffff) break;
                if constexpr (HasEightPixelCoverage<Op>) {
                    if (wide) {
                        x = BlendFullRunsWide<Op, alpha, source, transparency>(op, sources, coverage, row, x, endX);
                        continue;
                    }
                }
                for (int32_t i = 0; i < 16; i += 4) {
                    uint8_t* pixels = row + 4 * static_cast<int64_t>(x + i);
                    const __m128i entries = readsBuffer ? LoadPixels(sources.buffer + x + i) : zero;
                    const __m128i s = source == BlendSource::Flat ? flat : entries;
                    StorePixels(pixels, op.template BlendCoverage4<alpha>(LoadPixels(pixels), s,
                                                                          pixelTransparency ? entries : style,
                                                                          fullCoverage));
                }
                x += 16;
            }
            if (endX - x < 4) break;
            uint32_t block;
            std::memcpy(&block, coverage + x, 4);
            if (block == 0) continue;  // coverage 0 leaves the pixels as they are
            uint8_t* pixels = row + 4 * static_cast<int64_t>(x);
            const __m128i d = LoadPixels(pixels);
            const __m128i entries = readsBuffer ? LoadPixels(sources.buffer + x) : zero;
            const __m128i s = source == BlendSource::Flat ? flat : entries;
            __m128i c = _mm_cvtsi32_si128(static_cast<int32_t>(block));
            c = _mm_unpacklo_epi16(_mm_unpacklo_epi8(c, zero), zero);
            if constexpr (masked) c = _mm_andnot_si128(_mm_srai_epi32(entries, 31), c);
            StorePixels(pixels, op.template BlendCoverage4<alpha>(d, s, pixelTransparency ? entries : style, c));
        }
    }
    for (; x < endX; ++x) {
        const uint32_t entry = readsBuffer ? sources.buffer[x] : 0;
        const uint32_t c = masked && entry >> 24 >= 128 ? 0 : coverage[x];
        const uint32_t s = source == BlendSource::Flat ? sources.flat : entry;
        const uint32_t t = pixelTransparency ? entry >> 24 : sources.style;
        WritePixel(row, x, op.template BlendCoverage<alpha>(ReadPixel(row, x), s, t, c));
    }
}

// A blend span routine first has the generator fill spanBuffer over its range.
inline void RunColourGenerator(Context& context, int32_t firstX, int32_t endX, int32_t y) {
    context.colourGeneratorRoutine(context, reinterpret_cast<uint8_t*>(context.spanBuffer), firstX, endX, y);
}

// The member forms. `vector` false gives the plain form, the reference of the four-pixel one.

template <class Op, bool alpha, bool vector = true>
void BlendSpanMember(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    RunColourGenerator(context, firstX, endX, y);
    BlendPixels<Op, alpha, BlendSource::Buffer, BlendTransparency::Pixel, vector>(context, row, firstX, endX);
}

template <class Op, bool alpha, bool vector = true>
void BlendSpanUniformMember(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    RunColourGenerator(context, firstX, endX, y);
    BlendPixels<Op, alpha, BlendSource::Buffer, BlendTransparency::Style, vector>(context, row, firstX, endX);
}

template <class Op, bool alpha, bool vector = true>
void BlendSpanUniformMaskedMember(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    RunColourGenerator(context, firstX, endX, y);
    BlendPixels<Op, alpha, BlendSource::Buffer, BlendTransparency::StyleMasked, vector>(context, row, firstX, endX);
}

// The coverage members follow the driver's generator call: spanBuffer is filled already.
template <class Op, bool alpha, bool vector = true>
void BlendCoverageMember(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    if constexpr (Op::ownCoverage) {
        BlendCoveragePixels<Op, alpha, BlendSource::Buffer, BlendTransparency::Pixel, vector>(context, row, firstX,
                                                                                              endX);
    } else {
        FoldCoverageIntoPixelTransparency(context, firstX, endX);
        BlendPixels<Op, alpha, BlendSource::Buffer, BlendTransparency::Pixel, vector>(context, row, firstX, endX);
    }
}

template <class Op, bool alpha, bool vector = true>
void BlendCoverageUniformMember(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    if constexpr (Op::ownCoverage) {
        BlendCoveragePixels<Op, alpha, BlendSource::Buffer, BlendTransparency::Style, vector>(context, row, firstX,
                                                                                              endX);
    } else {
        FoldCoverageIntoStyleTransparency(context, firstX, endX);
        BlendPixels<Op, alpha, BlendSource::Buffer, BlendTransparency::Pixel, vector>(context, row, firstX, endX);
    }
}

template <class Op, bool alpha, bool vector = true>
void BlendCoverageUniformMaskedMember(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    if constexpr (Op::ownCoverage) {
        BlendCoveragePixels<Op, alpha, BlendSource::Buffer, BlendTransparency::StyleMasked, vector>(context, row,
                                                                                                    firstX, endX);
    } else {
        FoldCoverageIntoStyleTransparencyMasked(context, firstX, endX);
        BlendPixels<Op, alpha, BlendSource::Buffer, BlendTransparency::Pixel, vector>(context, row, firstX, endX);
    }
}

// The flat members take the colour from `colour`; the colour bytes of spanBuffer are never read.
template <class Op, bool alpha, bool vector = true>
void BlendFlatMember(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    BlendPixels<Op, alpha, BlendSource::Flat, BlendTransparency::Colour, vector>(context, row, firstX, endX);
}

template <class Op, bool alpha, bool vector = true>
void BlendFlatCoverageMember(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    if constexpr (Op::ownCoverage) {
        BlendCoveragePixels<Op, alpha, BlendSource::Flat, BlendTransparency::Colour, vector>(context, row, firstX,
                                                                                             endX);
    } else {
        FoldCoverageIntoColourTransparency(context, firstX, endX);
        BlendPixels<Op, alpha, BlendSource::Flat, BlendTransparency::Pixel, vector>(context, row, firstX, endX);
    }
}

template <class Op, bool alpha, bool vector = true>
void BlendFlatByTransparencyFillMember(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    RunColourGenerator(context, firstX, endX, y);
    BlendPixels<Op, alpha, BlendSource::Flat, BlendTransparency::Pixel, vector>(context, row, firstX, endX);
}

template <class Op, bool alpha, bool vector = true>
void BlendFlatCoverageByTransparencyFillMember(Context& context, uint8_t* row, int32_t firstX, int32_t endX,
                                               int32_t) {
    if constexpr (Op::ownCoverage) {
        BlendCoveragePixels<Op, alpha, BlendSource::Flat, BlendTransparency::Pixel, vector>(context, row, firstX,
                                                                                            endX);
    } else {
        FoldCoverageIntoPixelTransparency(context, firstX, endX);
        BlendPixels<Op, alpha, BlendSource::Flat, BlendTransparency::Pixel, vector>(context, row, firstX, endX);
    }
}

}  // namespace gravure
