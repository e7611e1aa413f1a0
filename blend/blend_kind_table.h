// BlendKindTable: every blend kind's routines, by BlendKind, each member named where it is set.
#pragma once

#include "blend/adjust_underneath.h"
#include "blend/blend_kinds.h"
#include "blend/contrast_brightness_blends.h"
#include "blend/divide_blends.h"
#include "blend/hue_blend.h"
#include "blend/light_blends.h"
#include "blend/luminance_blends.h"
#include "blend/mix_blend.h"
#include "blend/set_luminance_blends.h"
#include "blend/soft_light_saturation_blends.h"
#include "blend/stained_glass_blends.h"
#include "blend/tone_blend.h"
#include "blend/value_blend.h"
#include "raster/placeholders.h"
#include "raster/span_selection.h"

namespace gravure {

namespace blend_kind_detail {

// A named constant of the ordinary span routine type, so it can stand in a table wherever a real
// routine could and the code that picks a member needs no special case. It marks the combinations
// a kind does not support: all eight flat routines of the two tone kinds, through NoFlatMembers,
// and their eight uniform table members, through ToneTable. Members that are optional are treated
// differently and hold nullptr, as the row starts and finishSetup do; keep the two apart, because
// null there means that nothing extra is to be done, not that the combination is invalid.
constexpr SpanRoutine RaiseInvalidSpan = RaiseInvalidScanlineRoutine<SpanRoutine>;

// Every table member one routine; every flat member one routine, the default fill starts and `finish`.
constexpr BlendTableMembers EveryTableMember(SpanRoutine routine) {
    // The twelve members are the product of three choices: span or coverage, then plain, uniform
    // or uniform masked, then without or with the Alpha ending, so 2 x 3 x 2. Designated
    // initialisers must follow the order in which BlendTableMembers declares its fields, and a
    // field that is left out compiles without an error and takes its default. A member added to
    // the structure therefore has to be added here, in ToneTable and in each row of BlendKindTable
    // that is written out by hand, or it stays without a routine in those places.
    return {
        .span = routine,
        .spanAlpha = routine,
        .spanUniform = routine,
        .spanUniformAlpha = routine,
        .spanUniformMasked = routine,
        .spanUniformMaskedAlpha = routine,
        .coverage = routine,
        .coverageAlpha = routine,
        .coverageUniform = routine,
        .coverageUniformAlpha = routine,
        .coverageUniformMasked = routine,
        .coverageUniformMaskedAlpha = routine,
    };
}
// Gives a complete set of flat members from a single routine, evaluated at compile time like the
// table that takes it in. The finish argument may be left out and is then null, which matches the
// rows of BlendKindTable: only the adjust kind names a finishSetup there,
// BuildAdjustUnderneathChain. NoFlatMembers is the use made of it below, with RaiseInvalidSpan as
// the routine and no finish, so a tone kind has no set-up step to run either. The routine is
// stored as given and is not checked, so a null one would end up in all eight places.
constexpr FlatBlendMembers EveryFlatMember(SpanRoutine routine, SpanSetupRoutine finish = nullptr) {
    // Eight of the eleven members take the routine: with or without coverage, with or without the
    // transparency fill, with or without the Alpha ending, so 2 x 2 x 2. The two row starts are
    // not span routines and cannot take it, so they are null, which keeps the default fill start.
    // In BlendKindTable only multiply and screen name row starts of their own, for the Alpha forms
    // of flat and flatCoverage; a kind that needs them has to be written out in full, since this
    // helper offers no way to pass them.
    return {
        .flat = routine,
        .flatAlpha = routine,
        .flatCoverage = routine,
        .flatCoverageAlpha = routine,
        .flatByTransparencyFill = routine,
        .flatByTransparencyFillAlpha = routine,
        .flatCoverageByTransparencyFill = routine,
        .flatCoverageByTransparencyFillAlpha = routine,
        .flatRowStartAlpha = nullptr,
        .flatCoverageRowStartAlpha = nullptr,
        .finishSetup = finish,
    };
}


// The tone kinds: no flat routines (their fill styles raise before any member is read), and uniform forms
// that work only under style bit 30, where the row takes the plain routines.
constexpr FlatBlendMembers NoFlatMembers = EveryFlatMember(RaiseInvalidSpan);
// Builds the table half of a tone kind from its four real routines and puts RaiseInvalidSpan in
// the remaining eight members. BlendKindTone and BlendKindToneMixed both go through it, so the
// rule about uniform forms is stated once and cannot differ between them. All four parameters have
// the same type, so the compiler accepts them in any order: the two span routines come first, then
// the two coverage routines, and in each pair the Alpha form is second. Exchanging spanAlpha and
// coverage, for instance, would build cleanly and show only as wrong output.
constexpr BlendTableMembers ToneTable(SpanRoutine span, SpanRoutine spanAlpha, SpanRoutine coverage,
                                      SpanRoutine coverageAlpha) {
    // The four arguments land in span, spanAlpha, coverage and coverageAlpha; every member with
    // Uniform in its name gets the placeholder, masked or not. For BlendKindTone this means .span
    // is BlendToneSpan and .coverageAlpha is BlendToneCoverageAlpha, while .spanUniform and
    // .coverageUniformMasked are both RaiseInvalidSpan. A uniform routine written for a tone kind
    // would have no effect until it is also passed in and set here. The placeholder is named
    // explicitly in each member because a field left out would be null instead, and a call through
    // it would be undefined behaviour.
    return {
        .span = span,
        .spanAlpha = spanAlpha,
        .spanUniform = RaiseInvalidSpan,
        .spanUniformAlpha = RaiseInvalidSpan,
        .spanUniformMasked = RaiseInvalidSpan,
        .spanUniformMaskedAlpha = RaiseInvalidSpan,
        .coverage = coverage,
        .coverageAlpha = coverageAlpha,
        .coverageUniform = RaiseInvalidSpan,
        .coverageUniformAlpha = RaiseInvalidSpan,
        .coverageUniformMasked = RaiseInvalidSpan,
        .coverageUniformMaskedAlpha = RaiseInvalidSpan,
    };
}

}  // namespace blend_kind_detail

// In the order of BlendKind.
inline constexpr BlendKindMembers BlendKindTable[BlendKindCount] = {
    {
        // BlendKindMix
        .table = {
            .span = BlendMixSpan,
            .spanAlpha = BlendMixSpan,  // one routine for both formats
            .spanUniform = BlendMixSpanUniform,
            .spanUniformAlpha = BlendMixSpanUniformAlpha,
            .spanUniformMasked = BlendMixSpanUniformMasked,
            .spanUniformMaskedAlpha = BlendMixSpanUniformMaskedAlpha,
            .coverage = BlendMixCoverage,
            .coverageAlpha = BlendMixCoverageAlpha,
            .coverageUniform = BlendMixCoverageUniform,
            .coverageUniformAlpha = BlendMixCoverageUniformAlpha,
            .coverageUniformMasked = BlendMixCoverageUniformMasked,
            .coverageUniformMaskedAlpha = BlendMixCoverageUniformMaskedAlpha,
        },
        .flat = {
            .flat = BlendMixFlat,
            .flatAlpha = BlendMixFlatAlpha,
            .flatCoverage = BlendMixFlatCoverage,
            .flatCoverageAlpha = BlendMixFlatCoverageAlpha,
            .flatByTransparencyFill = BlendMixFlatByTransparencyFill,
            .flatByTransparencyFillAlpha = BlendMixFlatByTransparencyFill,  // one routine for both formats
            .flatCoverageByTransparencyFill = BlendMixFlatCoverageByTransparencyFill,
            .flatCoverageByTransparencyFillAlpha = BlendMixFlatCoverageByTransparencyFillAlpha,
            .flatRowStartAlpha = nullptr,
            .flatCoverageRowStartAlpha = nullptr,
            .finishSetup = nullptr,
        },
    },
    {
        // BlendKindMultiply
        .table = {
            .span = BlendMultiplySpan,
            .spanAlpha = BlendMultiplySpanAlpha,
            .spanUniform = BlendMultiplySpanUniform,
            .spanUniformAlpha = BlendMultiplySpanUniformAlpha,
            .spanUniformMasked = BlendMultiplySpanUniformMasked,
            .spanUniformMaskedAlpha = BlendMultiplySpanUniformMaskedAlpha,
            .coverage = BlendMultiplyCoverage,
            .coverageAlpha = BlendMultiplyCoverageAlpha,
            .coverageUniform = BlendMultiplyCoverageUniform,
            .coverageUniformAlpha = BlendMultiplyCoverageUniformAlpha,
            .coverageUniformMasked = BlendMultiplyCoverageUniformMasked,
            .coverageUniformMaskedAlpha = BlendMultiplyCoverageUniformMaskedAlpha,
        },
        .flat = {
            .flat = BlendMultiplyFlat,
            .flatAlpha = BlendMultiplyFlatAlpha,
            .flatCoverage = BlendMultiplyFlatCoverage,
            .flatCoverageAlpha = BlendMultiplyFlatCoverageAlpha,
            .flatByTransparencyFill = BlendMultiplyFlatByTransparencyFill,
            .flatByTransparencyFillAlpha = BlendMultiplyFlatByTransparencyFillAlpha,
            .flatCoverageByTransparencyFill = BlendMultiplyFlatCoverageByTransparencyFill,
            .flatCoverageByTransparencyFillAlpha = BlendMultiplyFlatCoverageByTransparencyFillAlpha,
            .flatRowStartAlpha = StartBlendMultiplyFlatRowAlpha,
            .flatCoverageRowStartAlpha = StartBlendMultiplyFlatRowCoverageAlpha,
            .finishSetup = nullptr,
        },
    },
    {
        // BlendKindScreen
        .table = {
            .span = BlendScreenSpan,
            .spanAlpha = BlendScreenSpanAlpha,
            .spanUniform = BlendScreenSpanUniform,
            .spanUniformAlpha = BlendScreenSpanUniformAlpha,
            .spanUniformMasked = BlendScreenSpanUniformMasked,
            .spanUniformMaskedAlpha = BlendScreenSpanUniformMaskedAlpha,
            .coverage = BlendScreenCoverage,
            .coverageAlpha = BlendScreenCoverageAlpha,
            .coverageUniform = BlendScreenCoverageUniform,
            .coverageUniformAlpha = BlendScreenCoverageUniformAlpha,
            .coverageUniformMasked = BlendScreenCoverageUniformMasked,
            .coverageUniformMaskedAlpha = BlendScreenCoverageUniformMaskedAlpha,
        },
        .flat = {
            .flat = BlendScreenFlat,
            .flatAlpha = BlendScreenFlatAlpha,
            .flatCoverage = BlendScreenFlatCoverage,
            .flatCoverageAlpha = BlendScreenFlatCoverageAlpha,
            .flatByTransparencyFill = BlendScreenFlatByTransparencyFill,
            .flatByTransparencyFillAlpha = BlendScreenFlatByTransparencyFillAlpha,
            .flatCoverageByTransparencyFill = BlendScreenFlatCoverageByTransparencyFill,
            .flatCoverageByTransparencyFillAlpha = BlendScreenFlatCoverageByTransparencyFillAlpha,
            .flatRowStartAlpha = StartBlendScreenFlatRowAlpha,
            .flatCoverageRowStartAlpha = StartBlendScreenFlatRowCoverageAlpha,
            .finishSetup = nullptr,
        },
    },
    {
        // BlendKindContrast
        .table = {
            .span = BlendContrastSpan,
            .spanAlpha = BlendContrastSpanAlpha,
            .spanUniform = BlendContrastSpanUniform,
            .spanUniformAlpha = BlendContrastSpanUniformAlpha,
            .spanUniformMasked = BlendContrastSpanUniformMasked,
            .spanUniformMaskedAlpha = BlendContrastSpanUniformMaskedAlpha,
            .coverage = BlendContrastCoverage,
            .coverageAlpha = BlendContrastCoverageAlpha,
            .coverageUniform = BlendContrastCoverageUniform,
            .coverageUniformAlpha = BlendContrastCoverageUniformAlpha,
            .coverageUniformMasked = BlendContrastCoverageUniformMasked,
            .coverageUniformMaskedAlpha = BlendContrastCoverageUniformMaskedAlpha,
        },
        .flat = {
            .flat = BlendContrastFlat,
            .flatAlpha = BlendContrastFlatAlpha,
            .flatCoverage = BlendContrastFlatCoverage,
            .flatCoverageAlpha = BlendContrastFlatCoverageAlpha,
            .flatByTransparencyFill = BlendContrastFlatByTransparencyFill,
            .flatByTransparencyFillAlpha = BlendContrastFlatByTransparencyFillAlpha,
            .flatCoverageByTransparencyFill = BlendContrastFlatCoverageByTransparencyFill,
            .flatCoverageByTransparencyFillAlpha = BlendContrastFlatCoverageByTransparencyFillAlpha,
            .flatRowStartAlpha = nullptr,
            .flatCoverageRowStartAlpha = nullptr,
            .finishSetup = nullptr,
        },
    },
    {
        // BlendKindSaturation
        .table = {
            .span = BlendSaturationSpan,
            .spanAlpha = BlendSaturationSpanAlpha,
            .spanUniform = BlendSaturationSpanUniform,
            .spanUniformAlpha = BlendSaturationSpanUniformAlpha,
            .spanUniformMasked = BlendSaturationSpanUniformMasked,
            .spanUniformMaskedAlpha = BlendSaturationSpanUniformMaskedAlpha,
            .coverage = BlendSaturationCoverage,
            .coverageAlpha = BlendSaturationCoverageAlpha,
            .coverageUniform = BlendSaturationCoverageUniform,
            .coverageUniformAlpha = BlendSaturationCoverageUniformAlpha,
            .coverageUniformMasked = BlendSaturationCoverageUniformMasked,
            .coverageUniformMaskedAlpha = BlendSaturationCoverageUniformMaskedAlpha,
        },
        .flat = {
            .flat = BlendSaturationFlat,
            .flatAlpha = BlendSaturationFlatAlpha,
            .flatCoverage = BlendSaturationFlatCoverage,
            .flatCoverageAlpha = BlendSaturationFlatCoverageAlpha,
            .flatByTransparencyFill = BlendSaturationFlatByTransparencyFill,
            .flatByTransparencyFillAlpha = BlendSaturationFlatByTransparencyFillAlpha,
            .flatCoverageByTransparencyFill = BlendSaturationFlatCoverageByTransparencyFill,
            .flatCoverageByTransparencyFillAlpha = BlendSaturationFlatCoverageByTransparencyFillAlpha,
            .flatRowStartAlpha = nullptr,
            .flatCoverageRowStartAlpha = nullptr,
            .finishSetup = nullptr,
        },
    },
    {
        // BlendKindMultiplyLuminance
        .table = {
            .span = BlendMultiplyLuminanceSpan,
            .spanAlpha = BlendMultiplyLuminanceSpanAlpha,
            .spanUniform = BlendMultiplyLuminanceSpanUniform,
            .spanUniformAlpha = BlendMultiplyLuminanceSpanUniformAlpha,
            .spanUniformMasked = BlendMultiplyLuminanceSpanUniformMasked,
            .spanUniformMaskedAlpha = BlendMultiplyLuminanceSpanUniformMaskedAlpha,
            .coverage = BlendMultiplyLuminanceCoverage,
            .coverageAlpha = BlendMultiplyLuminanceCoverageAlpha,
            .coverageUniform = BlendMultiplyLuminanceCoverageUniform,
            .coverageUniformAlpha = BlendMultiplyLuminanceCoverageUniformAlpha,
            .coverageUniformMasked = BlendMultiplyLuminanceCoverageUniformMasked,
            .coverageUniformMaskedAlpha = BlendMultiplyLuminanceCoverageUniformMaskedAlpha,
        },
        .flat = {
            .flat = BlendMultiplyLuminanceFlat,
            .flatAlpha = BlendMultiplyLuminanceFlatAlpha,
            .flatCoverage = BlendMultiplyLuminanceFlatCoverage,
            .flatCoverageAlpha = BlendMultiplyLuminanceFlatCoverageAlpha,
            .flatByTransparencyFill = BlendMultiplyLuminanceFlatByTransparencyFill,
            .flatByTransparencyFillAlpha = BlendMultiplyLuminanceFlatByTransparencyFillAlpha,
            .flatCoverageByTransparencyFill = BlendMultiplyLuminanceFlatCoverageByTransparencyFill,
            .flatCoverageByTransparencyFillAlpha = BlendMultiplyLuminanceFlatCoverageByTransparencyFillAlpha,
            .flatRowStartAlpha = nullptr,
            .flatCoverageRowStartAlpha = nullptr,
            .finishSetup = nullptr,
        },
    },
    {
        // BlendKindScreenLuminance
        .table = {
            .span = BlendScreenLuminanceSpan,
            .spanAlpha = BlendScreenLuminanceSpanAlpha,
            .spanUniform = BlendScreenLuminanceSpanUniform,
            .spanUniformAlpha = BlendScreenLuminanceSpanUniformAlpha,
            .spanUniformMasked = BlendScreenLuminanceSpanUniformMasked,
            .spanUniformMaskedAlpha = BlendScreenLuminanceSpanUniformMaskedAlpha,
            .coverage = BlendScreenLuminanceCoverage,
            .coverageAlpha = BlendScreenLuminanceCoverageAlpha,
            .coverageUniform = BlendScreenLuminanceCoverageUniform,
            .coverageUniformAlpha = BlendScreenLuminanceCoverageUniformAlpha,
            .coverageUniformMasked = BlendScreenLuminanceCoverageUniformMasked,
            .coverageUniformMaskedAlpha = BlendScreenLuminanceCoverageUniformMaskedAlpha,
        },
        .flat = {
            .flat = BlendScreenLuminanceFlat,
            .flatAlpha = BlendScreenLuminanceFlatAlpha,
            .flatCoverage = BlendScreenLuminanceFlatCoverage,
            .flatCoverageAlpha = BlendScreenLuminanceFlatCoverageAlpha,
            .flatByTransparencyFill = BlendScreenLuminanceFlatByTransparencyFill,
            .flatByTransparencyFillAlpha = BlendScreenLuminanceFlatByTransparencyFillAlpha,
            .flatCoverageByTransparencyFill = BlendScreenLuminanceFlatCoverageByTransparencyFill,
            .flatCoverageByTransparencyFillAlpha = BlendScreenLuminanceFlatCoverageByTransparencyFillAlpha,
            .flatRowStartAlpha = nullptr,
            .flatCoverageRowStartAlpha = nullptr,
            .finishSetup = nullptr,
        },
    },
    {
        // BlendKindBrightness
        .table = {
            .span = BlendBrightnessSpan,
            .spanAlpha = BlendBrightnessSpanAlpha,
            .spanUniform = BlendBrightnessSpanUniform,
            .spanUniformAlpha = BlendBrightnessSpanUniformAlpha,
            .spanUniformMasked = BlendBrightnessSpanUniformMasked,
            .spanUniformMaskedAlpha = BlendBrightnessSpanUniformMaskedAlpha,
            .coverage = BlendBrightnessCoverage,
            .coverageAlpha = BlendBrightnessCoverageAlpha,
            .coverageUniform = BlendBrightnessCoverageUniform,
            .coverageUniformAlpha = BlendBrightnessCoverageUniformAlpha,
            .coverageUniformMasked = BlendBrightnessCoverageUniformMasked,
            .coverageUniformMaskedAlpha = BlendBrightnessCoverageUniformMaskedAlpha,
        },
        .flat = {
            .flat = BlendBrightnessFlat,
            .flatAlpha = BlendBrightnessFlatAlpha,
            .flatCoverage = BlendBrightnessFlatCoverage,
            .flatCoverageAlpha = BlendBrightnessFlatCoverageAlpha,
            .flatByTransparencyFill = BlendBrightnessFlatByTransparencyFill,
            .flatByTransparencyFillAlpha = BlendBrightnessFlatByTransparencyFillAlpha,
            .flatCoverageByTransparencyFill = BlendBrightnessFlatCoverageByTransparencyFill,
            .flatCoverageByTransparencyFillAlpha = BlendBrightnessFlatCoverageByTransparencyFillAlpha,
            .flatRowStartAlpha = nullptr,
            .flatCoverageRowStartAlpha = nullptr,
            .finishSetup = nullptr,
        },
    },
    {
        // BlendKindValue
        .table = {
            .span = BlendValueSpan,
            .spanAlpha = BlendValueSpanAlpha,
            .spanUniform = BlendValueSpanUniform,
            .spanUniformAlpha = BlendValueSpanUniformAlpha,
            .spanUniformMasked = BlendValueSpanUniformMasked,
            .spanUniformMaskedAlpha = BlendValueSpanUniformMaskedAlpha,
            .coverage = BlendValueCoverage,
            .coverageAlpha = BlendValueCoverageAlpha,
            .coverageUniform = BlendValueCoverageUniform,
            .coverageUniformAlpha = BlendValueCoverageUniformAlpha,
            .coverageUniformMasked = BlendValueCoverageUniformMasked,
            .coverageUniformMaskedAlpha = BlendValueCoverageUniformMaskedAlpha,
        },
        .flat = {
            .flat = BlendValueFlat,
            .flatAlpha = BlendValueFlatAlpha,
            .flatCoverage = BlendValueFlatCoverage,
            .flatCoverageAlpha = BlendValueFlatCoverageAlpha,
            .flatByTransparencyFill = BlendValueFlatByTransparencyFill,
            .flatByTransparencyFillAlpha = BlendValueFlatByTransparencyFillAlpha,
            .flatCoverageByTransparencyFill = BlendValueFlatCoverageByTransparencyFill,
            .flatCoverageByTransparencyFillAlpha = BlendValueFlatCoverageByTransparencyFillAlpha,
            .flatRowStartAlpha = nullptr,
            .flatCoverageRowStartAlpha = nullptr,
            .finishSetup = nullptr,
        },
    },
    {
        // BlendKindHue
        .table = {
            .span = BlendHueSpan,
            .spanAlpha = BlendHueSpanAlpha,
            .spanUniform = BlendHueSpanUniform,
            .spanUniformAlpha = BlendHueSpanUniformAlpha,
            .spanUniformMasked = BlendHueSpanUniformMasked,
            .spanUniformMaskedAlpha = BlendHueSpanUniformMaskedAlpha,
            .coverage = BlendHueCoverage,
            .coverageAlpha = BlendHueCoverageAlpha,
            .coverageUniform = BlendHueCoverageUniform,
            .coverageUniformAlpha = BlendHueCoverageUniformAlpha,
            .coverageUniformMasked = BlendHueCoverageUniformMasked,
            .coverageUniformMaskedAlpha = BlendHueCoverageUniformMaskedAlpha,
        },
        .flat = {
            .flat = BlendHueFlat,
            .flatAlpha = BlendHueFlatAlpha,
            .flatCoverage = BlendHueFlatCoverage,
            .flatCoverageAlpha = BlendHueFlatCoverageAlpha,
            .flatByTransparencyFill = BlendHueFlatByTransparencyFill,
            .flatByTransparencyFillAlpha = BlendHueFlatByTransparencyFillAlpha,
            .flatCoverageByTransparencyFill = BlendHueFlatCoverageByTransparencyFill,
            .flatCoverageByTransparencyFillAlpha = BlendHueFlatCoverageByTransparencyFillAlpha,
            .flatRowStartAlpha = nullptr,
            .flatCoverageRowStartAlpha = nullptr,
            .finishSetup = nullptr,
        },
    },
    {
        // BlendKindAdjust: one routine per member at both formats. The plain and per-pixel rows adjust by the
        // fill's fourth byte; the uniform row by the value, without running the colour fill.
        .table = {
            .span = BlendAdjustFlatByTransparencyFill,
            .spanAlpha = BlendAdjustFlatByTransparencyFill,
            .spanUniform = BlendAdjustSpanUniform,
            .spanUniformAlpha = BlendAdjustSpanUniform,
            .spanUniformMasked = BlendAdjustSpanUniform,  // no colour fill runs, so nothing masks
            .spanUniformMaskedAlpha = BlendAdjustSpanUniform,
            .coverage = BlendAdjustFlatCoverageByTransparencyFill,
            .coverageAlpha = BlendAdjustFlatCoverageByTransparencyFill,
            .coverageUniform = BlendAdjustCoverageUniform,
            .coverageUniformAlpha = BlendAdjustCoverageUniform,
            .coverageUniformMasked = BlendAdjustCoverageUniformMasked,
            .coverageUniformMaskedAlpha = BlendAdjustCoverageUniformMasked,
        },
        .flat = {
            .flat = BlendAdjustFlat,
            .flatAlpha = BlendAdjustFlat,
            .flatCoverage = BlendAdjustFlatCoverage,
            .flatCoverageAlpha = BlendAdjustFlatCoverage,
            .flatByTransparencyFill = BlendAdjustFlatByTransparencyFill,
            .flatByTransparencyFillAlpha = BlendAdjustFlatByTransparencyFill,
            .flatCoverageByTransparencyFill = BlendAdjustFlatCoverageByTransparencyFill,
            .flatCoverageByTransparencyFillAlpha = BlendAdjustFlatCoverageByTransparencyFill,
            .flatRowStartAlpha = nullptr,
            .flatCoverageRowStartAlpha = nullptr,
            .finishSetup = BuildAdjustUnderneathChain,
        },
    },
    {
        // BlendKindTone
        .table = blend_kind_detail::ToneTable(BlendToneSpan, BlendToneSpanAlpha, BlendToneCoverage,
                                              BlendToneCoverageAlpha),
        .flat = blend_kind_detail::NoFlatMembers,
    },
    {
        // BlendKindToneMixed
        .table = blend_kind_detail::ToneTable(BlendToneMixedSpan, BlendToneMixedSpanAlpha, BlendToneMixedCoverage,
                                              BlendToneMixedCoverageAlpha),
        .flat = blend_kind_detail::NoFlatMembers,
    },
    {
        // BlendKindOverlay
        .table = {
            .span = BlendOverlaySpan,
            .spanAlpha = BlendOverlaySpanAlpha,
            .spanUniform = BlendOverlaySpanUniform,
            .spanUniformAlpha = BlendOverlaySpanUniformAlpha,
            .spanUniformMasked = BlendOverlaySpanUniformMasked,
            .spanUniformMaskedAlpha = BlendOverlaySpanUniformMaskedAlpha,
            .coverage = BlendOverlayCoverage,
            .coverageAlpha = BlendOverlayCoverageAlpha,
            .coverageUniform = BlendOverlayCoverageUniform,
            .coverageUniformAlpha = BlendOverlayCoverageUniformAlpha,
            .coverageUniformMasked = BlendOverlayCoverageUniformMasked,
            .coverageUniformMaskedAlpha = BlendOverlayCoverageUniformMaskedAlpha,
        },
        .flat = {
            .flat = BlendOverlayFlat,
            .flatAlpha = BlendOverlayFlatAlpha,
            .flatCoverage = BlendOverlayFlatCoverage,
            .flatCoverageAlpha = BlendOverlayFlatCoverageAlpha,
            .flatByTransparencyFill = BlendOverlayFlatByTransparencyFill,
            .flatByTransparencyFillAlpha = BlendOverlayFlatByTransparencyFillAlpha,
            .flatCoverageByTransparencyFill = BlendOverlayFlatCoverageByTransparencyFill,
            .flatCoverageByTransparencyFillAlpha = BlendOverlayFlatCoverageByTransparencyFillAlpha,
            .flatRowStartAlpha = nullptr,
            .flatCoverageRowStartAlpha = nullptr,
            .finishSetup = nullptr,
        },
    },
    {
        // BlendKindHardLight
        .table = {
            .span = BlendHardLightSpan,
            .spanAlpha = BlendHardLightSpanAlpha,
            .spanUniform = BlendHardLightSpanUniform,
            .spanUniformAlpha = BlendHardLightSpanUniformAlpha,
            .spanUniformMasked = BlendHardLightSpanUniformMasked,
            .spanUniformMaskedAlpha = BlendHardLightSpanUniformMaskedAlpha,
            .coverage = BlendHardLightCoverage,
            .coverageAlpha = BlendHardLightCoverageAlpha,
            .coverageUniform = BlendHardLightCoverageUniform,
            .coverageUniformAlpha = BlendHardLightCoverageUniformAlpha,
            .coverageUniformMasked = BlendHardLightCoverageUniformMasked,
            .coverageUniformMaskedAlpha = BlendHardLightCoverageUniformMaskedAlpha,
        },
        .flat = {
            .flat = BlendHardLightFlat,
            .flatAlpha = BlendHardLightFlatAlpha,
            .flatCoverage = BlendHardLightFlatCoverage,
            .flatCoverageAlpha = BlendHardLightFlatCoverageAlpha,
            .flatByTransparencyFill = BlendHardLightFlatByTransparencyFill,
            .flatByTransparencyFillAlpha = BlendHardLightFlatByTransparencyFillAlpha,
            .flatCoverageByTransparencyFill = BlendHardLightFlatCoverageByTransparencyFill,
            .flatCoverageByTransparencyFillAlpha = BlendHardLightFlatCoverageByTransparencyFillAlpha,
            .flatRowStartAlpha = nullptr,
            .flatCoverageRowStartAlpha = nullptr,
            .finishSetup = nullptr,
        },
    },
    {
        // BlendKindSoftLight
        .table = {
            .span = BlendSoftLightSpan,
            .spanAlpha = BlendSoftLightSpanAlpha,
            .spanUniform = BlendSoftLightSpanUniform,
            .spanUniformAlpha = BlendSoftLightSpanUniformAlpha,
            .spanUniformMasked = BlendSoftLightSpanUniformMasked,
            .spanUniformMaskedAlpha = BlendSoftLightSpanUniformMaskedAlpha,
            .coverage = BlendSoftLightCoverage,
            .coverageAlpha = BlendSoftLightCoverageAlpha,
            .coverageUniform = BlendSoftLightCoverageUniform,
            .coverageUniformAlpha = BlendSoftLightCoverageUniformAlpha,
            .coverageUniformMasked = BlendSoftLightCoverageUniformMasked,
            .coverageUniformMaskedAlpha = BlendSoftLightCoverageUniformMaskedAlpha,
        },
        .flat = {
            .flat = BlendSoftLightFlat,
            .flatAlpha = BlendSoftLightFlatAlpha,
            .flatCoverage = BlendSoftLightFlatCoverage,
            .flatCoverageAlpha = BlendSoftLightFlatCoverageAlpha,
            .flatByTransparencyFill = BlendSoftLightFlatByTransparencyFill,
            .flatByTransparencyFillAlpha = BlendSoftLightFlatByTransparencyFillAlpha,
            .flatCoverageByTransparencyFill = BlendSoftLightFlatCoverageByTransparencyFill,
            .flatCoverageByTransparencyFillAlpha = BlendSoftLightFlatCoverageByTransparencyFillAlpha,
            .flatRowStartAlpha = nullptr,
            .flatCoverageRowStartAlpha = nullptr,
            .finishSetup = nullptr,
        },
    },
    {
        // BlendKindLuminosity
        .table = {
            .span = BlendLuminositySpan,
            .spanAlpha = BlendLuminositySpanAlpha,
            .spanUniform = BlendLuminositySpanUniform,
            .spanUniformAlpha = BlendLuminositySpanUniformAlpha,
            .spanUniformMasked = BlendLuminositySpanUniformMasked,
            .spanUniformMaskedAlpha = BlendLuminositySpanUniformMaskedAlpha,
            .coverage = BlendLuminosityCoverage,
            .coverageAlpha = BlendLuminosityCoverageAlpha,
            .coverageUniform = BlendLuminosityCoverageUniform,
            .coverageUniformAlpha = BlendLuminosityCoverageUniformAlpha,
            .coverageUniformMasked = BlendLuminosityCoverageUniformMasked,
            .coverageUniformMaskedAlpha = BlendLuminosityCoverageUniformMaskedAlpha,
        },
        .flat = {
            .flat = BlendLuminosityFlat,
            .flatAlpha = BlendLuminosityFlatAlpha,
            .flatCoverage = BlendLuminosityFlatCoverage,
            .flatCoverageAlpha = BlendLuminosityFlatCoverageAlpha,
            .flatByTransparencyFill = BlendLuminosityFlatByTransparencyFill,
            .flatByTransparencyFillAlpha = BlendLuminosityFlatByTransparencyFillAlpha,
            .flatCoverageByTransparencyFill = BlendLuminosityFlatCoverageByTransparencyFill,
            .flatCoverageByTransparencyFillAlpha = BlendLuminosityFlatCoverageByTransparencyFillAlpha,
            .flatRowStartAlpha = nullptr,
            .flatCoverageRowStartAlpha = nullptr,
            .finishSetup = nullptr,
        },
    },
    {
        // BlendKindColour
        .table = {
            .span = BlendColourSpan,
            .spanAlpha = BlendColourSpanAlpha,
            .spanUniform = BlendColourSpanUniform,
            .spanUniformAlpha = BlendColourSpanUniformAlpha,
            .spanUniformMasked = BlendColourSpanUniformMasked,
            .spanUniformMaskedAlpha = BlendColourSpanUniformMaskedAlpha,
            .coverage = BlendColourCoverage,
            .coverageAlpha = BlendColourCoverageAlpha,
            .coverageUniform = BlendColourCoverageUniform,
            .coverageUniformAlpha = BlendColourCoverageUniformAlpha,
            .coverageUniformMasked = BlendColourCoverageUniformMasked,
            .coverageUniformMaskedAlpha = BlendColourCoverageUniformMaskedAlpha,
        },
        .flat = {
            .flat = BlendColourFlat,
            .flatAlpha = BlendColourFlatAlpha,
            .flatCoverage = BlendColourFlatCoverage,
            .flatCoverageAlpha = BlendColourFlatCoverageAlpha,
            .flatByTransparencyFill = BlendColourFlatByTransparencyFill,
            .flatByTransparencyFillAlpha = BlendColourFlatByTransparencyFillAlpha,
            .flatCoverageByTransparencyFill = BlendColourFlatCoverageByTransparencyFill,
            .flatCoverageByTransparencyFillAlpha = BlendColourFlatCoverageByTransparencyFillAlpha,
            .flatRowStartAlpha = nullptr,
            .flatCoverageRowStartAlpha = nullptr,
            .finishSetup = nullptr,
        },
    },
    {
        // BlendKindColourBurn
        .table = {
            .span = BlendColourBurnSpan,
            .spanAlpha = BlendColourBurnSpanAlpha,
            .spanUniform = BlendColourBurnSpanUniform,
            .spanUniformAlpha = BlendColourBurnSpanUniformAlpha,
            .spanUniformMasked = BlendColourBurnSpanUniformMasked,
            .spanUniformMaskedAlpha = BlendColourBurnSpanUniformMaskedAlpha,
            .coverage = BlendColourBurnCoverage,
            .coverageAlpha = BlendColourBurnCoverageAlpha,
            .coverageUniform = BlendColourBurnCoverageUniform,
            .coverageUniformAlpha = BlendColourBurnCoverageUniformAlpha,
            .coverageUniformMasked = BlendColourBurnCoverageUniformMasked,
            .coverageUniformMaskedAlpha = BlendColourBurnCoverageUniformMaskedAlpha,
        },
        .flat = {
            .flat = BlendColourBurnFlat,
            .flatAlpha = BlendColourBurnFlatAlpha,
            .flatCoverage = BlendColourBurnFlatCoverage,
            .flatCoverageAlpha = BlendColourBurnFlatCoverageAlpha,
            .flatByTransparencyFill = BlendColourBurnFlatByTransparencyFill,
            .flatByTransparencyFillAlpha = BlendColourBurnFlatByTransparencyFillAlpha,
            .flatCoverageByTransparencyFill = BlendColourBurnFlatCoverageByTransparencyFill,
            .flatCoverageByTransparencyFillAlpha = BlendColourBurnFlatCoverageByTransparencyFillAlpha,
            .flatRowStartAlpha = nullptr,
            .flatCoverageRowStartAlpha = nullptr,
            .finishSetup = nullptr,
        },
    },
    {
        // BlendKindColourDodge
        .table = {
            .span = BlendColourDodgeSpan,
            .spanAlpha = BlendColourDodgeSpanAlpha,
            .spanUniform = BlendColourDodgeSpanUniform,
            .spanUniformAlpha = BlendColourDodgeSpanUniformAlpha,
            .spanUniformMasked = BlendColourDodgeSpanUniformMasked,
            .spanUniformMaskedAlpha = BlendColourDodgeSpanUniformMaskedAlpha,
            .coverage = BlendColourDodgeCoverage,
            .coverageAlpha = BlendColourDodgeCoverageAlpha,
            .coverageUniform = BlendColourDodgeCoverageUniform,
            .coverageUniformAlpha = BlendColourDodgeCoverageUniformAlpha,
            .coverageUniformMasked = BlendColourDodgeCoverageUniformMasked,
            .coverageUniformMaskedAlpha = BlendColourDodgeCoverageUniformMaskedAlpha,
        },
        .flat = {
            .flat = BlendColourDodgeFlat,
            .flatAlpha = BlendColourDodgeFlatAlpha,
            .flatCoverage = BlendColourDodgeFlatCoverage,
            .flatCoverageAlpha = BlendColourDodgeFlatCoverageAlpha,
            .flatByTransparencyFill = BlendColourDodgeFlatByTransparencyFill,
            .flatByTransparencyFillAlpha = BlendColourDodgeFlatByTransparencyFillAlpha,
            .flatCoverageByTransparencyFill = BlendColourDodgeFlatCoverageByTransparencyFill,
            .flatCoverageByTransparencyFillAlpha = BlendColourDodgeFlatCoverageByTransparencyFillAlpha,
            .flatRowStartAlpha = nullptr,
            .flatCoverageRowStartAlpha = nullptr,
            .finishSetup = nullptr,
        },
    },
};

}  // namespace gravure
