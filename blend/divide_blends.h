// Colour burn (transparency types 58-60) and colour dodge (61-63): per channel the destination divided by
// the inverse of the fill, 255 - (255 - d) 255 / s down to 0, or by 255 - s, d 255 / (255 - s) up to 255.
// Mixed by the transparency; at PixelFormat 7 composited in premultiplied form as overlay is.
#pragma once

#include <cstdint>

#include "blend/blend_members.h"
#include "blend/light_blends.h"
#include "context/context.h"
#include "tables/reciprocal_tables.h"

namespace gravure {

// X from the destination word E and the source byte s: burn 0 where e + s <= 255, else
// inv(257 H(inv(E), P(s))); dodge 65535 where e + s >= 255, else 257 H(E, Q(s)); 257 times in 16 bits.
template <bool dodge>
struct DivideOperator {
    static constexpr bool ownCoverage = false;
    // The context is accepted so that the members can build every operator alike. Nothing is kept
    // from it: the result depends on the arguments of Blend alone.
    explicit DivideOperator(const Context&) {}

    // The two operands differ in scale: e is a 16-bit word, while s stays a byte because it
    // indexes the reciprocal tables. Its word form serves only for the limit tests.
    static uint32_t Divide(uint32_t e, uint32_t s) {
        using overlay_detail::Word;
        const uint32_t sw = ChannelWord(s);
        if constexpr (dodge) {
            // Must come before the lookup. At s = 255 the limit is 0, so each e returns here and
            // the entry for a zero divisor is never read. At s = 128 the limit is 257 * 127 =
            // 32639, so a destination byte of 127 or more saturates, while 100 goes on to about
            // 200.
            if (e >= InverseWord(sw)) return 65535;
            return Word(257 * WeightedProduct(e, InverseReciprocalTable[s]));
        } else {
            // The mirror of the dodge test: at s = 0 this holds for each e, white included, so
            // entry 0 of the table is never read. At s = 128 a destination byte of 200 passes, as
            // its inverse 55 is below 128, and ends near 145.
            if (InverseWord(e) >= sw) return 0;
            // Burn divides the distance from white, so the word is inverted before the product and
            // again after it. The inner Word keeps the value in 16 bits, as the outer inversion
            // expects.
            return InverseWord(Word(257 * WeightedProduct(InverseWord(e), ReciprocalTable[s])));
        }
    }

