// The adjust-underneath blend (transparency types 34-36): the destination under the shape goes through the
// host's colour adjustments (tone curves, levels, hue, colourise, temperature, saturation, masks) and is mixed
// with itself as it was by the transparency. The fill supplies only the transparency; both 32-bit formats
// are adjusted as stored and keep their fourth byte.
#pragma once

#include <cstdint>

#include "blend/blend_members.h"
#include "context/context.h"

namespace gravure {

// Builds the tables and stage flags of the pixels underneath for this request: the engine run for a one-pixel
// 24-bit source without luminance graduation, the current fill's adjustment state kept as it was. Wraps the
// span routine in the mask stages when a mask is in force and none is installed yet.
void BuildAdjustUnderneathChain(Context& context);

// One destination pixel through the adjustments underneath, in place: the tables, then the colour stages.
void AdjustUnderneathPixel(const Context& context, uint8_t* pixel);

// Each channel moves from the adjusted a back toward its own c by t: a + r(c - a, t).
struct AdjustOperator {
    static constexpr bool ownCoverage = false;
    explicit AdjustOperator(const Context& c) : context(c) {}

    template <bool, BlendForm>
    uint32_t Blend(uint32_t d, uint32_t, uint32_t t) const {
        if (t == 255) return d;
        const AdjustUnderneathState& state = context.adjustUnderneath;
        uint32_t adjusted = d;
        if (state.chained != 0) {
            AdjustUnderneathPixel(context, reinterpret_cast<uint8_t*>(&adjusted));
        } else {
            adjusted = d & 0xff000000u;
            for (uint32_t i = 0; i < 3; ++i) adjusted |= uint32_t{state.lookupTables[2 - i][PixelByte(d, i)]} << (8 * i);
        }
        uint32_t result = d & 0xff000000u;
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t a = PixelByte(adjusted, i);
            result |= MoveByFraction(a, static_cast<int32_t>(PixelByte(d, i)) - static_cast<int32_t>(a), t) << (8 * i);
        }
        return result;
    }

    const Context& context;
};

// The uniform member runs no colour fill: the value alone says how far to adjust.
inline void BlendAdjustSpanUniform(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    if (context.transparencyValue == 255) return;
    BlendPixels<AdjustOperator, false, BlendSource::Flat, BlendTransparency::Style, true>(context, row, firstX, endX);
}

// One routine per member serves both formats.
inline constexpr SpanRoutine BlendAdjustFlat = BlendFlatMember<AdjustOperator, false>;
inline constexpr SpanRoutine BlendAdjustFlatByTransparencyFill = BlendFlatByTransparencyFillMember<AdjustOperator, false>;
inline constexpr SpanRoutine BlendAdjustFlatCoverage = BlendFlatCoverageMember<AdjustOperator, false>;
inline constexpr SpanRoutine BlendAdjustCoverageUniform = BlendCoverageUniformMember<AdjustOperator, false>;
inline constexpr SpanRoutine BlendAdjustCoverageUniformMasked = BlendCoverageUniformMaskedMember<AdjustOperator, false>;
inline constexpr SpanRoutine BlendAdjustFlatCoverageByTransparencyFill =
    BlendFlatCoverageByTransparencyFillMember<AdjustOperator, false>;

}  // namespace gravure
