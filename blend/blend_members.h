// The member routines of a blend kind, one template per member form, around the kind's operator: a small
// struct with the per-pixel arithmetic. A family adds an operator; the loops are these.
//
// An operator Op provides
//   explicit Op(const Context&);                  per-span constants, made once per call
//   static constexpr bool ownCoverage;            whether it mixes by coverage itself (else coverage is folded
//                                                 into the transparency and the span arithmetic runs)
//   template <bool alpha, BlendForm form> uint32_t Blend(uint32_t d, uint32_t s, uint32_t t) const;
//   template <bool alpha, BlendForm form> uint32_t BlendCoverage(uint32_t d, uint32_t s, uint32_t t,
//                                                                uint32_t c) const;
//                                                 (with ownCoverage; coverage 0 must leave d unchanged)
//   static constexpr bool secondBuffer;           optional: t is taken from transparencySpanBuffer instead of
//                                                 the entry, whose own fourth byte then comes with s
// and optionally four-pixel forms that give the same bytes:
//   template <bool alpha, BlendForm form> __m128i Blend4(__m128i d, __m128i s, __m128i t) const;
//                                                 (may be constrained to the members it serves)
//   template <bool alpha, BlendForm form> __m128i BlendCoverage4(__m128i d, __m128i s, __m128i t, __m128i c) const;
// and eight-pixel forms, with target("avx2"), that work each 128-bit lane as the four-pixel forms do:
//   template <bool alpha, BlendForm form> __m256i Blend8(__m256i d, __m256i s, __m256i t) const;
//   template <bool alpha, BlendForm form> __m256i BlendCoverage8(__m256i d, __m256i s, __m256i t, __m256i c) const;
// d is the destination pixel, s the source colour (blue, green, red, then a fourth byte most operators do
// not read), t the source transparency (in the four-pixel forms the fourth byte of each lane of t), c the
// coverage byte (the low byte of each lane of c). `alpha` selects the PixelFormat 7 arithmetic; `form` names
// the member, for the families whose members round differently.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "blend/transparency_span_table.h"
#include "context/colour.h"
#include "context/context.h"
#include "raster/pixel_tails.h"
#include "tables/interpolation_tables.h"

