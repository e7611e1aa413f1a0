// Contrast (transparency types 13-15) and brightness (25-27): the fill's colour acts only through its
// luminance. Below 128 contrast flattens the pixel toward mid grey and brightness darkens it toward black; from
// 128 contrast steepens it through an S-curve and brightness lightens it toward white. The transparency eases
// either toward no change.
#pragma once

#include <cstdint>

#include "blend/blend_curve_tables.h"
#include "blend/blend_members.h"
#include "context/colour.h"
#include "context/colour_spaces.h"
#include "context/context.h"

namespace gravure {

// Sums below this are luminances below 128.
inline constexpr uint32_t LuminanceSumMiddle = 0x80000000u;

// The source's luminance sum: the flat members take the colour's, made once per span.
class SourceLuminance {
public:
    // The sum is taken here even when the chosen form reads per-pixel sources. A later change to
    // context.colour is not seen until a new operator is built.
    explicit SourceLuminance(const Context& context)
        : context_(context), flat_(GetPixelLuminanceSum(context, ToPixelColour(context.colour))) {}
    // The form is a template argument, so the choice between the stored sum and a fresh one is
    // fixed for each instantiation. Flat forms ignore s.
    template <BlendForm form>
    uint32_t Of(uint32_t s) const {
        return form.source == BlendSource::Flat ? flat_ : GetPixelLuminanceSum(context_, s);
    }

private:
    // Held by reference for the per-pixel sums, so the context must outlive the operator.
    const Context& context_;
    // Kept at full 32-bit scale because the users shift it differently: by 23 for a level of
    // 0..511, by 24 for a luminance of 0..255.
    uint32_t flat_;
};

// Lowering: a = t + r(L9, 255 - t), each channel 128 + r(c - 128, a), at format 7 the fourth byte r(t_d, a)
// (mid grey laid over the pixel). Raising: the contrast curve of row L - 128 mixed in by 255 - t, at format 7
// on the channel unpremultiplied (limited to the opacity) and premultiplied again.
struct ContrastOperator {
    static constexpr bool ownCoverage = false;
    explicit ContrastOperator(const Context& c) : luminance(c) {}

    // t is a transparency: at 0 the contrast acts in full, at 255 both branches weight the old
    // channel by 255 and the new value by 0.
    template <bool alpha, BlendForm form>
    uint32_t Blend(uint32_t d, uint32_t s, uint32_t t) const {
        const uint32_t sum = luminance.Of<form>(s);
        uint32_t result = d & 0xff000000u;
        if (sum < LuminanceSumMiddle) {
            // The branch keeps sum >> 23 within 0..255, so a cannot pass 255. With level 128 and t
            // 0, a is 128 and a channel of 200 becomes 128 + 72 * 128 / 255, or 164. Level 255
            // gives a = 255, no change, which meets the raising side at the middle.
            const uint32_t a = t + RoundedProduct(sum >> 23, 255 - t);
            // The difference must be signed, since channels below 128 move up toward grey. The OR
            // works because the three colour bytes of result start at zero.
            for (uint32_t i = 0; i < 3; ++i) result |= MoveByFraction(128, static_cast<int32_t>(PixelByte(d, i)) - 128, a) << (8 * i);
            // The old fourth byte is masked out first, as result was seeded with it and an OR
            // would merge the two. The byte holds transparency, so a smaller a leaves the pixel
            // more opaque; at a = 0 it is opaque mid grey.
            if constexpr (alpha) result = (result & 0x00ffffffu) | RoundedProduct(d >> 24, a) << 24;
            return result;
        }
        // The test above guarantees sum >> 24 is 128..255, so the row is 0..127. Moving this
        // lookup ahead of the test would give a row below zero.
        const uint8_t* curve = ContrastCurveTable[(sum >> 24) - 128];
        if constexpr (!alpha) {
            // The weights t and 255 - t add up to 255, so the mix of two bytes stays within a byte
            // and cannot carry into the next channel.
            for (uint32_t i = 0; i < 3; ++i) {
                const uint32_t c = PixelByte(d, i);
                result |= (RoundedProduct(c, t) + RoundedProduct(curve[c], 255 - t)) << (8 * i);
            }
            return result;
        }
        const uint32_t opacity = 255 - (d >> 24);
        // A fully transparent pixel has no colour to recover, and opacity is the divisor below.
        if (opacity == 0) return d;
        for (uint32_t i = 0; i < 3; ++i) {
            // Limiting the channel to the opacity keeps u within the curve's 0..255. At opacity
            // 128 a channel of 64 gives u = (16320 + 64) / 128 = 128, while a channel of 200 is
            // first cut to 128 and gives 255. The cut holds even at t 255.
            const uint32_t c = PixelByte(d, i) < opacity ? PixelByte(d, i) : opacity;
            const uint32_t u = (255 * c + opacity / 2) / opacity;
            // The curve's output is scaled back by the opacity before mixing, so both terms are in
            // premultiplied scale. The fourth byte stays as it was, unlike in the lowering branch.
            result |= (RoundedProduct(c, t) + RoundedProduct(RoundedProduct(curve[u], opacity), 255 - t)) << (8 * i);
        }
        return result;
    }

