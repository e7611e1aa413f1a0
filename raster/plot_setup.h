// The plot set-up: per request, the routines of the fill style, pixel format and anti-aliasing mode go into
// the context's routine slots. Also the two fill-style set-up tables and the set-ups of the XOR, flat and
// flat-blend styles.
#pragma once

#include <cstdint>

#include "blend/blend_kinds.h"
#include "context/context.h"
#include "context/export_frame.h"
#include "context/fill_style.h"
#include "context/memory.h"
#include "context/routine_kinds.h"
#include "raster/row_routines.h"
#include "raster/span_selection.h"
#include "tables/table_storage.h"

namespace gravure {

// Once per request, after fillBounds and the changed box are final and before the fill start is called.
void SetUpPlotRoutines(Context& context);
// From the defaults on: no bitmap test and no clip-region wrapping.
void SetUpPlotRoutinesUnclipped(Context& context);

// Whether the request's routines are those of the anti-aliased road. At 1 bit per pixel (and at an unset
// format) they never are, whatever antialiasActive says: the driver must keep such a request on the
// whole-pixel road, whose routines are the ones prepared.
inline bool IsAntialiasedPlot(const Context& context) {
    return context.antialiasActive != 0 && context.pixelFormat >= PixelFormat2Bit &&
           context.pixelFormat <= PixelFormat32BitTransparency;
}

// Fill-style set-ups: each receives the pixel format and writes routine slots.
void SetUpXorFillStyle(Context& context, uint32_t pixelFormat);
void SetUpFlatFillStyle(Context& context, uint32_t pixelFormat);
void SetUpFlatCoverageFillStyle(Context& context, uint32_t pixelFormat);
void SetUpFlatCoverage32Bpp(Context& context, uint32_t pixelFormat);
void SetUpFlatCoverage32BppAlpha(Context& context, uint32_t pixelFormat);

// graduationTransparencyValue becomes colourTransparency and the fourth byte of the four colourPixels rows.
void SetColourTransparencyFromValue(Context& context);

// Where the flat-blend set-ups take their routines from; tests give their own.
struct FlatBlendSources {
    const FlatBlendMembers* members;                     // BlendKindCount entries, by BlendKind
    const TransparencySetupRoutine* transparencySetups;  // TransparencyKindCount entries, by TransparencyKind
};
extern const FlatBlendSources FlatBlendSetupSources;  // FlatBlendMemberTable and TransparencySetupTable

// The set-up of one flat-blend style of a BlendKind: `coverage` for the anti-aliased table, `byTransparencyFill` for the
// odd style.
template <const FlatBlendSources& sources, uint32_t kind, bool coverage, bool byTransparencyFill>
void SetUpFlatBlendStyle(Context& context, uint32_t pixelFormat) {
    static_assert(kind < BlendKindCount && kind != BlendKindTone && kind != BlendKindToneMixed);
    const FlatBlendMembers& member = sources.members[kind];
    if (pixelFormat != PixelFormat32Bit && pixelFormat != PixelFormat32BitTransparency) {
        RaiseError(context, ErrorMustBe32BitsPerPixel);
    }
    const bool alpha = pixelFormat == PixelFormat32BitTransparency;
    if constexpr (byTransparencyFill) {
        if (context.transparencyKind == 0) {
            // No transparency fill: the uniform value stands in, and the even style does the rest.
            SetColourTransparencyFromValue(context);
            SetUpFlatBlendStyle<sources, kind, coverage, false>(context, pixelFormat);
            return;
        }
        if (context.transparencyKind >= TransparencyKindCount) RaiseError(context, ErrorInvalidScanlineRoutine);
        // It may put the transparency fill's row routines, chained to the saved ones, into the slots.
        const SpanRoutine generator = sources.transparencySetups[context.transparencyKind](context);
        if constexpr (coverage) {
            context.spanRoutine = generator;
        } else {
            context.colourGeneratorRoutine = generator;
        }
        // No colour fill runs behind the generator.
        context.fillSpanRoutine = DoNothingSpan;
        context.savedFillStartRoutine = GetRowAddress;
        context.savedLineStartRoutine = DoNothingLineStart;
        context.savedLineEndRoutine = AdvanceRow;
        if constexpr (coverage) {
            context.coveragePlotRoutine =
                alpha ? member.flatCoverageByTransparencyFillAlpha : member.flatCoverageByTransparencyFill;
        } else {
            context.spanRoutine = alpha ? member.flatByTransparencyFillAlpha : member.flatByTransparencyFill;
        }
    } else {
        if constexpr (coverage) {
            context.coveragePlotRoutine = alpha ? member.flatCoverageAlpha : member.flatCoverage;
            if (alpha && member.flatCoverageRowStartAlpha != nullptr) {
                context.fillStartRoutine = member.flatCoverageRowStartAlpha;
            }
        } else {
            context.spanRoutine = alpha ? member.flatAlpha : member.flat;
            if (alpha && member.flatRowStartAlpha != nullptr) context.fillStartRoutine = member.flatRowStartAlpha;
        }
    }
    if (member.finishSetup != nullptr) member.finishSetup(context);
}

template <uint32_t kind>
inline constexpr FillStyleSetupRoutine SetUpFlatBlend = &SetUpFlatBlendStyle<FlatBlendSetupSources, kind, false, false>;
template <uint32_t kind>
inline constexpr FillStyleSetupRoutine SetUpFlatBlendCoverage =
    &SetUpFlatBlendStyle<FlatBlendSetupSources, kind, true, false>;
template <uint32_t kind>
inline constexpr FillStyleSetupRoutine SetUpFlatBlendByTransparencyFill =
    &SetUpFlatBlendStyle<FlatBlendSetupSources, kind, false, true>;
template <uint32_t kind>
inline constexpr FillStyleSetupRoutine SetUpFlatBlendCoverageByTransparencyFill =
    &SetUpFlatBlendStyle<FlatBlendSetupSources, kind, true, true>;

// By fillStyle: the first for whole-pixel requests (and every request at 1 bit per pixel), the second for
// anti-aliased ones.
extern const TableStorage<FillStyleSetupRoutine, FillStyleCount> FillStyleSetupTableStorage;
extern const TableStorage<FillStyleSetupRoutine, FillStyleCount> AntiAliasFillStyleSetupTableStorage;
inline constexpr const FillStyleSetupRoutine (&FillStyleSetupTable)[FillStyleCount] =
    FillStyleSetupTableStorage.entries;
inline constexpr const FillStyleSetupRoutine (&AntiAliasFillStyleSetupTable)[FillStyleCount] =
    AntiAliasFillStyleSetupTableStorage.entries;

}  // namespace gravure