namespace gravure {

// A channel byte widened to its 16-bit word, and the high half of the product of two such words.
constexpr uint32_t ChannelWord(uint32_t byte) { return 257 * byte; }
constexpr uint32_t WeightedProduct(uint32_t x, uint32_t w) { return x * w >> 16; }
constexpr uint32_t PixelByte(uint32_t pixel, uint32_t index) { return pixel >> (8 * index) & 255; }
// 65535 - x for a channel word.
constexpr uint32_t InverseWord(uint32_t x) { return 65535 - x; }

// round(k i / 255) for k, i in 0..255, from the interpolation rows.
inline uint32_t RoundedProduct(uint32_t k, uint32_t i) { return static_cast<uint8_t>(InterpolationRowTable[i][k]); }
// c + round(delta i / 255) for a channel c and delta = target - c in -255..255.
inline uint32_t MoveByFraction(uint32_t c, int32_t delta, uint32_t i) {
    return (c + static_cast<uint8_t>(InterpolationRowTable[i][delta])) & 255;
}

inline uint32_t ReadPixel(const uint8_t* row, int32_t x) {
    uint32_t pixel;
    std::memcpy(&pixel, row + 4 * static_cast<int64_t>(x), 4);
    return pixel;
}
inline void WritePixel(uint8_t* row, int32_t x, uint32_t pixel) {
    std::memcpy(row + 4 * static_cast<int64_t>(x), &pixel, 4);
}

// A pixel's four bytes in memory order, for the helpers that read a pixel by address.
struct PixelBytes {
    uint8_t bytes[4];
    explicit PixelBytes(uint32_t pixel) { std::memcpy(bytes, &pixel, 4); }
};

// Where a member takes the source colour from, and its transparency.
enum class BlendSource { Buffer, Flat };
enum class BlendTransparency {
    Pixel,        // the spanBuffer entry's fourth byte
    Style,        // transparencyValue
    StyleMasked,  // transparencyValue; entries whose fourth byte is 128 or more are masked out
    Colour,       // colourTransparency
};

// A member's form: the colour's and the transparency's sources.
struct BlendForm {
    BlendSource source = BlendSource::Buffer;
    BlendTransparency transparency = BlendTransparency::Pixel;
};
// The flat member by colourTransparency (Flat, FlatCoverage) and those by a transparency fill.
constexpr bool IsFlatByColour(BlendForm form) {
    return form.source == BlendSource::Flat && form.transparency == BlendTransparency::Colour;
}
constexpr bool IsFlatByFill(BlendForm form) {
    return form.source == BlendSource::Flat && form.transparency == BlendTransparency::Pixel;
}
// The uniform members, masked or not.
constexpr bool IsUniform(BlendForm form) {
    return form.transparency == BlendTransparency::Style || form.transparency == BlendTransparency::StyleMasked;
}

template <class Op>
concept ReadsSecondBuffer = requires { requires Op::secondBuffer; };

template <class Op, bool alpha, BlendForm form>
concept HasFourPixelBlend = requires(const Op& op, __m128i v) { op.template Blend4<alpha, form>(v, v, v); };
template <class Op, bool alpha, BlendForm form>
concept HasFourPixelCoverage =
    requires(const Op& op, __m128i v) { op.template BlendCoverage4<alpha, form>(v, v, v, v); };

// The 16-bit words of four pixels: pixels 0 and 1 (`high` false) or 2 and 3, each byte unpacked with itself.
inline __m128i ChannelWords4(__m128i pixels, bool high) {
    return high ? _mm_unpackhi_epi8(pixels, pixels) : _mm_unpacklo_epi8(pixels, pixels);
}
// The fourth byte's word of pixels 0 and 1 (or 2 and 3) in all four words of each.
inline __m128i FourthWords4(__m128i pixels, bool high) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(ChannelWords4(pixels, high), 0xff), 0xff);
}
// 65535 in the three colour words of each pixel, 0 in the fourth.
inline __m128i ColourWordMask4() { return _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1); }
// 257 c of pixels 0 and 1 (or 2 and 3) in all four words of each, from coverage bytes in the low byte of
// each lane.
inline __m128i CoverageWords4(__m128i c, bool high) {
    const __m128i words = _mm_or_si128(c, _mm_slli_epi32(c, 8));
    return _mm_shuffle_epi32(high ? _mm_unpackhi_epi16(words, words) : _mm_unpacklo_epi16(words, words), 0xa0);
}

// Four pixels through a word rule half(D, S, T) on two pixels at a time (T the fourth byte's word in all
// four words of a pixel), each result word shifted down to its byte and packed.
template <class Half>
__m128i BlendHalves4(__m128i d, __m128i s, __m128i t, Half half) {
    const __m128i low = half(ChannelWords4(d, false), ChannelWords4(s, false), FourthWords4(t, false));
    const __m128i high = half(ChannelWords4(d, true), ChannelWords4(s, true), FourthWords4(t, true));
    return _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8));
}
// The same with the coverage words: half(D, S, T, C).
template <class Half>
__m128i BlendCoverageHalves4(__m128i d, __m128i s, __m128i t, __m128i c, Half half) {
    const __m128i low =
        half(ChannelWords4(d, false), ChannelWords4(s, false), FourthWords4(t, false), CoverageWords4(c, false));
    const __m128i high =
        half(ChannelWords4(d, true), ChannelWords4(s, true), FourthWords4(t, true), CoverageWords4(c, true));
    return _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8));
}

