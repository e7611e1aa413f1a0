/*
 * Picks, once per request, the routines that the scan will call through the context's slots.
 * SetUpPlotRoutines tests the bitmap, lets SetUpPlotRoutinesUnclipped fill the slots, and then
 * puts the region clippers in front when a clip region is set. The unclipped set-up writes
 * defaults first and then calls one entry of a table indexed by fill style, so a style set-up
 * writes only what differs. Both tables are built at compile time by FillStyleSetupFor, one for
 * whole-pixel and one for anti-aliased requests. The checks ahead of table look-ups rely on
 * RaiseError not returning.
 */
#include "raster/plot_setup.h"

#include <utility>

#include "raster/coverage_adders.h"
#include "raster/coverage_plotters.h"
#include "raster/flat_plotters.h"
#include "raster/hit_tests.h"
#include "raster/pixel_statistics.h"
#include "raster/placeholders.h"
#include "raster/region_clip.h"
#include "raster/regions.h"
#include "raster/span_selection.h"

namespace gravure {
namespace {

constexpr FillStyleSetupRoutine RaiseUndefinedFillStyle = RaisingRoutine<ErrorUndefinedFillStyle, FillStyleSetupRoutine>;
constexpr FillStyleSetupRoutine RaiseInvalidScanlineSetup = RaiseInvalidScanlineRoutine<FillStyleSetupRoutine>;

// A per-format table is never indexed beyond its eight entries.
inline uint32_t CheckedPixelFormat(Context& context, uint32_t pixelFormat) {
    if (pixelFormat > PixelFormat32BitTransparency) RaiseError(context, ErrorInvalidBitmapDepth);
    return pixelFormat;
}

// Maps a style number to its set-up at compile time. The order of the branches matters: the blend
// range is tested only by its upper end, so the styles named before it must already be taken out.
template <bool antialiased, uint32_t style>
constexpr FillStyleSetupRoutine FillStyleSetupFor() {
    if constexpr (style == FillStyleUndefined) {
        return RaiseUndefinedFillStyle;
    } else if constexpr (style == FillStyleXor) {
        return antialiased ? RaiseInvalidScanlineSetup : SetUpXorFillStyle;
    } else if constexpr (style == FillStyleFlat) {
        return antialiased ? SetUpFlatCoverageFillStyle : SetUpFlatFillStyle;
    } else if constexpr (style == FillStyleSpan) {
        return SetUpSpanFillStyle;
    } else if constexpr (style < FillStyleAdd) {
        // Each blend kind owns two consecutive styles, the even one uniform and the odd one driven
        // by a transparency fill. FillStyleBlend + 5 gives index 5 / 2 = 2 and remainder 1: the
        // third kind, by transparency fill.
        constexpr uint32_t kind = GetFlatBlendStyleKind((style - FillStyleBlend) / 2);
        constexpr bool byTransparencyFill = (style - FillStyleBlend) % 2 != 0;
        if constexpr (kind == BlendKindTone) {
            // SetUpFlatBlendStyle refuses this kind with a static_assert, so the template must not
            // be instantiated for it.
            return RaiseInvalidScanlineSetup;
        } else {
            return &SetUpFlatBlendStyle<FlatBlendSetupSources, kind, antialiased, byTransparencyFill>;
        }
    } else if constexpr (style == FillStyleRegion) {
        return antialiased ? SetUpSubRegionFillStyle : SetUpRegionFillStyle;
    } else if constexpr (style == FillStyleHitTest) {
        return SetUpHitTestFillStyle;
    } else if constexpr (style == FillStyleStatistics) {
        return antialiased ? RaiseInvalidScanlineSetup : FillStatisticsSetup;
    } else {
        // Add, subtract and combine table: the transparency types that would choose them are refused.
        static_assert(style >= FillStyleAdd && style <= FillStyleCombineTable);
        return RaiseInvalidScanlineSetup;
    }
}

// The index sequence runs from 0 to FillStyleCount - 1, so an entry's position is its style
// number.
template <bool antialiased, size_t... styles>
constexpr TableStorage<FillStyleSetupRoutine, FillStyleCount> BuildFillStyleSetupTable(std::index_sequence<styles...>) {
    return {{FillStyleSetupFor<antialiased, styles>()...}};
}

}  // namespace

// Keeps (style - FillStyleBlend) / 2 below FlatBlendStyleKindCount for every style in the blend
// range.
static_assert(FillStyleBlend + 2 * FlatBlendStyleKindCount == FillStyleAdd);
constexpr FlatBlendSources FlatBlendSetupSources{FlatBlendMemberTable, TransparencySetupTable};

constexpr TableStorage<FillStyleSetupRoutine, FillStyleCount> FillStyleSetupTableStorage =
    BuildFillStyleSetupTable<false>(std::make_index_sequence<FillStyleCount>{});
constexpr TableStorage<FillStyleSetupRoutine, FillStyleCount> AntiAliasFillStyleSetupTableStorage =
    BuildFillStyleSetupTable<true>(std::make_index_sequence<FillStyleCount>{});

void SetUpPlotRoutines(Context& context) {
    // Cleared ahead of the style set-up, so that no routine from an earlier request stays in these
    // slots.
    context.maskNextSpanRoutine1 = nullptr;
    context.maskNextSpanRoutine2 = nullptr;
    const uint32_t style = context.fillStyle;
    // Region and hit-test fills go ahead without a destination bitmap.
    if (context.bitmapBits == nullptr && style != FillStyleRegion && style != FillStyleHitTest) {
        RaiseError(context, ErrorNoBitmap);
    }
    // Has to come before the clip wrapping, which saves the routines this call leaves in the
    // slots.
    SetUpPlotRoutinesUnclipped(context);
    if (context.clipRegion == nullptr) return;

    // The region clippers run first and pass the pieces inside the region on to the saved routines.
    context.clipSavedFillStartRoutine = context.fillStartRoutine;
    if (!IsAntialiasedPlot(context)) {
        context.clipSavedLineStartRoutine = context.lineStartRoutine;
        context.clipSavedSpanRoutine = context.spanRoutine;
        context.fillStartRoutine = RegionClipFillStart;
        context.lineStartRoutine = RegionClipLineStart;
        context.spanRoutine = RegionClipSpan;
    } else {
        // The anti-aliased scan wraps the coverage adders itself.
        context.fillStartRoutine = SubRegionClipFillStart;
    }
}

// A slot the style set-up does not write keeps its default; XOR, for one, replaces only
// spanRoutine.
void SetUpPlotRoutinesUnclipped(Context& context) {
    context.fillStartRoutine = GetRowAddress;
    context.lineStartRoutine = DoNothingLineStart;
    context.spanRoutine = DoNothingSpan;
    context.lineEndRoutine = AdvanceRow;
    context.fillEndRoutine = DoNothingFillEnd;

    const uint32_t style = context.fillStyle;
    if (style >= FillStyleCount) RaiseError(context, ErrorUndefinedFillStyle);
    const uint32_t pixelFormat = context.pixelFormat;
    if (!IsAntialiasedPlot(context)) {
        FillStyleSetupTable[style](context, pixelFormat);
        return;
    }
    if (pixelFormat == PixelFormat16Bit) {
        context.coverageAddRoutine = AddCoverage51;
        // SetDestinationBitmap stores 0..3; anything else is a slot without a routine.
        if (context.pixel16Layout > 3) RaiseError(context, ErrorInvalidScanlineRoutine);
        // At 16 bits the plotter depends on the channel layout as well, hence a table of its own.
        context.coveragePlotRoutine = CoveragePlot16Table[context.pixel16Layout];
    } else {
        const bool fullByte = pixelFormat == PixelFormat8BitGrey || pixelFormat >= PixelFormat32Bit;
        context.coverageAddRoutine = fullByte ? AddCoverage51 : AddCoverage5;
        // IsAntialiasedPlot has already limited the format to the range from 2 bits to 32 bits
        // with transparency, so the index needs no further check.
        context.coveragePlotRoutine = CoveragePlotTable[pixelFormat];
    }
    // Runs after the coverage slots are filled, because a style may replace the plotter, as the
    // flat style does at 32 bits.
    AntiAliasFillStyleSetupTable[style](context, pixelFormat);
}

void SetUpXorFillStyle(Context& context, uint32_t pixelFormat) {
    context.spanRoutine = XorSpanTable[CheckedPixelFormat(context, pixelFormat)];
}

void SetUpFlatFillStyle(Context& context, uint32_t pixelFormat) {
    context.spanRoutine = FlatSpanTable[CheckedPixelFormat(context, pixelFormat)];
}

void SetUpFlatCoverageFillStyle(Context& context, uint32_t pixelFormat) {
    switch (pixelFormat) {
    case PixelFormat32Bit:
        SetUpFlatCoverage32Bpp(context, pixelFormat);
        break;
    case PixelFormat32BitTransparency:
        SetUpFlatCoverage32BppAlpha(context, pixelFormat);
        break;
    case PixelFormat8BitPaletted:
        // The plotter takes the dithered pattern itself; no span routine runs.
        context.coveragePlotRoutine = PlotFlatCoverage8Bpp;
        break;
    default:
        // The pattern goes into spanBuffer and the format's coverage plotter mixes it in.
        context.spanRoutine = FlatSpanTable[CheckedPixelFormat(context, pixelFormat)];
        break;
    }
}

// Writes the row slots again, so the result does not depend on the defaults being in place;
// fillEndRoutine is left as it was.
void SetUpFlatCoverage32Bpp(Context& context, uint32_t) {
    context.fillStartRoutine = GetRowAddress;
    context.lineStartRoutine = DoNothingLineStart;
    context.lineEndRoutine = AdvanceRow;
    context.spanRoutine = DoNothingSpan;
    context.coveragePlotRoutine = PlotFlatCoverage32Bpp;
}

void SetUpFlatCoverage32BppAlpha(Context& context, uint32_t) {
    context.fillStartRoutine = GetRowAddress;
    context.lineStartRoutine = DoNothingLineStart;
    context.lineEndRoutine = AdvanceRow;
    context.spanRoutine = DoNothingSpan;
    context.coveragePlotRoutine = PlotFlatCoverage32BppAlpha;
}

void SetColourTransparencyFromValue(Context& context) {
    const uint8_t value = context.graduationTransparencyValue;
    SetColourTransparency(context, value);
    // The value is widened to unsigned before the shift, since 128 or more shifted by 24 would
    // overflow a signed int. With value 0x80, a row of 0x00123456 becomes 0x80123456.
    for (uint32_t& row : context.colourPixels) row = (row & 0x00ffffffu) | (uint32_t{value} << 24);
}

}  // namespace gravure
