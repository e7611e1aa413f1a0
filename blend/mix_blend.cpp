/*
 * Binds the mix and mask-stamp operators to the member templates, one plain function per fill form
 * and pixel format. Each function passes its arguments on unchanged and fixes two things at
 * compile time: the operator, which holds the pixel arithmetic, and a bool saying whether the
 * fourth byte is a transparency to be composited. No state is kept here; a call works only from
 * the context and row it is given. The bool follows the Alpha suffix except in BlendMixSpan and
 * BlendMixFlatByTransparencyFill, which pass true without it.
 */
#include "blend/mix_blend.h"

namespace gravure {

// Fails the build if a vector method changes so that it is no longer detected. MaskOperator is
// checked for Blend4 alone, as it has no four-pixel coverage method.
static_assert(HasFourPixelBlend<MixOperator, false, BlendForm{}> && HasFourPixelCoverage<MixOperator, false, BlendForm{}> &&
              HasFourPixelBlend<MaskOperator, false, BlendForm{}>);
// The negated test records that the mask stamp has no Blend8; adding one means changing this line
// too.
static_assert(HasEightPixelBlend<MixOperator, false, BlendForm{}> &&
              HasEightPixelCoverage<MixOperator, false, BlendForm{}> &&
              !HasEightPixelBlend<MaskOperator, false, BlendForm{}>);

// With true the fourth byte is scaled by t at either format: 0 stays 0, while 255 under t = 128
// becomes H(65535, 32896) >> 8 = 128.
void BlendMixSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    BlendSpanMember<MixOperator, true>(context, row, firstX, endX, y);
}
void BlendMixSpanUniform(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    BlendSpanUniformMember<MixOperator, false>(context, row, firstX, endX, y);
}
void BlendMixSpanUniformAlpha(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    BlendSpanUniformMember<MixOperator, true>(context, row, firstX, endX, y);
}
void BlendMixSpanUniformMasked(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    BlendSpanUniformMaskedMember<MixOperator, false>(context, row, firstX, endX, y);
}
void BlendMixSpanUniformMaskedAlpha(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    BlendSpanUniformMaskedMember<MixOperator, true>(context, row, firstX, endX, y);
}
// A coverage of 0 gives weight 0 and leaves the pixel as it was. With c = 128 and t = 0 the weight
// is 32895, so a channel of 200 over 0 gives 100.
void BlendMixCoverage(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    BlendCoverageMember<MixOperator, false>(context, row, firstX, endX, y);
}
void BlendMixCoverageAlpha(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    BlendCoverageMember<MixOperator, true>(context, row, firstX, endX, y);
}
void BlendMixCoverageUniform(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    BlendCoverageUniformMember<MixOperator, false>(context, row, firstX, endX, y);
}
void BlendMixCoverageUniformAlpha(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    BlendCoverageUniformMember<MixOperator, true>(context, row, firstX, endX, y);
}
void BlendMixCoverageUniformMasked(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    BlendCoverageUniformMaskedMember<MixOperator, false>(context, row, firstX, endX, y);
}
void BlendMixCoverageUniformMaskedAlpha(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    BlendCoverageUniformMaskedMember<MixOperator, true>(context, row, firstX, endX, y);
}

// MixOperator ignores its BlendForm, so the flat members share the span members' arithmetic and
// need no precomputed colour in the operator.
void BlendMixFlat(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    BlendFlatMember<MixOperator, false>(context, row, firstX, endX, y);
}
void BlendMixFlatAlpha(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    BlendFlatMember<MixOperator, true>(context, row, firstX, endX, y);
}
// Passes true for both formats, as BlendMixSpan does; the coverage pair below needs separate
// instantiations.
void BlendMixFlatByTransparencyFill(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    BlendFlatByTransparencyFillMember<MixOperator, true>(context, row, firstX, endX, y);
}
void BlendMixFlatCoverage(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    BlendFlatCoverageMember<MixOperator, false>(context, row, firstX, endX, y);
}
void BlendMixFlatCoverageAlpha(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    BlendFlatCoverageMember<MixOperator, true>(context, row, firstX, endX, y);
}
void BlendMixFlatCoverageByTransparencyFill(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    BlendFlatCoverageByTransparencyFillMember<MixOperator, false>(context, row, firstX, endX, y);
}
void BlendMixFlatCoverageByTransparencyFillAlpha(Context& context, uint8_t* row, int32_t firstX, int32_t endX,
                                                 int32_t y) {
    BlendFlatCoverageByTransparencyFillMember<MixOperator, true>(context, row, firstX, endX, y);
}

// With false a stamped pixel takes the entry's fourth byte as well, whereas the coverage version
// keeps the destination's.
void BlendMaskSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    BlendSpanMember<MaskOperator, false>(context, row, firstX, endX, y);
}
void BlendMaskSpanAlpha(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    BlendSpanMember<MaskOperator, true>(context, row, firstX, endX, y);
}
// Entries of 128 and above get weight 0. Below that, full coverage gives weight 65535, which still
// yields the entry's exact colour bytes after the shift.
void BlendMaskCoverage(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    BlendCoverageMember<MaskOperator, false>(context, row, firstX, endX, y);
}
void BlendMaskCoverageAlpha(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    BlendCoverageMember<MaskOperator, true>(context, row, firstX, endX, y);
}

}  // namespace gravure