// The eight-pixel twins of the helpers above, for the AVX2 forms: AVX2's unpacks and shuffles work within
// each 128-bit lane, so each lane holds four pixels laid out as in the four-pixel forms. A word rule given
// to them is a lambda with target("avx2") and a capture default, so that no plain-target thunk of it is made.
__attribute__((target("avx2"))) inline __m256i ChannelWords8(__m256i pixels, bool high) {
    return high ? _mm256_unpackhi_epi8(pixels, pixels) : _mm256_unpacklo_epi8(pixels, pixels);
}
__attribute__((target("avx2"))) inline __m256i FourthWords8(__m256i pixels, bool high) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(ChannelWords8(pixels, high), 0xff), 0xff);
}
__attribute__((target("avx2"))) inline __m256i ColourWordMask8() {
    return _mm256_broadcastsi128_si256(ColourWordMask4());
}
__attribute__((target("avx2"))) inline __m256i CoverageWords8(__m256i c, bool high) {
    const __m256i words = _mm256_or_si256(c, _mm256_slli_epi32(c, 8));
    return _mm256_shuffle_epi32(high ? _mm256_unpackhi_epi16(words, words) : _mm256_unpacklo_epi16(words, words),
                                0xa0);
}
template <class Half>
__attribute__((target("avx2"))) __m256i BlendHalves8(__m256i d, __m256i s, __m256i t, Half half) {
    const __m256i low = half(ChannelWords8(d, false), ChannelWords8(s, false), FourthWords8(t, false));
    const __m256i high = half(ChannelWords8(d, true), ChannelWords8(s, true), FourthWords8(t, true));
    return _mm256_packus_epi16(_mm256_srli_epi16(low, 8), _mm256_srli_epi16(high, 8));
}
template <class Half>
__attribute__((target("avx2"))) __m256i BlendCoverageHalves8(__m256i d, __m256i s, __m256i t, __m256i c, Half half) {
    const __m256i low =
        half(ChannelWords8(d, false), ChannelWords8(s, false), FourthWords8(t, false), CoverageWords8(c, false));
    const __m256i high =
        half(ChannelWords8(d, true), ChannelWords8(s, true), FourthWords8(t, true), CoverageWords8(c, true));
    return _mm256_packus_epi16(_mm256_srli_epi16(low, 8), _mm256_srli_epi16(high, 8));
}

template <class Op, bool alpha, BlendForm form>
concept HasEightPixelBlend = requires(const Op& op, __m256i v) { op.template Blend8<alpha, form>(v, v, v); };
template <class Op, bool alpha, BlendForm form>
concept HasEightPixelCoverage =
    requires(const Op& op, __m256i v) { op.template BlendCoverage8<alpha, form>(v, v, v, v); };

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

// How an eight-pixel block of BlendPixels lies on the row: eight pixels from x; the lanes `lanes` sets of them
// (a span's last one to seven pixels: only those are read and written, so nothing past the span's end is
// touched); or four pixels from x and four from a second place (a span of four to seven, the two fours
// overlapping: both are read before either is written, and the pixels they share get the same bytes).
enum class EightBlock { Whole, Masked, TwoFours };

// Eight pixels of BlendPixels laid as `block` says, stored unless `store` is false; the result is returned.
template <class Op, bool alpha, BlendForm form, EightBlock block = EightBlock::Whole, bool store = true>
__attribute__((target("avx2"))) inline __m256i BlendPixelsEight(const Op& op, const SpanSources& sources, uint8_t* row,
                                                             int32_t x, __m256i lanes = _mm256_setzero_si256(),
                                                             int32_t secondX = 0) {
    constexpr BlendSource source = form.source;
    constexpr bool readsBuffer = ReadsBuffer<source, form.transparency>;
    constexpr bool pixelTransparency = form.transparency == BlendTransparency::Pixel;
    auto* pixels = reinterpret_cast<int*>(row + 4 * static_cast<int64_t>(x));
    const auto* buffer = reinterpret_cast<const int*>(sources.buffer + x);
    const int64_t secondOn = static_cast<int64_t>(secondX) - x;  // in pixels
    const auto load = [&](const int* address) __attribute__((target("avx2"))) {
        if constexpr (block == EightBlock::Masked) return _mm256_maskload_epi32(address, lanes);
        if constexpr (block == EightBlock::TwoFours) {
            return _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(address + secondOn)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(address)));
        }
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(address));
    };
    const __m256i d = load(pixels);
    const __m256i entries = readsBuffer ? load(buffer) : _mm256_setzero_si256();
    const __m256i s = source == BlendSource::Flat ? _mm256_set1_epi32(static_cast<int32_t>(sources.flat)) : entries;
    const __m256i t = pixelTransparency ? entries : _mm256_set1_epi32(static_cast<int32_t>(sources.style << 24));
    __m256i result = op.template Blend8<alpha, form>(d, s, t);
    if constexpr (form.transparency == BlendTransparency::StyleMasked) {
        const __m256i out = _mm256_srai_epi32(entries, 31);
        result = _mm256_or_si256(_mm256_and_si256(out, d), _mm256_andnot_si256(out, result));
    }
    if constexpr (block == EightBlock::Masked) {
        _mm256_maskstore_epi32(pixels, lanes, result);
    } else if constexpr (block == EightBlock::TwoFours) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + secondOn), _mm256_extracti128_si256(result, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), _mm256_castsi256_si128(result));
    } else if constexpr (store) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels), result);
    }
    return result;
}

