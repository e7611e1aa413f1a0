// Luminosity (transparency types 52-54) and colour (55-57), the non-separable blends built on one operation:
// a colour given a new luminance and clipped back into range. Luminosity gives the destination the fill's
// luminance, colour gives the fill the destination's. Mixed in by the transparency; at PixelFormat 7
// composited in premultiplied form as overlay is.
#pragma once

#include <algorithm>
#include <cstdint>

#include "blend/blend_members.h"
#include "blend/light_blends.h"
#include "context/context.h"
#include "tables/weight_tables.h"

namespace gravure {

namespace set_luminance_detail {

// Three channel words in pixel order: blue, green, red.
struct ChannelWords {
    // Signed, because the shift in SetLuminanceClipped subtracts a difference that may be
    // negative. The values themselves stay within 0 to 65535.
    int32_t w[3];
};

// Leaves out the fourth byte, which Blend handles by itself. A pixel 0x00ff8000 gives the words 0,
// 32896 and 65535.
inline ChannelWords WordsOf(uint32_t pixel) {
    return {{static_cast<int32_t>(ChannelWord(PixelByte(pixel, 0))), static_cast<int32_t>(ChannelWord(PixelByte(pixel, 1))),
             static_cast<int32_t>(ChannelWord(PixelByte(pixel, 2)))}};
}

// Fixed weights 0.11, 0.59 and 0.30 of blue, green and red in units of 2^-16.
inline int32_t Lum(const ChannelWords& k) {
    // The weights add up to 65535, so the sum cannot pass a word. Each product is rounded down on
    // its own, so the result can fall a little short: white gives 7208 + 38665 + 19659 = 65532.
    return static_cast<int32_t>(WeightedProduct(static_cast<uint32_t>(k.w[0]), 7209) +
                                WeightedProduct(static_cast<uint32_t>(k.w[1]), 38666) +
                                WeightedProduct(static_cast<uint32_t>(k.w[2]), 19660));
}

// The index is the high byte of a distance between the luminance and an extreme channel. The
// weights keep that distance below about 0.89 of the range, so the index reaches at most 228, even
// when rounded.
inline uint32_t Reciprocal(int32_t k) { return ColourReciprocalTable[k][0]; }

// SetLumClip: the channels shifted to luminance l, scaled toward it where the minimum would fall below 0 or
// the maximum pass 65535. `rounded` rounds the reciprocal's index (colour), else it is truncated (luminosity).
template <bool rounded>
ChannelWords SetLuminanceClipped(const ChannelWords& k, int32_t target) {
    // Luminance, minimum and maximum of the incoming colour decide which of the three cases
    // applies. The first two cannot both hold, since together they would need x - n to exceed
    // 65535.
    const int32_t l = Lum(k);
    const int32_t n = std::min({k.w[0], k.w[1], k.w[2]});
    const int32_t x = std::max({k.w[0], k.w[1], k.w[2]});
    // Adding 128 before the shift by 8 rounds to the nearest index: a distance of 39900 gives 156
    // when rounded and 155 when truncated.
    constexpr int32_t half = rounded ? 128 : 0;
    ChannelWords b;
    // A plain shift would put the minimum at n - l + target, below 0 here. Pure red has l = 19659
    // and n = 0, so a target of 10000 would send blue and green to -9659. Equality lands exactly
    // on 0 and needs no scaling.
    if (l - n > target) {
        const uint32_t r = Reciprocal((l - n + half) >> 8);
        for (int i = 0; i < 3; ++i) {
            // Measuring from n makes the smallest channel's product 0 and keeps the difference
            // non-negative for the unsigned cast.
            const uint32_t scaled = WeightedProduct(WeightedProduct(static_cast<uint32_t>(k.w[i] - n), target), r);
            b.w[i] = static_cast<int32_t>(overlay_detail::Word(257 * scaled));
        }
    } else if (x - l > 65535 - target) {
        // The mirror case: distances below the maximum are scaled by the room left above the
        // target, then inverted again.
        const uint32_t r = Reciprocal((x - l + half) >> 8);
        for (int i = 0; i < 3; ++i) {
            // The largest channel has distance 0, so it ends at full value whatever the reciprocal
            // is.
            const uint32_t scaled =
                WeightedProduct(WeightedProduct(static_cast<uint32_t>(x - k.w[i]), InverseWord(target)), r);
            b.w[i] = static_cast<int32_t>(InverseWord(overlay_detail::Word(257 * scaled)));
        }
    } else {
        // Both tests failed, so no channel leaves the range. Words 10000, 20000, 30000 have
        // luminance 21898; a target of 25000 moves them to 13102, 23102, 33102, with their
        // differences kept.
        for (int i = 0; i < 3; ++i) b.w[i] = k.w[i] - (l - target);
    }
    return b;
}

}  // namespace set_luminance_detail

// Luminosity B = SetLumClip(D, Lum(S)), colour B = SetLumClip(S, Lum(D)); format 6 mixes B into D by t. At
// format 7 luminosity unpremultiplies D and colour only Lum(D), then B is laid over the pixel and mixed.
template <bool colour>
struct SetLuminanceOperator {
    // There is no BlendCoverage here for the members to call; setting this to true would require
    // one.
    static constexpr bool ownCoverage = false;
    // Takes nothing from the context: both colours reach Blend as arguments, so the operator has
    // no state to keep in step.
    explicit SetLuminanceOperator(const Context&) {}

