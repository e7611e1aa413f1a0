// The tone blend (transparency types 37-39): the fill's colour painted after the tone tables lighten or
// darken it, the fourth byte k of each entry being the tone control (below 128 it darkens by 255 - 2k, from
// 128 it lightens by 2k - 255). The mixed tone (40-42, internal) first mixes the colour towards the
// destination by the fill's own transparency and takes the control from the transparency fill.
#pragma once

#include <cstdint>

#include "blend/blend_members.h"
#include "context/context.h"
#include "context/tone_tables.h"

namespace gravure {

namespace tone_detail {

// |2k - 255|: never 0.
constexpr uint32_t ToneStrength(uint32_t k) { return k < 128 ? 255 - 2 * k : 2 * k - 255; }

}  // namespace tone_detail

// `mixed`: s's own fourth byte t_s mixes it towards d first, and t is the transparency fill's control.
// Whole pixels store the toned colour; with coverage each channel moves towards it by c / 255.
template <bool mixed>
struct ToneOperator {
    static constexpr bool ownCoverage = true;
    static constexpr bool secondBuffer = mixed;
    explicit ToneOperator(const Context& c) : context(c) {}

    uint32_t Toned(uint32_t d, uint32_t s, uint32_t k) const {
        const uint32_t own = s >> 24;
        uint32_t result = 0;
        for (uint32_t i = 0; i < 3; ++i) {
            uint32_t c = PixelByte(s, i);
            if (mixed && own != 0) {
                c = MoveByFraction(c, static_cast<int32_t>(PixelByte(d, i)) - static_cast<int32_t>(c), own);
            }
            result |= ApplyTone(context, k, c) << (8 * i);
        }
        return result;
    }

    template <bool alpha, BlendForm>
    uint32_t Blend(uint32_t d, uint32_t s, uint32_t k) const {
        uint32_t fourth = d >> 24;
        if constexpr (alpha) {
            const uint32_t own = mixed ? s >> 24 : 0;
            fourth = own == 0 ? 0
                              : RoundedProduct(RoundedProduct(d >> 24, own), 255 - tone_detail::ToneStrength(k));
        }
        return Toned(d, s, k) | fourth << 24;
    }

    template <bool alpha, BlendForm>
    uint32_t BlendCoverage(uint32_t d, uint32_t s, uint32_t k, uint32_t c) const {
        if (c == 0) return d;
        const uint32_t toned = Toned(d, s, k);
        uint32_t fourth = d >> 24;
        if constexpr (alpha) {
            const uint32_t own = mixed ? s >> 24 : 0;
            const uint32_t opacity =
                own == 0 ? c : RoundedProduct(255 - RoundedProduct(own, 255 - tone_detail::ToneStrength(k)), c);
            fourth -= RoundedProduct(fourth, opacity);
        }
        uint32_t result = fourth << 24;
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t channel = PixelByte(d, i);
            const int32_t delta = static_cast<int32_t>(PixelByte(toned, i)) - static_cast<int32_t>(channel);
            result |= MoveByFraction(channel, delta, c) << (8 * i);
        }
        return result;
    }

    const Context& context;
};
using ToneMixedOperator = ToneOperator<true>;

inline constexpr SpanRoutine BlendToneSpan = BlendSpanMember<ToneOperator<false>, false>;
inline constexpr SpanRoutine BlendToneSpanAlpha = BlendSpanMember<ToneOperator<false>, true>;
inline constexpr SpanRoutine BlendToneCoverage = BlendCoverageMember<ToneOperator<false>, false>;
inline constexpr SpanRoutine BlendToneCoverageAlpha = BlendCoverageMember<ToneOperator<false>, true>;
inline constexpr SpanRoutine BlendToneMixedSpan = BlendSpanMember<ToneMixedOperator, false>;
inline constexpr SpanRoutine BlendToneMixedSpanAlpha = BlendSpanMember<ToneMixedOperator, true>;
inline constexpr SpanRoutine BlendToneMixedCoverage = BlendCoverageMember<ToneMixedOperator, false>;
inline constexpr SpanRoutine BlendToneMixedCoverageAlpha = BlendCoverageMember<ToneMixedOperator, true>;

}  // namespace gravure
