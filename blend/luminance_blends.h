// Multiply and screen by luminance (transparency types 19-21 and 22-24): the destination darkened by the
// fill's luminance Y, or lightened by the grey Y. At PixelFormat 7 a grey layer over the pixel, so the
// fourth byte takes the same factor; at PixelFormat 6 it is kept.
#pragma once

#include <cstdint>

#include "blend/blend_members.h"
#include "context/colour_spaces.h"
#include "context/context.h"

namespace gravure {

namespace luminance_detail {

// Y16 = the saturating sum of H(S, w) with the grey weights; N16 the same of the channels' complements.
inline uint32_t Luminance16(const GreyWeights& weights, uint32_t s) {
    return GetWeightedLuminance(weights, PixelByte(s, 2), PixelByte(s, 1), PixelByte(s, 0));
}
inline uint32_t Darkness16(const GreyWeights& weights, uint32_t s) {
    return GetWeightedLuminance(weights, 255 - PixelByte(s, 2), 255 - PixelByte(s, 1), 255 - PixelByte(s, 0));
}

// Each colour word, and at format 7 the fourth, through one word rule.
template <bool alpha, class Rule>
uint32_t ApplyToWords(uint32_t d, Rule rule) {
    uint32_t result = alpha ? 0 : d & 0xff000000u;
    for (uint32_t i = 0; i < (alpha ? 4u : 3u); ++i) result |= (rule(ChannelWord(PixelByte(d, i))) >> 8) << (8 * i);
    return result;
}

}  // namespace luminance_detail

// The factor m applied as d' = H(D, m) >> 8 (or, with coverage, D - H(...)) per word:
//   span          m = Y16 + H(257 t, 65535 - Y16)
//   uniform       m = H(Y16, 257 (255 - t)) + 257 t
//   coverage      o = H(257 c, 257 (255 - t)), d' = (D - H(o, H(N16, D))) >> 8
//   flat          m = 257 (Y8 + r(t, 255 - Y8))
//   flat coverage d' = (D - H(H(257 c, 257 r(255 - t, 255 - Y8)), D)) >> 8
//   by fill       m = 257 Y8 + H(257 t, 257 (255 - Y8))
//   by fill, cov  d' = (D - H(H(257 c, 257 (255 - Y8)), H(257 (255 - t), D))) >> 8
struct MultiplyLuminanceOperator {
    static constexpr bool ownCoverage = true;
    explicit MultiplyLuminanceOperator(const Context& c)
        : context(c), flatY(GetPixelLuminance(c, ToPixelColour(c.colour))) {}

    template <bool alpha, BlendForm form>
    uint32_t Blend(uint32_t d, uint32_t s, uint32_t t) const {
        using namespace luminance_detail;
        uint32_t m;
        if constexpr (IsFlatByColour(form)) {
            m = ChannelWord(flatY + RoundedProduct(t, 255 - flatY));
        } else if constexpr (IsFlatByFill(form)) {
            m = ChannelWord(flatY) + WeightedProduct(ChannelWord(t), ChannelWord(255 - flatY));
        } else if constexpr (IsUniform(form)) {
            m = WeightedProduct(Luminance16(context.greyWeights, s), ChannelWord(255 - t)) + ChannelWord(t);
        } else {
            const uint32_t y = Luminance16(context.greyWeights, s);
            m = y + WeightedProduct(ChannelWord(t), InverseWord(y));
        }
        return ApplyToWords<alpha>(d, [m](uint32_t dw) { return WeightedProduct(dw, m); });
    }

    template <bool alpha, BlendForm form>
    uint32_t BlendCoverage(uint32_t d, uint32_t s, uint32_t t, uint32_t c) const {
        using namespace luminance_detail;
        if (c == 0) return d;
        const uint32_t cw = ChannelWord(c);
        if constexpr (IsFlatByColour(form)) {
            const uint32_t q = WeightedProduct(cw, ChannelWord(RoundedProduct(255 - t, 255 - flatY)));
            return ApplyToWords<alpha>(d, [q](uint32_t dw) { return dw - WeightedProduct(q, dw); });
        } else if constexpr (IsFlatByFill(form)) {
            const uint32_t q = WeightedProduct(cw, ChannelWord(255 - flatY));
            const uint32_t opacity = ChannelWord(255 - t);
            return ApplyToWords<alpha>(
                d, [q, opacity](uint32_t dw) { return dw - WeightedProduct(q, WeightedProduct(opacity, dw)); });
        } else {
            const uint32_t o = WeightedProduct(cw, ChannelWord(255 - t));
            const uint32_t n = Darkness16(context.greyWeights, s);
            return ApplyToWords<alpha>(
                d, [o, n](uint32_t dw) { return dw - WeightedProduct(o, WeightedProduct(n, dw)); });
        }
    }