// The lanes of an eight-pixel block that hold a span's last `count` (1 to 7) pixels.
__attribute__((target("avx2"))) inline __m256i TailLanes8(int32_t count) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// How the eight-pixel blocks cover a whole span of `count` pixels: a span of eight or more in blocks of
// eight, the last one to seven pixels as one whole block ending at the span's end, whose destination is
// loaded before the blocks it overlaps are written and which is stored last (its results for the pixels they
// share are theirs, worked from the same bytes); a span of four to seven as two fours, the second ending at
// the span's end; a shorter one as one masked block.
enum class SpanBlocks { None, Masked, TwoFours, Eights, EightsOverlapped };
constexpr SpanBlocks GetSpanBlocks(int32_t count) {
    return count >= 8   ? (count % 8 == 0 ? SpanBlocks::Eights : SpanBlocks::EightsOverlapped)
           : count >= 4 ? SpanBlocks::TwoFours
           : count > 0  ? SpanBlocks::Masked
                        : SpanBlocks::None;
}

// BlendPixels over [x, endX) in the blocks `blocks` names, which must be those of its length; `eights`, when
// not 0, is the number of eight-pixel blocks of such a span (ceil(length / 8)), so that a row of up to a few
// blocks runs without a loop. The sources are taken by value, so that the stores to the row cannot be thought
// to change them and the source's term of a flat colour is worked out once for the range.
template <class Op, bool alpha, BlendForm form, SpanBlocks blocks, int32_t eights = 0>
__attribute__((target("avx2"))) inline void BlendPixelsInBlocks(const Op& op, const SpanSources sources, uint8_t* row,
                                                                int32_t x, int32_t endX) {
    if constexpr (blocks == SpanBlocks::Masked) {
        BlendPixelsEight<Op, alpha, form, EightBlock::Masked>(op, sources, row, x, TailLanes8(endX - x));
    } else if constexpr (blocks == SpanBlocks::TwoFours) {
        BlendPixelsEight<Op, alpha, form, EightBlock::TwoFours>(op, sources, row, x, _mm256_setzero_si256(), endX - 4);
    } else if constexpr (blocks == SpanBlocks::Eights) {
        if constexpr (eights != 0) {
            for (int32_t i = 0; i < eights; ++i) BlendPixelsEight<Op, alpha, form>(op, sources, row, x + 8 * i);
        } else {
            for (; x < endX; x += 8) BlendPixelsEight<Op, alpha, form>(op, sources, row, x);
        }
    } else if constexpr (blocks == SpanBlocks::EightsOverlapped) {
        const int32_t last = endX - 8;
        const __m256i result = BlendPixelsEight<Op, alpha, form, EightBlock::Whole, false>(op, sources, row, last);
        if constexpr (eights != 0) {
            for (int32_t i = 0; i < eights - 1; ++i) BlendPixelsEight<Op, alpha, form>(op, sources, row, x + 8 * i);
        } else {
            for (; x < last; x += 8) BlendPixelsEight<Op, alpha, form>(op, sources, row, x);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 4 * static_cast<int64_t>(last)), result);
    }
}