    // Format 6: X mixed in, the fourth byte 0. Format 7: the unpremultiplied E, the blend composited as
    // Y = H(X, inv(Tb)) + H(Tb, S), the fourth byte H(Tb, T) >> 8 (FlatAlpha takes H(H(Tb, T), 65535)).
    template <bool alpha, BlendForm form>
    uint32_t Blend(uint32_t d, uint32_t s, uint32_t t) const {
        using namespace overlay_detail;
        // At format 7 this byte is the pixel's transparency, which both selects the reciprocal for
        // unpremultiplying and weights the fill in the composite. At format 6 it has no effect on
        // the result.
        const uint32_t td = d >> 24;
        const uint32_t tb = ChannelWord(td);
        // MixBlended calls this once for each colour channel with the channel's index and its
        // destination word, and does the mixing by t itself. The lambda therefore returns the
        // blend at full strength.
        const auto blend = [&](uint32_t i, uint32_t dw) -> uint32_t {
            if constexpr (!alpha) return Divide(dw, PixelByte(s, i));
            const uint32_t sw = ChannelWord(PixelByte(s, i));
            // The division is not linear in the destination, so it needs the true colour and not
            // the premultiplied one.
            const uint32_t x = Divide(Unpremultiplied(dw, td), PixelByte(s, i));
            // The pixel's opacity weights the blended colour and its transparency weights the
            // plain fill. With td = 255 the first term vanishes and the fill shows through
            // unblended; with td = 0 only the blend remains.
            return Word(WeightedProduct(x, InverseWord(tb)) + WeightedProduct(tb, sw));
        };
        // At format 6 this zero is what gets stored, whatever the pixel held; LightOperator passes
        // the old byte on instead.
        uint32_t fourth = 0;
        if constexpr (alpha) {
            // The result is transparent only as far as both pixel and fill are. With both bytes
            // 128 the product is 32896 * 32896 >> 16 = 16512, which stores 64.
            const uint32_t product = WeightedProduct(tb, ChannelWord(t));
            // The extra product by 65535 lowers any nonzero word by one, which shows in the stored
            // byte only when the low byte was zero: 16384 would store 64 but becomes 16383 and
            // stores 63. Dropping it as a no-op would change the output of these forms.
            fourth = (IsFlatByColour(form) ? WeightedProduct(product, 65535) : product) >> 8;
        }
        // At t = 255 the blend gets weight 0 and the colour bytes come back unchanged, but the
        // fourth byte is still the one computed above.
        return MixBlended(d, t, fourth, blend);
    }
};
using ColourBurnOperator = DivideOperator<false>;
using ColourDodgeOperator = DivideOperator<true>;

// Burn and dodge share all of Blend and part only inside Divide, so a change to the compositing
// reaches both sets of constants. Unlike LightOperator, this operator offers no Blend4, only the
// per-pixel Blend.
inline constexpr SpanRoutine BlendColourBurnSpan = BlendSpanMember<ColourBurnOperator, false>;
inline constexpr SpanRoutine BlendColourBurnSpanAlpha = BlendSpanMember<ColourBurnOperator, true>;
inline constexpr SpanRoutine BlendColourBurnSpanUniform = BlendSpanUniformMember<ColourBurnOperator, false>;
inline constexpr SpanRoutine BlendColourBurnSpanUniformAlpha = BlendSpanUniformMember<ColourBurnOperator, true>;
inline constexpr SpanRoutine BlendColourBurnSpanUniformMasked = BlendSpanUniformMaskedMember<ColourBurnOperator, false>;
inline constexpr SpanRoutine BlendColourBurnSpanUniformMaskedAlpha =
    BlendSpanUniformMaskedMember<ColourBurnOperator, true>;
inline constexpr SpanRoutine BlendColourBurnCoverage = BlendCoverageMember<ColourBurnOperator, false>;
inline constexpr SpanRoutine BlendColourBurnCoverageAlpha = BlendCoverageMember<ColourBurnOperator, true>;
inline constexpr SpanRoutine BlendColourBurnCoverageUniform = BlendCoverageUniformMember<ColourBurnOperator, false>;
inline constexpr SpanRoutine BlendColourBurnCoverageUniformAlpha = BlendCoverageUniformMember<ColourBurnOperator, true>;
inline constexpr SpanRoutine BlendColourBurnCoverageUniformMasked =
    BlendCoverageUniformMaskedMember<ColourBurnOperator, false>;
inline constexpr SpanRoutine BlendColourBurnCoverageUniformMaskedAlpha =
    BlendCoverageUniformMaskedMember<ColourBurnOperator, true>;
// Flat forms still run the full division for each pixel and channel, as the quotient depends on
// the destination too.
inline constexpr SpanRoutine BlendColourBurnFlat = BlendFlatMember<ColourBurnOperator, false>;
inline constexpr SpanRoutine BlendColourBurnFlatAlpha = BlendFlatMember<ColourBurnOperator, true>;
inline constexpr SpanRoutine BlendColourBurnFlatCoverage = BlendFlatCoverageMember<ColourBurnOperator, false>;
inline constexpr SpanRoutine BlendColourBurnFlatCoverageAlpha = BlendFlatCoverageMember<ColourBurnOperator, true>;
inline constexpr SpanRoutine BlendColourBurnFlatByTransparencyFill =
    BlendFlatByTransparencyFillMember<ColourBurnOperator, false>;
inline constexpr SpanRoutine BlendColourBurnFlatByTransparencyFillAlpha =
    BlendFlatByTransparencyFillMember<ColourBurnOperator, true>;
inline constexpr SpanRoutine BlendColourBurnFlatCoverageByTransparencyFill =
    BlendFlatCoverageByTransparencyFillMember<ColourBurnOperator, false>;
inline constexpr SpanRoutine BlendColourBurnFlatCoverageByTransparencyFillAlpha =
    BlendFlatCoverageByTransparencyFillMember<ColourBurnOperator, true>;

// The same members in the same order as for burn, with the true argument again selecting the
// format 7 composite.
inline constexpr SpanRoutine BlendColourDodgeSpan = BlendSpanMember<ColourDodgeOperator, false>;
inline constexpr SpanRoutine BlendColourDodgeSpanAlpha = BlendSpanMember<ColourDodgeOperator, true>;
inline constexpr SpanRoutine BlendColourDodgeSpanUniform = BlendSpanUniformMember<ColourDodgeOperator, false>;
inline constexpr SpanRoutine BlendColourDodgeSpanUniformAlpha = BlendSpanUniformMember<ColourDodgeOperator, true>;
inline constexpr SpanRoutine BlendColourDodgeSpanUniformMasked =
    BlendSpanUniformMaskedMember<ColourDodgeOperator, false>;
inline constexpr SpanRoutine BlendColourDodgeSpanUniformMaskedAlpha =
    BlendSpanUniformMaskedMember<ColourDodgeOperator, true>;
inline constexpr SpanRoutine BlendColourDodgeCoverage = BlendCoverageMember<ColourDodgeOperator, false>;
inline constexpr SpanRoutine BlendColourDodgeCoverageAlpha = BlendCoverageMember<ColourDodgeOperator, true>;
inline constexpr SpanRoutine BlendColourDodgeCoverageUniform = BlendCoverageUniformMember<ColourDodgeOperator, false>;
inline constexpr SpanRoutine BlendColourDodgeCoverageUniformAlpha =
    BlendCoverageUniformMember<ColourDodgeOperator, true>;
inline constexpr SpanRoutine BlendColourDodgeCoverageUniformMasked =
    BlendCoverageUniformMaskedMember<ColourDodgeOperator, false>;
inline constexpr SpanRoutine BlendColourDodgeCoverageUniformMaskedAlpha =
    BlendCoverageUniformMaskedMember<ColourDodgeOperator, true>;
inline constexpr SpanRoutine BlendColourDodgeFlat = BlendFlatMember<ColourDodgeOperator, false>;
inline constexpr SpanRoutine BlendColourDodgeFlatAlpha = BlendFlatMember<ColourDodgeOperator, true>;
inline constexpr SpanRoutine BlendColourDodgeFlatCoverage = BlendFlatCoverageMember<ColourDodgeOperator, false>;
inline constexpr SpanRoutine BlendColourDodgeFlatCoverageAlpha = BlendFlatCoverageMember<ColourDodgeOperator, true>;
// The form matters to Blend only through IsFlatByColour, and only at format 7; the colour
// arithmetic is the same for all of the constants in this set.
inline constexpr SpanRoutine BlendColourDodgeFlatByTransparencyFill =
    BlendFlatByTransparencyFillMember<ColourDodgeOperator, false>;
inline constexpr SpanRoutine BlendColourDodgeFlatByTransparencyFillAlpha =
    BlendFlatByTransparencyFillMember<ColourDodgeOperator, true>;
inline constexpr SpanRoutine BlendColourDodgeFlatCoverageByTransparencyFill =
    BlendFlatCoverageByTransparencyFillMember<ColourDodgeOperator, false>;
inline constexpr SpanRoutine BlendColourDodgeFlatCoverageByTransparencyFillAlpha =
    BlendFlatCoverageByTransparencyFillMember<ColourDodgeOperator, true>;

}  // namespace gravure