    const Context& context;
    uint32_t flatY;  // Y8 of the flat colour
};

// The grey k screened in as d' = (H(D, 65535 - k) + k) >> 8 per colour word; at format 7 the fourth byte
// becomes H(257 t_d, 65535 - k) >> 8:
//   span, uniform  k = H(Y16, 257 (255 - t));  coverage  k = H(H(257 c, 257 (255 - t)), Y16)
//   flat           k = 257 r(Y8, 255 - t);      flat coverage  k = H(257 c, 257 r(Y8, 255 - t))
//   by fill        k = H(257 (255 - t), 257 Y8); by fill, cov  k = H(H(257 c, 257 (255 - t)), 257 Y8)
struct ScreenLuminanceOperator {
    static constexpr bool ownCoverage = true;
    explicit ScreenLuminanceOperator(const Context& c)
        : context(c), flatY(GetPixelLuminance(c, ToPixelColour(c.colour))) {}

    template <bool alpha, BlendForm form>
    uint32_t Blend(uint32_t d, uint32_t s, uint32_t t) const {
        uint32_t k;
        if constexpr (IsFlatByColour(form)) {
            k = ChannelWord(RoundedProduct(flatY, 255 - t));
        } else if constexpr (IsFlatByFill(form)) {
            k = WeightedProduct(ChannelWord(255 - t), ChannelWord(flatY));
        } else {
            k = WeightedProduct(luminance_detail::Luminance16(context.greyWeights, s), ChannelWord(255 - t));
        }
        return Screen<alpha>(d, k);
    }

    template <bool alpha, BlendForm form>
    uint32_t BlendCoverage(uint32_t d, uint32_t s, uint32_t t, uint32_t c) const {
        if (c == 0) return d;
        const uint32_t cw = ChannelWord(c);
        uint32_t k;
        if constexpr (IsFlatByColour(form)) {
            k = WeightedProduct(cw, ChannelWord(RoundedProduct(flatY, 255 - t)));
        } else if constexpr (IsFlatByFill(form)) {
            k = WeightedProduct(WeightedProduct(cw, ChannelWord(255 - t)), ChannelWord(flatY));
        } else {
            k = WeightedProduct(WeightedProduct(cw, ChannelWord(255 - t)),
                                luminance_detail::Luminance16(context.greyWeights, s));
        }
        return Screen<alpha>(d, k);
    }

    template <bool alpha>
    static uint32_t Screen(uint32_t d, uint32_t k) {
        uint32_t result = 0;
        for (uint32_t i = 0; i < 3; ++i) {
            result |= ((WeightedProduct(ChannelWord(PixelByte(d, i)), InverseWord(k)) + k) >> 8) << (8 * i);
        }
        const uint32_t fourth = alpha ? WeightedProduct(ChannelWord(d >> 24), InverseWord(k)) >> 8 : d >> 24;
        return result | fourth << 24;
    }