    SourceLuminance luminance;
};

// Darkening scales each channel (and at format 7 the fourth byte) by the weight 257 k, k = L9 + r(t, 255 - L9);
// lightening moves each channel toward white by m = r(L9 - 256, 255 - t) and scales the format 7 fourth byte
// by 65535 - 257 m. The flat members by a transparency fill form the weights as 16-bit products instead.
struct BrightnessOperator {
    static constexpr bool ownCoverage = false;
    explicit BrightnessOperator(const Context& c) : luminance(c) {}

    // Both directions reduce to one form, channel * weight + lift, with lift 0 when darkening. The
    // branches only choose these two words.
    template <bool alpha, BlendForm form>
    uint32_t Blend(uint32_t d, uint32_t s, uint32_t t) const {
        const uint32_t level = luminance.Of<form>(s) >> 23;  // 0..511
        // The two sides meet without a step: level 255 gives the full weight 65535, and level 256
        // gives lift 0 and so the same weight. Neither changes the pixel.
        const bool darkening = level < 256;
        uint32_t weight, lift = 0;
        if constexpr (IsFlatByFill(form)) {
            if (darkening) {
                // Rounding falls on the word here, not on the byte, so results can differ slightly
                // from the other forms. With level 128 and t 100 the weight is 32896 + 12799 =
                // 45695, against 257 * 178 = 45746 below.
                weight = ChannelWord(level) + WeightedProduct(ChannelWord(t), ChannelWord(255 - level));
                if (weight > 65535) weight = 65535;
            } else {
                lift = WeightedProduct(ChannelWord(255 - t), ChannelWord(level - 256));
            }
        } else if (darkening) {
            weight = ChannelWord(level + RoundedProduct(t, 255 - level));
        } else {
            lift = ChannelWord(RoundedProduct(level - 256, 255 - t));
        }
        // This has to follow the lift, as lightening leaves weight unset until now. Level 384 with
        // t 0 gives lift 32896 and weight 32639; a channel of 100 then becomes (12799 + 32896) >>
        // 8 = 178.
        if (!darkening) weight = InverseWord(lift);
        // The fourth byte is scaled but never lifted, so at format 7 both directions can only make
        // the pixel more opaque, as black or white laid over it would. The other format keeps the
        // byte.
        uint32_t result = alpha ? (WeightedProduct(ChannelWord(d >> 24), weight) >> 8) << 24 : d & 0xff000000u;
        for (uint32_t i = 0; i < 3; ++i) {
            // Weight and lift together never exceed 65535, so the sum stays within a word and its
            // top byte within its channel. At weight 65535 the truncation costs at most one step
            // of the word, and the channel byte comes back unchanged.
            result |= ((WeightedProduct(ChannelWord(PixelByte(d, i)), weight) + lift) >> 8) << (8 * i);
        }
        return result;
    }

