// The hue blend (transparency types 31-33): each destination pixel takes the fill's hue, keeping its own
// saturation and value, mixed in by the source's saturation eased by its transparency. The fourth byte is
// kept at both formats.
#pragma once

#include <cstdint>

#include "blend/blend_members.h"
#include "context/colour_spaces.h"
#include "context/context.h"

namespace gravure {

// w = r(sat_s, 255 - t), at format 7 also scaled by the pixel's opacity; the pixel's saturation and value
// with the source's hue give n, and each channel moves by round((n - c) w / 255).
struct HueOperator {
    static constexpr bool ownCoverage = false;
    explicit HueOperator(const Context& c) : flatHsv(ConvertCurrentColourToHSV(c)) {}

    template <bool alpha, BlendForm form>
    uint32_t Blend(uint32_t d, uint32_t s, uint32_t t) const {
        const uint32_t hsv = form.source == BlendSource::Flat ? flatHsv : ConvertSourcePixelToHSV(PixelBytes(s).bytes);
        uint32_t w = RoundedProduct(GetHsvSaturation(hsv), 255 - t);
        if constexpr (alpha) w = RoundedProduct(w, 255 - (d >> 24));
        if (w == 0) return d;
        const uint32_t kept = GetDestinationPixelSaturationValue(PixelBytes(d).bytes);
        const ChannelTriple n = ConvertHSVToChannels(kept | GetHsvHue(hsv));
        const uint32_t target[3] = {n.blue, n.green, n.red};
        uint32_t result = d & 0xff000000u;
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t c = PixelByte(d, i);
            result |= MoveByFraction(c, static_cast<int32_t>(target[i]) - static_cast<int32_t>(c), w) << (8 * i);
        }
        return result;
    }

    uint32_t flatHsv;
};

inline constexpr SpanRoutine BlendHueSpan = BlendSpanMember<HueOperator, false>;
inline constexpr SpanRoutine BlendHueSpanAlpha = BlendSpanMember<HueOperator, true>;
inline constexpr SpanRoutine BlendHueSpanUniform = BlendSpanUniformMember<HueOperator, false>;
inline constexpr SpanRoutine BlendHueSpanUniformAlpha = BlendSpanUniformMember<HueOperator, true>;
inline constexpr SpanRoutine BlendHueSpanUniformMasked = BlendSpanUniformMaskedMember<HueOperator, false>;
inline constexpr SpanRoutine BlendHueSpanUniformMaskedAlpha = BlendSpanUniformMaskedMember<HueOperator, true>;
inline constexpr SpanRoutine BlendHueCoverage = BlendCoverageMember<HueOperator, false>;
inline constexpr SpanRoutine BlendHueCoverageAlpha = BlendCoverageMember<HueOperator, true>;
inline constexpr SpanRoutine BlendHueCoverageUniform = BlendCoverageUniformMember<HueOperator, false>;
inline constexpr SpanRoutine BlendHueCoverageUniformAlpha = BlendCoverageUniformMember<HueOperator, true>;
inline constexpr SpanRoutine BlendHueCoverageUniformMasked = BlendCoverageUniformMaskedMember<HueOperator, false>;
inline constexpr SpanRoutine BlendHueCoverageUniformMaskedAlpha = BlendCoverageUniformMaskedMember<HueOperator, true>;
inline constexpr SpanRoutine BlendHueFlat = BlendFlatMember<HueOperator, false>;
inline constexpr SpanRoutine BlendHueFlatAlpha = BlendFlatMember<HueOperator, true>;
inline constexpr SpanRoutine BlendHueFlatCoverage = BlendFlatCoverageMember<HueOperator, false>;
inline constexpr SpanRoutine BlendHueFlatCoverageAlpha = BlendFlatCoverageMember<HueOperator, true>;
inline constexpr SpanRoutine BlendHueFlatByTransparencyFill = BlendFlatByTransparencyFillMember<HueOperator, false>;
inline constexpr SpanRoutine BlendHueFlatByTransparencyFillAlpha = BlendFlatByTransparencyFillMember<HueOperator, true>;
inline constexpr SpanRoutine BlendHueFlatCoverageByTransparencyFill =
    BlendFlatCoverageByTransparencyFillMember<HueOperator, false>;
inline constexpr SpanRoutine BlendHueFlatCoverageByTransparencyFillAlpha =
    BlendFlatCoverageByTransparencyFillMember<HueOperator, true>;

}  // namespace gravure