    const Context& context;
    uint32_t flatY;
};

inline constexpr SpanRoutine BlendMultiplyLuminanceSpan = BlendSpanMember<MultiplyLuminanceOperator, false>;
inline constexpr SpanRoutine BlendMultiplyLuminanceSpanAlpha = BlendSpanMember<MultiplyLuminanceOperator, true>;
inline constexpr SpanRoutine BlendMultiplyLuminanceSpanUniform =
    BlendSpanUniformMember<MultiplyLuminanceOperator, false>;
inline constexpr SpanRoutine BlendMultiplyLuminanceSpanUniformAlpha =
    BlendSpanUniformMember<MultiplyLuminanceOperator, true>;
inline constexpr SpanRoutine BlendMultiplyLuminanceSpanUniformMasked =
    BlendSpanUniformMaskedMember<MultiplyLuminanceOperator, false>;
inline constexpr SpanRoutine BlendMultiplyLuminanceSpanUniformMaskedAlpha =
    BlendSpanUniformMaskedMember<MultiplyLuminanceOperator, true>;
inline constexpr SpanRoutine BlendMultiplyLuminanceCoverage = BlendCoverageMember<MultiplyLuminanceOperator, false>;
inline constexpr SpanRoutine BlendMultiplyLuminanceCoverageAlpha = BlendCoverageMember<MultiplyLuminanceOperator, true>;
inline constexpr SpanRoutine BlendMultiplyLuminanceCoverageUniform =
    BlendCoverageUniformMember<MultiplyLuminanceOperator, false>;
inline constexpr SpanRoutine BlendMultiplyLuminanceCoverageUniformAlpha =
    BlendCoverageUniformMember<MultiplyLuminanceOperator, true>;
inline constexpr SpanRoutine BlendMultiplyLuminanceCoverageUniformMasked =
    BlendCoverageUniformMaskedMember<MultiplyLuminanceOperator, false>;
inline constexpr SpanRoutine BlendMultiplyLuminanceCoverageUniformMaskedAlpha =
    BlendCoverageUniformMaskedMember<MultiplyLuminanceOperator, true>;
inline constexpr SpanRoutine BlendMultiplyLuminanceFlat = BlendFlatMember<MultiplyLuminanceOperator, false>;
inline constexpr SpanRoutine BlendMultiplyLuminanceFlatAlpha = BlendFlatMember<MultiplyLuminanceOperator, true>;
inline constexpr SpanRoutine BlendMultiplyLuminanceFlatCoverage =
    BlendFlatCoverageMember<MultiplyLuminanceOperator, false>;
inline constexpr SpanRoutine BlendMultiplyLuminanceFlatCoverageAlpha =
    BlendFlatCoverageMember<MultiplyLuminanceOperator, true>;
inline constexpr SpanRoutine BlendMultiplyLuminanceFlatByTransparencyFill =
    BlendFlatByTransparencyFillMember<MultiplyLuminanceOperator, false>;
inline constexpr SpanRoutine BlendMultiplyLuminanceFlatByTransparencyFillAlpha =
    BlendFlatByTransparencyFillMember<MultiplyLuminanceOperator, true>;
inline constexpr SpanRoutine BlendMultiplyLuminanceFlatCoverageByTransparencyFill =
    BlendFlatCoverageByTransparencyFillMember<MultiplyLuminanceOperator, false>;
inline constexpr SpanRoutine BlendMultiplyLuminanceFlatCoverageByTransparencyFillAlpha =
    BlendFlatCoverageByTransparencyFillMember<MultiplyLuminanceOperator, true>;

inline constexpr SpanRoutine BlendScreenLuminanceSpan = BlendSpanMember<ScreenLuminanceOperator, false>;
inline constexpr SpanRoutine BlendScreenLuminanceSpanAlpha = BlendSpanMember<ScreenLuminanceOperator, true>;
inline constexpr SpanRoutine BlendScreenLuminanceSpanUniform = BlendSpanUniformMember<ScreenLuminanceOperator, false>;
inline constexpr SpanRoutine BlendScreenLuminanceSpanUniformAlpha =
    BlendSpanUniformMember<ScreenLuminanceOperator, true>;
inline constexpr SpanRoutine BlendScreenLuminanceSpanUniformMasked =
    BlendSpanUniformMaskedMember<ScreenLuminanceOperator, false>;
inline constexpr SpanRoutine BlendScreenLuminanceSpanUniformMaskedAlpha =
    BlendSpanUniformMaskedMember<ScreenLuminanceOperator, true>;
inline constexpr SpanRoutine BlendScreenLuminanceCoverage = BlendCoverageMember<ScreenLuminanceOperator, false>;
inline constexpr SpanRoutine BlendScreenLuminanceCoverageAlpha = BlendCoverageMember<ScreenLuminanceOperator, true>;
inline constexpr SpanRoutine BlendScreenLuminanceCoverageUniform =
    BlendCoverageUniformMember<ScreenLuminanceOperator, false>;
inline constexpr SpanRoutine BlendScreenLuminanceCoverageUniformAlpha =
    BlendCoverageUniformMember<ScreenLuminanceOperator, true>;
inline constexpr SpanRoutine BlendScreenLuminanceCoverageUniformMasked =
    BlendCoverageUniformMaskedMember<ScreenLuminanceOperator, false>;
inline constexpr SpanRoutine BlendScreenLuminanceCoverageUniformMaskedAlpha =
    BlendCoverageUniformMaskedMember<ScreenLuminanceOperator, true>;
inline constexpr SpanRoutine BlendScreenLuminanceFlat = BlendFlatMember<ScreenLuminanceOperator, false>;
inline constexpr SpanRoutine BlendScreenLuminanceFlatAlpha = BlendFlatMember<ScreenLuminanceOperator, true>;
inline constexpr SpanRoutine BlendScreenLuminanceFlatCoverage = BlendFlatCoverageMember<ScreenLuminanceOperator, false>;
inline constexpr SpanRoutine BlendScreenLuminanceFlatCoverageAlpha =
    BlendFlatCoverageMember<ScreenLuminanceOperator, true>;
inline constexpr SpanRoutine BlendScreenLuminanceFlatByTransparencyFill =
    BlendFlatByTransparencyFillMember<ScreenLuminanceOperator, false>;
inline constexpr SpanRoutine BlendScreenLuminanceFlatByTransparencyFillAlpha =
    BlendFlatByTransparencyFillMember<ScreenLuminanceOperator, true>;
inline constexpr SpanRoutine BlendScreenLuminanceFlatCoverageByTransparencyFill =
    BlendFlatCoverageByTransparencyFillMember<ScreenLuminanceOperator, false>;
inline constexpr SpanRoutine BlendScreenLuminanceFlatCoverageByTransparencyFillAlpha =
    BlendFlatCoverageByTransparencyFillMember<ScreenLuminanceOperator, true>;

}  // namespace gravure