    SourceLuminance luminance;
};

// The constants come in pairs: false instantiates the operator for format 6, true for format 7,
// where the fourth byte is a transparency and the colours are premultiplied.
inline constexpr SpanRoutine BlendContrastSpan = BlendSpanMember<ContrastOperator, false>;
inline constexpr SpanRoutine BlendContrastSpanAlpha = BlendSpanMember<ContrastOperator, true>;
inline constexpr SpanRoutine BlendContrastSpanUniform = BlendSpanUniformMember<ContrastOperator, false>;
inline constexpr SpanRoutine BlendContrastSpanUniformAlpha = BlendSpanUniformMember<ContrastOperator, true>;
inline constexpr SpanRoutine BlendContrastSpanUniformMasked = BlendSpanUniformMaskedMember<ContrastOperator, false>;
inline constexpr SpanRoutine BlendContrastSpanUniformMaskedAlpha = BlendSpanUniformMaskedMember<ContrastOperator, true>;
inline constexpr SpanRoutine BlendContrastCoverage = BlendCoverageMember<ContrastOperator, false>;
inline constexpr SpanRoutine BlendContrastCoverageAlpha = BlendCoverageMember<ContrastOperator, true>;
inline constexpr SpanRoutine BlendContrastCoverageUniform = BlendCoverageUniformMember<ContrastOperator, false>;
inline constexpr SpanRoutine BlendContrastCoverageUniformAlpha = BlendCoverageUniformMember<ContrastOperator, true>;
inline constexpr SpanRoutine BlendContrastCoverageUniformMasked =
    BlendCoverageUniformMaskedMember<ContrastOperator, false>;
inline constexpr SpanRoutine BlendContrastCoverageUniformMaskedAlpha =
    BlendCoverageUniformMaskedMember<ContrastOperator, true>;
inline constexpr SpanRoutine BlendContrastFlat = BlendFlatMember<ContrastOperator, false>;
inline constexpr SpanRoutine BlendContrastFlatAlpha = BlendFlatMember<ContrastOperator, true>;
inline constexpr SpanRoutine BlendContrastFlatCoverage = BlendFlatCoverageMember<ContrastOperator, false>;
inline constexpr SpanRoutine BlendContrastFlatCoverageAlpha = BlendFlatCoverageMember<ContrastOperator, true>;
// Contrast has no separate arithmetic for these forms; its Blend only asks the form where the
// luminance comes from.
inline constexpr SpanRoutine BlendContrastFlatByTransparencyFill =
    BlendFlatByTransparencyFillMember<ContrastOperator, false>;
inline constexpr SpanRoutine BlendContrastFlatByTransparencyFillAlpha =
    BlendFlatByTransparencyFillMember<ContrastOperator, true>;
inline constexpr SpanRoutine BlendContrastFlatCoverageByTransparencyFill =
    BlendFlatCoverageByTransparencyFillMember<ContrastOperator, false>;
inline constexpr SpanRoutine BlendContrastFlatCoverageByTransparencyFillAlpha =
    BlendFlatCoverageByTransparencyFillMember<ContrastOperator, true>;

// The same set of members as for contrast, so the two operators must keep the same Blend signature
// and constructor.
inline constexpr SpanRoutine BlendBrightnessSpan = BlendSpanMember<BrightnessOperator, false>;
inline constexpr SpanRoutine BlendBrightnessSpanAlpha = BlendSpanMember<BrightnessOperator, true>;
inline constexpr SpanRoutine BlendBrightnessSpanUniform = BlendSpanUniformMember<BrightnessOperator, false>;
inline constexpr SpanRoutine BlendBrightnessSpanUniformAlpha = BlendSpanUniformMember<BrightnessOperator, true>;
inline constexpr SpanRoutine BlendBrightnessSpanUniformMasked = BlendSpanUniformMaskedMember<BrightnessOperator, false>;
inline constexpr SpanRoutine BlendBrightnessSpanUniformMaskedAlpha =
    BlendSpanUniformMaskedMember<BrightnessOperator, true>;
inline constexpr SpanRoutine BlendBrightnessCoverage = BlendCoverageMember<BrightnessOperator, false>;
inline constexpr SpanRoutine BlendBrightnessCoverageAlpha = BlendCoverageMember<BrightnessOperator, true>;
inline constexpr SpanRoutine BlendBrightnessCoverageUniform = BlendCoverageUniformMember<BrightnessOperator, false>;
inline constexpr SpanRoutine BlendBrightnessCoverageUniformAlpha = BlendCoverageUniformMember<BrightnessOperator, true>;
inline constexpr SpanRoutine BlendBrightnessCoverageUniformMasked =
    BlendCoverageUniformMaskedMember<BrightnessOperator, false>;
inline constexpr SpanRoutine BlendBrightnessCoverageUniformMaskedAlpha =
    BlendCoverageUniformMaskedMember<BrightnessOperator, true>;
inline constexpr SpanRoutine BlendBrightnessFlat = BlendFlatMember<BrightnessOperator, false>;
inline constexpr SpanRoutine BlendBrightnessFlatAlpha = BlendFlatMember<BrightnessOperator, true>;
inline constexpr SpanRoutine BlendBrightnessFlatCoverage = BlendFlatCoverageMember<BrightnessOperator, false>;
inline constexpr SpanRoutine BlendBrightnessFlatCoverageAlpha = BlendFlatCoverageMember<BrightnessOperator, true>;
// A change to the 16-bit weights in Blend has to be checked against these forms apart from the
// rest, since they do not share the byte-rounded path.
inline constexpr SpanRoutine BlendBrightnessFlatByTransparencyFill =
    BlendFlatByTransparencyFillMember<BrightnessOperator, false>;
inline constexpr SpanRoutine BlendBrightnessFlatByTransparencyFillAlpha =
    BlendFlatByTransparencyFillMember<BrightnessOperator, true>;
inline constexpr SpanRoutine BlendBrightnessFlatCoverageByTransparencyFill =
    BlendFlatCoverageByTransparencyFillMember<BrightnessOperator, false>;
inline constexpr SpanRoutine BlendBrightnessFlatCoverageByTransparencyFillAlpha =
    BlendFlatCoverageByTransparencyFillMember<BrightnessOperator, true>;

}  // namespace gravure