// BlendPixels eight pixels at a step from x on, as far as eight remain; returns where it stopped. With
// `whole`, the last one to seven pixels go too, as GetSpanBlocks says, and endX is returned.
template <class Op, bool alpha, BlendForm form, bool whole = false>
__attribute__((target("avx2"))) int32_t BlendPixelsWide(const Op& op, const SpanSources sources, uint8_t* row,
                                                        int32_t x, int32_t endX) {
    if constexpr (whole) {
        switch (GetSpanBlocks(endX - x)) {
        case SpanBlocks::None: break;
        case SpanBlocks::Masked: BlendPixelsInBlocks<Op, alpha, form, SpanBlocks::Masked>(op, sources, row, x, endX); break;
        case SpanBlocks::TwoFours:
            BlendPixelsInBlocks<Op, alpha, form, SpanBlocks::TwoFours>(op, sources, row, x, endX);
            break;
        case SpanBlocks::Eights: BlendPixelsInBlocks<Op, alpha, form, SpanBlocks::Eights>(op, sources, row, x, endX); break;
        case SpanBlocks::EightsOverlapped:
            BlendPixelsInBlocks<Op, alpha, form, SpanBlocks::EightsOverlapped>(op, sources, row, x, endX);
            break;
        }
        return endX;
    }
    for (; endX - x >= 8; x += 8) BlendPixelsEight<Op, alpha, form>(op, sources, row, x);
    return x;
}

// Eight pixels of BlendCoveragePixels from x by their coverage bytes c (one in the low byte of each lane);
// masked entries count as coverage 0. With `lanes` (a span's last one to seven pixels) only the lanes it
// sets are read and written, so nothing past the span's end is touched.
template <class Op, bool alpha, BlendForm form, bool partial = false>
__attribute__((target("avx2"))) inline void BlendCoverageEight(const Op& op, const SpanSources& sources, uint8_t* row,
                                                               int32_t x, __m256i c,
                                                               __m256i lanes = _mm256_setzero_si256()) {
    constexpr BlendSource source = form.source;
    constexpr bool readsBuffer = ReadsBuffer<source, form.transparency>;
    constexpr bool pixelTransparency = form.transparency == BlendTransparency::Pixel;
    auto* pixels = reinterpret_cast<int*>(row + 4 * static_cast<int64_t>(x));
    const auto* buffer = reinterpret_cast<const int*>(sources.buffer + x);
    const auto load = [lanes](const int* address) __attribute__((target("avx2"))) {
        return partial ? _mm256_maskload_epi32(address, lanes)
                       : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(address));
    };
    const __m256i entries = readsBuffer ? load(buffer) : _mm256_setzero_si256();
    const __m256i s = source == BlendSource::Flat ? _mm256_set1_epi32(static_cast<int32_t>(sources.flat)) : entries;
    const __m256i t = pixelTransparency ? entries : _mm256_set1_epi32(static_cast<int32_t>(sources.style << 24));
    if constexpr (form.transparency == BlendTransparency::StyleMasked) {
        c = _mm256_andnot_si256(_mm256_srai_epi32(entries, 31), c);
    }
    const __m256i result = op.template BlendCoverage8<alpha, form>(load(pixels), s, t, c);
    if constexpr (partial) {
        _mm256_maskstore_epi32(pixels, lanes, result);
    } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels), result);
    }
}

