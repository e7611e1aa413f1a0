// The value blend (transparency types 28-30): each destination pixel takes the fill's luminance as its value
// (its largest channel), keeping hue and saturation, mixed with the old value by the transparency. The
// fourth byte is kept at both formats.
#pragma once

#include <cstdint>

#include "blend/blend_members.h"
#include "context/colour_spaces.h"
#include "context/context.h"
#include "tables/pixel_tables.h"
#include "tables/reciprocal_tables.h"

namespace gravure {

// q = r(L, 255 - t), at format 7 also scaled by the pixel's opacity; V the largest channel; a black pixel
// becomes the grey q, any other has each channel scaled by F = Reciprocal24Table[V] q + GreyPixelTable[t]
// (in units of 2^-24, rounded).
struct ValueOperator {
    static constexpr bool ownCoverage = false;
    explicit ValueOperator(const Context& c)
        : context(c), flatLuminance(GetPixelLuminance(c, ToPixelColour(c.colour))) {}

    template <bool alpha, BlendForm form>
    uint32_t Blend(uint32_t d, uint32_t s, uint32_t t) const {
        const uint32_t luminance = form.source == BlendSource::Flat ? flatLuminance : GetPixelLuminance(context, s);
        uint32_t q = RoundedProduct(luminance, 255 - t);
        if constexpr (alpha) q = RoundedProduct(q, 255 - (d >> 24));
        const uint32_t blue = PixelByte(d, 0), green = PixelByte(d, 1), red = PixelByte(d, 2);
        const uint32_t value = red > green ? (red > blue ? red : blue) : (green > blue ? green : blue);
        if (value == 0) return (d & 0xff000000u) | q * 0x10101u;
        const uint32_t factor = Reciprocal24Table[value] * q + GreyPixelTable[t];
        uint32_t result = d & 0xff000000u;
        for (uint32_t i = 0; i < 3; ++i) result |= ((PixelByte(d, i) * factor + (1u << 23)) >> 24) << (8 * i);
        return result;
    }

    const Context& context;
    uint32_t flatLuminance;
};

inline constexpr SpanRoutine BlendValueSpan = BlendSpanMember<ValueOperator, false>;
inline constexpr SpanRoutine BlendValueSpanAlpha = BlendSpanMember<ValueOperator, true>;
inline constexpr SpanRoutine BlendValueSpanUniform = BlendSpanUniformMember<ValueOperator, false>;
inline constexpr SpanRoutine BlendValueSpanUniformAlpha = BlendSpanUniformMember<ValueOperator, true>;
inline constexpr SpanRoutine BlendValueSpanUniformMasked = BlendSpanUniformMaskedMember<ValueOperator, false>;
inline constexpr SpanRoutine BlendValueSpanUniformMaskedAlpha = BlendSpanUniformMaskedMember<ValueOperator, true>;
inline constexpr SpanRoutine BlendValueCoverage = BlendCoverageMember<ValueOperator, false>;
inline constexpr SpanRoutine BlendValueCoverageAlpha = BlendCoverageMember<ValueOperator, true>;
inline constexpr SpanRoutine BlendValueCoverageUniform = BlendCoverageUniformMember<ValueOperator, false>;
inline constexpr SpanRoutine BlendValueCoverageUniformAlpha = BlendCoverageUniformMember<ValueOperator, true>;
inline constexpr SpanRoutine BlendValueCoverageUniformMasked = BlendCoverageUniformMaskedMember<ValueOperator, false>;
inline constexpr SpanRoutine BlendValueCoverageUniformMaskedAlpha =
    BlendCoverageUniformMaskedMember<ValueOperator, true>;
inline constexpr SpanRoutine BlendValueFlat = BlendFlatMember<ValueOperator, false>;
inline constexpr SpanRoutine BlendValueFlatAlpha = BlendFlatMember<ValueOperator, true>;
inline constexpr SpanRoutine BlendValueFlatCoverage = BlendFlatCoverageMember<ValueOperator, false>;
inline constexpr SpanRoutine BlendValueFlatCoverageAlpha = BlendFlatCoverageMember<ValueOperator, true>;
inline constexpr SpanRoutine BlendValueFlatByTransparencyFill = BlendFlatByTransparencyFillMember<ValueOperator, false>;
inline constexpr SpanRoutine BlendValueFlatByTransparencyFillAlpha =
    BlendFlatByTransparencyFillMember<ValueOperator, true>;
inline constexpr SpanRoutine BlendValueFlatCoverageByTransparencyFill =
    BlendFlatCoverageByTransparencyFillMember<ValueOperator, false>;
inline constexpr SpanRoutine BlendValueFlatCoverageByTransparencyFillAlpha =
    BlendFlatCoverageByTransparencyFillMember<ValueOperator, true>;

}  // namespace gravure