    // Computes the whole blended colour B first, because each channel of it depends on all three,
    // and only then mixes channel by channel. The BlendForm is ignored, so every form gives the
    // same result for the same arguments.
    template <bool alpha, BlendForm>
    uint32_t Blend(uint32_t d, uint32_t s, uint32_t t) const {
        using namespace set_luminance_detail;
        using overlay_detail::Word;
        const ChannelWords dw = WordsOf(d), sw = WordsOf(s);
        const uint32_t td = d >> 24;
        // Indexed by the fourth byte, 0 to 255. It is looked up at both formats but used only at
        // format 7.
        const uint32_t reciprocal = InverseColourReciprocalTable[td][0];
        ChannelWords b;
        if constexpr (colour) {
            // Luminance is a weighted sum, so unpremultiplying it once stands in, up to rounding,
            // for unpremultiplying three channels. The fill's channels are used as they come.
            int32_t target = Lum(dw);
            if constexpr (alpha) target = static_cast<int32_t>(Word(257 * WeightedProduct(static_cast<uint32_t>(target), reciprocal)));
            b = SetLuminanceClipped<true>(sw, target);
        } else if constexpr (alpha) {
            // Here the destination supplies the channel differences too, so all three channels
            // must be unpremultiplied before the clip tests compare them with the target.
            ChannelWords u;
            for (int i = 0; i < 3; ++i) {
                u.w[i] = static_cast<int32_t>(Word(257 * WeightedProduct(static_cast<uint32_t>(dw.w[i]), reciprocal)));
            }
            b = SetLuminanceClipped<false>(u, Lum(sw));
        } else {
            b = SetLuminanceClipped<false>(dw, Lum(sw));
        }
        // The pixel's own transparency as a word, 0 for opaque; it weighs B against the plain fill
        // colour below.
        const uint32_t tb = ChannelWord(td);
        // Receives the channel index and ignores the second argument, since B already holds the
        // finished channel.
        const auto blend = [&](uint32_t i, uint32_t) -> uint32_t {
            const uint32_t bw = static_cast<uint32_t>(b.w[i]);
            if constexpr (!alpha) return bw;
            // Where the pixel is fully transparent, td = 255, B gets weight 0 and the fill's own
            // colour comes through, to within one unit of the word. Where it is opaque, B does.
            return Word(WeightedProduct(bw, InverseWord(tb)) + WeightedProduct(tb, static_cast<uint32_t>(sw.w[i])));
        };
        // At format 7 the two transparencies multiply: td = 128 and t = 128 give 16512 >> 8 = 64.
        // With t = 255 the fourth byte keeps its value.
        return overlay_detail::MixBlended(d, t, alpha ? WeightedProduct(tb, ChannelWord(t)) >> 8 : td, blend);
    }
};
using LuminosityOperator = SetLuminanceOperator<false>;
using ColourOperator = SetLuminanceOperator<true>;

// In each pair false serves PixelFormat 6 and true PixelFormat 7. Exchanging them would composite
// a fourth byte that format 6 keeps.
inline constexpr SpanRoutine BlendLuminositySpan = BlendSpanMember<LuminosityOperator, false>;
inline constexpr SpanRoutine BlendLuminositySpanAlpha = BlendSpanMember<LuminosityOperator, true>;
inline constexpr SpanRoutine BlendLuminositySpanUniform = BlendSpanUniformMember<LuminosityOperator, false>;
inline constexpr SpanRoutine BlendLuminositySpanUniformAlpha = BlendSpanUniformMember<LuminosityOperator, true>;
inline constexpr SpanRoutine BlendLuminositySpanUniformMasked = BlendSpanUniformMaskedMember<LuminosityOperator, false>;
inline constexpr SpanRoutine BlendLuminositySpanUniformMaskedAlpha =
    BlendSpanUniformMaskedMember<LuminosityOperator, true>;
inline constexpr SpanRoutine BlendLuminosityCoverage = BlendCoverageMember<LuminosityOperator, false>;
inline constexpr SpanRoutine BlendLuminosityCoverageAlpha = BlendCoverageMember<LuminosityOperator, true>;
inline constexpr SpanRoutine BlendLuminosityCoverageUniform = BlendCoverageUniformMember<LuminosityOperator, false>;
inline constexpr SpanRoutine BlendLuminosityCoverageUniformAlpha = BlendCoverageUniformMember<LuminosityOperator, true>;
inline constexpr SpanRoutine BlendLuminosityCoverageUniformMasked =
    BlendCoverageUniformMaskedMember<LuminosityOperator, false>;
inline constexpr SpanRoutine BlendLuminosityCoverageUniformMaskedAlpha =
    BlendCoverageUniformMaskedMember<LuminosityOperator, true>;
// The fill's luminance is worked out again in each Blend call even for a flat fill, as the
// operator stores none.
inline constexpr SpanRoutine BlendLuminosityFlat = BlendFlatMember<LuminosityOperator, false>;
inline constexpr SpanRoutine BlendLuminosityFlatAlpha = BlendFlatMember<LuminosityOperator, true>;
inline constexpr SpanRoutine BlendLuminosityFlatCoverage = BlendFlatCoverageMember<LuminosityOperator, false>;
inline constexpr SpanRoutine BlendLuminosityFlatCoverageAlpha = BlendFlatCoverageMember<LuminosityOperator, true>;
inline constexpr SpanRoutine BlendLuminosityFlatByTransparencyFill =
    BlendFlatByTransparencyFillMember<LuminosityOperator, false>;
inline constexpr SpanRoutine BlendLuminosityFlatByTransparencyFillAlpha =
    BlendFlatByTransparencyFillMember<LuminosityOperator, true>;
inline constexpr SpanRoutine BlendLuminosityFlatCoverageByTransparencyFill =
    BlendFlatCoverageByTransparencyFillMember<LuminosityOperator, false>;
inline constexpr SpanRoutine BlendLuminosityFlatCoverageByTransparencyFillAlpha =
    BlendFlatCoverageByTransparencyFillMember<LuminosityOperator, true>;

// The colour family keeps the fill's channel differences, so a grey fill turns the pixel grey:
// words of 32896 with a target of 20000 all become 20002.
inline constexpr SpanRoutine BlendColourSpan = BlendSpanMember<ColourOperator, false>;
inline constexpr SpanRoutine BlendColourSpanAlpha = BlendSpanMember<ColourOperator, true>;
inline constexpr SpanRoutine BlendColourSpanUniform = BlendSpanUniformMember<ColourOperator, false>;
inline constexpr SpanRoutine BlendColourSpanUniformAlpha = BlendSpanUniformMember<ColourOperator, true>;
inline constexpr SpanRoutine BlendColourSpanUniformMasked = BlendSpanUniformMaskedMember<ColourOperator, false>;
inline constexpr SpanRoutine BlendColourSpanUniformMaskedAlpha = BlendSpanUniformMaskedMember<ColourOperator, true>;
inline constexpr SpanRoutine BlendColourCoverage = BlendCoverageMember<ColourOperator, false>;
inline constexpr SpanRoutine BlendColourCoverageAlpha = BlendCoverageMember<ColourOperator, true>;
inline constexpr SpanRoutine BlendColourCoverageUniform = BlendCoverageUniformMember<ColourOperator, false>;
inline constexpr SpanRoutine BlendColourCoverageUniformAlpha = BlendCoverageUniformMember<ColourOperator, true>;
inline constexpr SpanRoutine BlendColourCoverageUniformMasked = BlendCoverageUniformMaskedMember<ColourOperator, false>;
inline constexpr SpanRoutine BlendColourCoverageUniformMaskedAlpha =
    BlendCoverageUniformMaskedMember<ColourOperator, true>;
// The flat colour members also go through the ordinary Blend, with the rounded reciprocal index.
inline constexpr SpanRoutine BlendColourFlat = BlendFlatMember<ColourOperator, false>;
inline constexpr SpanRoutine BlendColourFlatAlpha = BlendFlatMember<ColourOperator, true>;
inline constexpr SpanRoutine BlendColourFlatCoverage = BlendFlatCoverageMember<ColourOperator, false>;
inline constexpr SpanRoutine BlendColourFlatCoverageAlpha = BlendFlatCoverageMember<ColourOperator, true>;
inline constexpr SpanRoutine BlendColourFlatByTransparencyFill = BlendFlatByTransparencyFillMember<ColourOperator, false>;
inline constexpr SpanRoutine BlendColourFlatByTransparencyFillAlpha =
    BlendFlatByTransparencyFillMember<ColourOperator, true>;
inline constexpr SpanRoutine BlendColourFlatCoverageByTransparencyFill =
    BlendFlatCoverageByTransparencyFillMember<ColourOperator, false>;
inline constexpr SpanRoutine BlendColourFlatCoverageByTransparencyFillAlpha =
    BlendFlatCoverageByTransparencyFillMember<ColourOperator, true>;

}  // namespace gravure