// BlendCoveragePixels over [x, endX) eight pixels at a step, the last one to seven as one masked block.
// Eight uncovered pixels are passed over with one test. In a fully covered run the coverage is constant, and
// with a flat source or a uniform transparency so are the source's words and the weights, which are then
// worked out once for the run instead of per block (the sources are taken by value, so that the stores to
// the row cannot be thought to change them).
template <class Op, bool alpha, BlendForm form>
__attribute__((target("avx2"))) void BlendCoveragePixelsWide(const Op& op, const SpanSources sources,
                                                             const uint8_t* coverage, uint8_t* row, int32_t x,
                                                             int32_t endX) {
    const __m256i fullCoverage = _mm256_set1_epi32(255);
    // Eight coverage bytes from x; those past the span's end lie inside the buffer and are cut off below.
    const auto blockAt = [coverage](int32_t from) {
        uint64_t block;
        std::memcpy(&block, coverage + from, 8);
        return block;
    };
    while (endX - x >= 8) {
        const uint64_t block = blockAt(x);
        if (block == 0) {
            x += 8;
        } else if (block == ~uint64_t{0}) {
            do {
                BlendCoverageEight<Op, alpha, form>(op, sources, row, x, fullCoverage);
                x += 8;
            } while (endX - x >= 8 && blockAt(x) == ~uint64_t{0});
        } else {
            const __m256i c = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<int64_t>(block)));
            BlendCoverageEight<Op, alpha, form>(op, sources, row, x, c);
            x += 8;
        }
    }
    const int32_t count = endX - x;
    if (count == 0) return;
    const uint64_t block = blockAt(x) & (~uint64_t{0} >> (64 - 8 * count));
    if (block == 0) return;
    const __m256i c = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<int64_t>(block)));
    BlendCoverageEight<Op, alpha, form, true>(op, sources, row, x, c, TailLanes8(count));
}

}  // namespace blend_detail

// The span arithmetic over [firstX, endX) of the row. `gated`: after a coverage fold, pixels without
// coverage stay as they are.
template <class Op, bool alpha, BlendSource source, BlendTransparency transparency, bool vector, bool gated = false>
void BlendPixels(const Context& context, uint8_t* row, int32_t firstX, int32_t endX) {
    using namespace blend_detail;
    constexpr bool readsBuffer = ReadsBuffer<source, transparency>;
    constexpr bool masked = transparency == BlendTransparency::StyleMasked;
    constexpr bool pixelTransparency = transparency == BlendTransparency::Pixel;
    constexpr BlendForm form{source, transparency};
    const Op op(context);
    const SpanSources sources = GetSpanSources<transparency>(context);
    const uint32_t* second = context.transparencySpanBuffer;
    int32_t x = firstX;
    if constexpr (vector && HasFourPixelBlend<Op, alpha, form>) {
        // The folded members' gate has no eight-pixel form; no folded operator has eight-pixel forms.
        if constexpr (!gated && HasEightPixelBlend<Op, alpha, form>) {
            if (HasAvx2(context)) {
                // The whole range in eight-pixel blocks, the next row asked for ahead.
                if (context.referenceRoads == 0) {
                    PrefetchNextRowPixels(context, row, firstX, endX);
                    BlendPixelsWide<Op, alpha, form, true>(op, sources, row, x, endX);
                    return;
                }
                x = BlendPixelsWide<Op, alpha, form>(op, sources, row, x, endX);
            }
        }
        const __m128i flat = _mm_set1_epi32(static_cast<int32_t>(sources.flat));
        const __m128i style = _mm_set1_epi32(static_cast<int32_t>(sources.style << 24));
        // Four pixels: d, their entries and their coverage bytes (gated only) to the result.
        const auto blendFour = [&](__m128i d, __m128i entries, uint32_t block) {
            __m128i uncovered = _mm_setzero_si128();
            if constexpr (gated) {
                const __m128i zero = _mm_setzero_si128();
                const __m128i bytes = _mm_cvtsi32_si128(static_cast<int32_t>(block));
                const __m128i c = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
                uncovered = _mm_cmpeq_epi32(c, zero);
            }
            const __m128i s = source == BlendSource::Flat ? flat : entries;
            __m128i result = op.template Blend4<alpha, form>(d, s, pixelTransparency ? entries : style);
            if constexpr (masked || gated) {
                const __m128i out = masked ? _mm_or_si128(_mm_srai_epi32(entries, 31), uncovered) : uncovered;
                result = _mm_or_si128(_mm_and_si128(out, d), _mm_andnot_si128(out, result));
            }
            return result;
        };
        // The last one to three pixels go as a block padded with zeros (uncovered pixels when gated), in the
        // same loop, so its constants are made once.
        for (; x < endX; x += 4) {
            uint8_t* pixels = row + 4 * static_cast<int64_t>(x);
            const int32_t count = endX - x;
            if (count >= 4) {
                uint32_t block = 0;
                if constexpr (gated) {
                    std::memcpy(&block, context.coverageBuffer + x, 4);
                    if (block == 0) continue;
                }
                const __m128i entries = readsBuffer ? LoadPixels(sources.buffer + x) : _mm_setzero_si128();
                StorePixels(pixels, blendFour(LoadPixels(pixels), entries, block));
            } else {
                const uint32_t block = gated ? LoadCoverageTail(context.coverageBuffer + x, count) : 0;
                const __m128i entries = readsBuffer ? LoadPixelTail(sources.buffer + x, count) : _mm_setzero_si128();
                StorePixelTail(pixels, blendFour(LoadPixelTail(pixels, count), entries, block), count);
            }
        }
        return;
    }
    for (; x < endX; ++x) {
        if (gated && context.coverageBuffer[x] == 0) continue;
        const uint32_t entry = readsBuffer ? sources.buffer[x] : 0;
        if (masked && entry >> 24 >= 128) continue;
        const uint32_t s = source == BlendSource::Flat ? sources.flat : entry;
        uint32_t t = pixelTransparency ? entry >> 24 : sources.style;
        if constexpr (ReadsSecondBuffer<Op>) t = second[x] >> 24;
        WritePixel(row, x, op.template Blend<alpha, form>(ReadPixel(row, x), s, t));
    }
}

// The whole-pixel mix of a flat member by the colour's own transparency (Flat, FlatAlpha) made ready once for
// many rows, as a box's rows are: each row's range comes out as BlendPixels leaves it, in its AVX2 form. For
// the callers that have checked the processor's AVX2 and that referenceRoads is clear.
template <class Op, bool alpha>
    requires HasEightPixelBlend<Op, alpha, BlendForm{BlendSource::Flat, BlendTransparency::Colour}>
class FlatRowMix {
public:
    explicit FlatRowMix(const Context& context)
        : op_(context), sources_(blend_detail::GetSpanSources<BlendTransparency::Colour>(context)) {}

    // The row's range in the blocks GetSpanBlocks gives its length (`eights` as BlendPixelsInBlocks takes it).
    template <blend_detail::SpanBlocks blocks, int32_t eights = 0>
    __attribute__((target("avx2"))) void Mix(uint8_t* row, int32_t firstX, int32_t endX) const {
        blend_detail::BlendPixelsInBlocks<Op, alpha, Form, blocks, eights>(op_, sources_, row, firstX, endX);
    }

private:
    static constexpr BlendForm Form{BlendSource::Flat, BlendTransparency::Colour};
    const Op op_;
    const blend_detail::SpanSources sources_;
};

// The coverage arithmetic of an operator that mixes by coverage itself; masked entries count as coverage 0.
template <class Op, bool alpha, BlendSource source, BlendTransparency transparency, bool vector>
void BlendCoveragePixels(const Context& context, uint8_t* row, int32_t firstX, int32_t endX) {
    using namespace blend_detail;
    static_assert(Op::ownCoverage);
    constexpr bool readsBuffer = ReadsBuffer<source, transparency>;
    constexpr bool masked = transparency == BlendTransparency::StyleMasked;
    constexpr bool pixelTransparency = transparency == BlendTransparency::Pixel;
    constexpr BlendForm form{source, transparency};
    const Op op(context);
    const SpanSources sources = GetSpanSources<transparency>(context);
    const uint8_t* coverage = context.coverageBuffer;
    const uint32_t* second = context.transparencySpanBuffer;
    int32_t x = firstX;
    if constexpr (vector && HasFourPixelCoverage<Op, alpha, form>) {
        const __m128i flat = _mm_set1_epi32(static_cast<int32_t>(sources.flat));
        const __m128i style = _mm_set1_epi32(static_cast<int32_t>(sources.style << 24));
        const __m128i zero = _mm_setzero_si128();
        const __m128i fullCoverage = _mm_set1_epi32(255);
        if (context.referenceRoads == 0) PrefetchNextRowPixels(context, row, firstX, endX);
        if constexpr (HasEightPixelCoverage<Op, alpha, form>) {
            // The whole range in eight-pixel blocks where the processor has them.
            if (HasAvx2(context) && context.referenceRoads == 0) {
                return BlendCoveragePixelsWide<Op, alpha, form>(op, sources, coverage, row, x, endX);
            }
        }
        // Four pixels: d, their entries and their four coverage bytes to the result.
        const auto coverFour = [&](__m128i d, __m128i entries, uint32_t block) {
            const __m128i s = source == BlendSource::Flat ? flat : entries;
            __m128i c = _mm_cvtsi32_si128(static_cast<int32_t>(block));
            c = _mm_unpacklo_epi16(_mm_unpacklo_epi8(c, zero), zero);
            if constexpr (masked) c = _mm_andnot_si128(_mm_srai_epi32(entries, 31), c);
            return op.template BlendCoverage4<alpha, form>(d, s, pixelTransparency ? entries : style, c);
        };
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
                for (int32_t i = 0; i < 16; i += 4) {
                    uint8_t* pixels = row + 4 * static_cast<int64_t>(x + i);
                    const __m128i entries = readsBuffer ? LoadPixels(sources.buffer + x + i) : zero;
                    const __m128i s = source == BlendSource::Flat ? flat : entries;
                    StorePixels(pixels, op.template BlendCoverage4<alpha, form>(LoadPixels(pixels), s,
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
            const __m128i entries = readsBuffer ? LoadPixels(sources.buffer + x) : zero;
            StorePixels(pixels, coverFour(LoadPixels(pixels), entries, block));
        }
        if (x < endX) {
            // The last one to three pixels as a block padded with uncovered pixels.
            const int32_t count = endX - x;
            const uint32_t block = LoadCoverageTail(coverage + x, count);
            if (block == 0) return;
            uint8_t* pixels = row + 4 * static_cast<int64_t>(x);
            const __m128i entries = readsBuffer ? LoadPixelTail(sources.buffer + x, count) : zero;
            StorePixelTail(pixels, coverFour(LoadPixelTail(pixels, count), entries, block), count);
            return;
        }
    }
    for (; x < endX; ++x) {
        const uint32_t entry = readsBuffer ? sources.buffer[x] : 0;
        const uint32_t c = masked && entry >> 24 >= 128 ? 0 : coverage[x];
        const uint32_t s = source == BlendSource::Flat ? sources.flat : entry;
        uint32_t t = pixelTransparency ? entry >> 24 : sources.style;
        if constexpr (ReadsSecondBuffer<Op>) t = second[x] >> 24;
        WritePixel(row, x, op.template BlendCoverage<alpha, form>(ReadPixel(row, x), s, t, c));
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
        BlendPixels<Op, alpha, BlendSource::Buffer, BlendTransparency::Pixel, vector, true>(context, row, firstX,
                                                                                            endX);
    }
}

template <class Op, bool alpha, bool vector = true>
void BlendCoverageUniformMember(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    if constexpr (Op::ownCoverage) {
        BlendCoveragePixels<Op, alpha, BlendSource::Buffer, BlendTransparency::Style, vector>(context, row, firstX,
                                                                                              endX);
    } else {
        FoldCoverageIntoStyleTransparency(context, firstX, endX);
        BlendPixels<Op, alpha, BlendSource::Buffer, BlendTransparency::Pixel, vector, true>(context, row, firstX,
                                                                                            endX);
    }
}

template <class Op, bool alpha, bool vector = true>
void BlendCoverageUniformMaskedMember(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    if constexpr (Op::ownCoverage) {
        BlendCoveragePixels<Op, alpha, BlendSource::Buffer, BlendTransparency::StyleMasked, vector>(context, row,
                                                                                                    firstX, endX);
    } else {
        FoldCoverageIntoStyleTransparencyMasked(context, firstX, endX);
        BlendPixels<Op, alpha, BlendSource::Buffer, BlendTransparency::Pixel, vector, true>(context, row, firstX,
                                                                                            endX);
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
        BlendPixels<Op, alpha, BlendSource::Flat, BlendTransparency::Pixel, vector, true>(context, row, firstX, endX);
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
        BlendPixels<Op, alpha, BlendSource::Flat, BlendTransparency::Pixel, vector, true>(context, row, firstX, endX);
    }
}

}  // namespace gravure
