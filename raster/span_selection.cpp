/*
 * Chooses, once per request, the routines that paint a graduated, bitmap or mapped fill. Tables
 * built at compile time turn fillKind into three row routines, and spanIndex into a span routine,
 * its set-up and its flags. SelectSpanRoutinesFrom checks the indices and wraps the span routine
 * from the inside out: masks, separation, colour cube, then a format converter or a transparency
 * blend. Separation, cube and converter each leave the routine they wrap in a context slot of its
 * own. The span set-up has to run last, since it may fill codeBufferRoutine, which the selection
 * has just reset.
 */
#include "raster/span_selection.h"

#include "bitmapfill/bitmap_spans.h"
#include "bitmapfill/filtered_fill_setup.h"
#include "bitmapfill/smoothed_spans.h"
#include "bitmapfill/texture_stepping.h"
#include "blend/adjust_underneath.h"
#include "blend/transparency_span_table.h"
#include "blend/transparency_types.h"
#include "graduation/conical_spans.h"
#include "graduation/corner_spans.h"
#include "graduation/graduated_fill_setup.h"
#include "graduation/linear_spans.h"
#include "graduation/mapped_fills.h"
#include "graduation/multi_colour_setup.h"
#include "graduation/radial_spans.h"
#include "graduation/square_transparency.h"
#include "graduation/square_spans.h"
#include "graduation/two_circle_spans.h"
#include "raster/format_converters.h"
#include "raster/placeholders.h"
#include "raster/recolouring.h"
#include "raster/row_routines.h"

namespace gravure {
namespace {

// The fill set-ups write these indices, so one beyond its table is a slot without a routine, in every build.
uint32_t CheckedIndex(Context& context, uint32_t index, uint32_t count) {
    // The index is unsigned, so a negative value stored in the context arrives as a huge one and
    // is caught by this single comparison.
    if (index >= count) RaiseError(context, ErrorInvalidScanlineRoutine);
    return index;
}

// For span indices that need no preparation per request. The selection calls the set-up without a
// null test, so even these entries must hold something callable.
constexpr SpanSetupRoutine DoNothingSetup = &DoNothing<>;

// The three row routines of one fill kind.
struct FillKindRoutines {
    // Returns the cursor the fill begins with: a row address together with its row number.
    FillStartRoutine fillStart;
    // Takes the cursor of the row about to be painted; kinds that prepare nothing per row use
    // DoNothingLineStart.
    LineStartRoutine lineStart;
    // Returns only the next row's address, not its number.
    LineEndRoutine lineEnd;
};

// Shared by the square, bitmap, three-colour and four-colour kinds with three points; they differ
// in the span routine, which spanIndex chooses separately.
constexpr FillKindRoutines Affine{StartAffineBitmapFill, DoNothingLineStart, StepAffineBitmapFill};
constexpr FillKindRoutines Approximated{StartApproximatedBitmapFill, SetUpApproximatedBitmapRow,
                                        StepApproximatedBitmapFill};
constexpr FillKindRoutines Perspective{StartPerspectiveFill, DoNothingLineStart, StepPerspectiveFill};
constexpr FillKindRoutines RadialThreePoint{StartRadialFill, SetUpRadialFillRow, StepRadialFill};
constexpr FillKindRoutines RadialPerRow{StartApproximatedRadialFill, SetUpApproximatedRadialFillRow, AdvanceRadialRow};
// Repeating changes the start and the row set-up only; the step to the next row is the one
// RadialThreePoint uses.
constexpr FillKindRoutines RadialRepeatThreePoint{StartRadialRepeatFill, SetUpRadialRepeatFillRow, StepRadialFill};
constexpr FillKindRoutines RadialRepeatPerRow{StartApproximatedRadialRepeatFill, SetUpApproximatedRadialRepeatFillRow,
                                              AdvanceRadialRow};
// Kinds 37 and 38 lie inside the table, so CheckedIndex lets them through; the error is raised
// when one of these routines is run, not during the selection.
constexpr FillKindRoutines NoFillKind{RaiseInvalidScanlineRoutine<FillStartRoutine>,
                                      RaiseInvalidScanlineRoutine<LineStartRoutine>,
                                      RaiseInvalidScanlineRoutine<LineEndRoutine>};
constexpr FillKindRoutines Rows{GetRowAddress, DoNothingLineStart, AdvanceRow};

// The position in the list is the fillKind, so entries can't be reordered or left out without
// shifting those after them. For example, fillKind 21 is the third bitmap entry and gets
// Perspective.
constexpr FillKindRoutines FillKindRoutineTable[FillKindCount] = {
    // 0-2 linear: three points, four points per row, four points exact (its own exact routines)
    {StartLinearFill, DoNothingLineStart, StepLinearFill},
    {StartApproximatedLinearFill, SetUpApproximatedLinearFillRow, AdvanceApproximatedLinearRow},
    {StartPerspectiveLinearFill, DoNothingLineStart, StepPerspectiveLinearFill},
    // 3-14 radial, clamped, long table, repeating, long and repeating: each three points, per row, exact
    RadialThreePoint, RadialPerRow, Perspective, RadialThreePoint, RadialPerRow, Perspective,
    RadialRepeatThreePoint, RadialRepeatPerRow, Perspective, RadialRepeatThreePoint, RadialRepeatPerRow, Perspective,
    // 15 conical
    {StartConicalFill, SetUpConicalFillRow, StepConicalFill},
    // 16-18 square
    Affine, Approximated, Perspective,
    // 19-23 bitmap: three points, per row, exact, smoothed, filtered
    Affine, Approximated, Perspective, {StartSmoothedBitmapFill, DoNothingLineStart, StepAffineBitmapFill},
    {StartFilteredFill, DoNothingLineStart, StepAffineBitmapFill},
    // 24-26 three-colour, 27-29 four-colour
    Affine, Approximated, Perspective, Affine, Approximated, Perspective,
    // 30-32 two-circle: its own per-row line start
    {StartTwoCircleFill, DoNothingLineStart, StepTwoCircleFill},
    {StartApproximatedBitmapFill, SetUpApproximatedTwoCircleRow, StepApproximatedBitmapFill}, Perspective,
    // 33-36 mapped: the destination's rows, the mapping solved per pixel
    Rows, Rows, Rows, Rows,
    // 37, 38
    NoFillKind, NoFillKind,
};

// The graduation families fill the indices from 0 up to 295; the bitmap families start at 296.
constexpr bool IsGraduationIndex(uint32_t index) { return index < SpanBaseBitmap; }

// Indices whose set-up picks a specialisation: 424 to 679, the two four-point bitmap ranges, and
// four corner fills. Counted from SpanBaseThreeColour those four are entries 3, 4, 7 and 12 of
// CornerSpanTable.
constexpr bool IsGeneratedIndex(uint32_t index) {
    return (index >= SpanBaseBitmapApproximated && index < SpanBaseBitmapSmoothed) || index == 1067 ||
           index == 1068 || index == 1071 || index == 1076;
}

// The tests run in rising order of index, so many check only an upper bound and rely on the
// earlier ones having returned. Moving one changes which indices it catches.
constexpr SpanRoutine SpanRoutineOf(uint32_t index) {
    // Every graduation base is a multiple of 8, so the index's low three bits are the pixel format.
    if (index < SpanBaseLinear + GraduationSpanFamilySize) return LinearGraduationSpanTable[index - SpanBaseLinear];
    if (index >= SpanBaseRadial && index < SpanBaseConical) return RadialGraduationSpanTable[index - SpanBaseRadial];
    if (index >= SpanBaseConical && index < SpanBaseSquare) return ConicalGraduationSpanTable[index - SpanBaseConical];
    if (index >= SpanBaseSquare && index < SpanBaseSquare + GraduationSpanFamilySize) {
        return SquareGraduationSpanTable[index - SpanBaseSquare];
    }
    if (IsGraduationIndex(index)) {
        return index % 8 == PixelFormat2Bit ? RaiseInvalidBitmapDepth<SpanRoutine> : Unimplemented<SpanRoutine>;
    }
    if (index < SpanBaseBitmapApproximated) return RunGeneratedBitmapSpan;
    // Must come before the corner test below: 1076 would otherwise take CornerSpanTable[12].span.
    // Its set-up still comes from that same entry, through SpanSetupOf.
    if (IsGeneratedIndex(index)) return GeneratedCodeMarker;
    // Smoothed and filtered: the routine their set-up chose.
    if (index < SpanBaseThreeColour) return RunGeneratedBitmapSpan;
    if (index >= SpanBaseThreeColour && index < SpanBaseTwoCircle) return CornerSpanTable[index - SpanBaseThreeColour].span;
    // Covers 1079 to 1084, so the table is read at 0 to 5.
    if (index >= SpanBaseTwoCircle && index < SpanBaseMapped) return TwoCircleGraduationSpanTable[index - SpanBaseTwoCircle];
    if (index >= SpanBaseMapped && index < SpanBaseNone) return MappedSpanTable[index - SpanBaseMapped];
    // 1089 and 1090 are valid table positions, so they pass the range check and raise only when a
    // span is painted.
    if (index >= SpanBaseNone) return RaiseInvalidScanlineRoutine<SpanRoutine>;
    return Unimplemented<SpanRoutine>;
}

// Uses the same family boundaries as SpanRoutineOf, and the two must agree: a routine that reads
// what its set-up stored is of no use beside another family's set-up.
constexpr SpanSetupRoutine SpanSetupOf(uint32_t index) {
    if (IsGraduationIndex(index)) return DoNothingSetup;
    if (index < SpanBaseBitmapApproximated) return BuildAffineBitmapSpan;
    if (index < SpanBaseBitmapExact) return BuildApproximatedBitmapSpan;
    if (index < SpanBaseBitmapSmoothed) return BuildPerspectiveBitmapSpan;
    if (index < SpanBaseBitmapFiltered) return SelectTileSpanRoutine;
    if (index >= SpanBaseThreeColour && index < SpanBaseTwoCircle) return CornerSpanTable[index - SpanBaseThreeColour].setup;
    // Covers 808 to 1063, the filtered and the sharpened range together, as the corner indices
    // have already returned.
    if (index < SpanBaseThreeColour) return SetUpFilteredSpan;
    if (index < SpanBaseMapped) return DoNothingSetup;
    if (index < SpanBaseNone) return MappedSpanSetup;
    return DoNothingSetup;
}

// These flags decide which wrappers the selection may put around a routine. Graduations get 0,
// since they write the destination's format themselves.
constexpr uint8_t SpanFlagsOf(uint32_t index) {
    if (IsGraduationIndex(index)) return 0;
    // Corner, two-circle and mapped fills give 32-bit colours but take no mask bitmaps.
    if (index >= SpanBaseThreeColour) return SpanFlagPixelColours;
    // The same pattern in every run of 32 source formats of every tile style and bitmap range.
    const uint32_t sourceFormat = (index - SpanBaseBitmap) % 32;
    // Each bitmap range is 128 indices long, four tile styles of 32 source formats, so the
    // remainder holds across ranges. For example, 575 gives (575 - 296) % 32 = 23.
    constexpr uint8_t bitmap = SpanFlagPixelColours | SpanFlagMaskable;
    if (sourceFormat == 5 || sourceFormat == 10 || sourceFormat == 15 || sourceFormat == 20) {
        return bitmap | SpanFlagUnread2 | SpanFlagUnread3;
    }
    if ((sourceFormat >= 23 && sourceFormat <= 25) || (sourceFormat >= 29 && sourceFormat <= 31)) {
        return bitmap | SpanFlagUnread2;
    }
    return bitmap;
}

}  // namespace

// Looks the slot up at each call, so wrappers can hold this fixed address before the set-up has
// chosen the specialisation.
void RunCodeBuffer(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    context.codeBufferRoutine(context, row, firstX, endX, y);
}

// The selection recognises this routine by its address, so it must stay a function separate from
// RunCodeBuffer.
void GeneratedCodeMarker(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    RunCodeBuffer(context, row, firstX, endX, y);
}

// The extern declaration in the header gives this constexpr object external linkage; without it
// the table would be local to this source.
constexpr TableStorage<FillStartRoutine, FillKindCount> FillStartTableStorage =
    BuildTable<FillStartRoutine, FillKindCount>([](int64_t kind) { return FillKindRoutineTable[kind].fillStart; });
constexpr TableStorage<LineStartRoutine, FillKindCount> LineStartTableStorage =
    BuildTable<LineStartRoutine, FillKindCount>([](int64_t kind) { return FillKindRoutineTable[kind].lineStart; });
constexpr TableStorage<LineEndRoutine, FillKindCount> LineEndTableStorage =
    BuildTable<LineEndRoutine, FillKindCount>([](int64_t kind) { return FillKindRoutineTable[kind].lineEnd; });

// SpanRoutineOf is evaluated for the indices at compile time, so a read past the end of a family's
// table stops the build.
constexpr TableStorage<SpanRoutine, SpanIndexCount> SpanRoutineTableStorage =
    BuildTable<SpanRoutine, SpanIndexCount>([](int64_t index) { return SpanRoutineOf(static_cast<uint32_t>(index)); });
constexpr TableStorage<SpanSetupRoutine, SpanIndexCount> SpanSetupTableStorage = BuildTable<SpanSetupRoutine, SpanIndexCount>(
    [](int64_t index) { return SpanSetupOf(static_cast<uint32_t>(index)); });
constexpr TableStorage<uint8_t, SpanIndexCount> SpanFlagTableStorage =
    BuildTable<uint8_t, SpanIndexCount>([](int64_t index) { return SpanFlagsOf(static_cast<uint32_t>(index)); });

// The kinds from 38 to 49 and from 55 on are taken out first, which lets the later tests check an
// upper bound alone. Kind 30, for example, passes the linear and radial tests and reads entry 30 -
// 25 = 5 of the square table.
constexpr TableStorage<TransparencySetupRoutine, TransparencyKindCount> TransparencySetupTableStorage =
    BuildTable<TransparencySetupRoutine, TransparencyKindCount>([](int64_t kind) {
        // 1-12 linear, 13-24 radial, 25-36 square, 37 conical, 38-40 three-value, 41-43 four-value,
        // 44-49 two-circle, 50-54 bitmap, 55-58 mapped.
        if (kind >= TransparencyKindThreeValue && kind < TransparencyKindTwoCircle) {
            return CornerTransparencySetupTable[kind - TransparencyKindThreeValue];
        }
        if (kind >= TransparencyKindTwoCircle && kind < TransparencyKindTwoCircle + 6) {
            return TwoCircleTransparencySetupTable[kind - TransparencyKindTwoCircle];
        }
        if (kind >= TransparencyKindMapped) return MappedTransparencySetupKindTable[kind - TransparencyKindMapped];
        // Kind 0 lands here as well, so the linear table is indexed by the kind itself, with no
        // base subtracted.
        if (kind < LinearTransparencyKindEnd) return LinearTransparencySetupTable[kind];
        if (kind < TransparencyKindSquare) return RadialTransparencySetupTable[kind - TransparencyKindRadial];
        if (kind < TransparencyKindConical) return SquareTransparencySetupTable[kind - TransparencyKindSquare];
        if (kind == TransparencyKindConical) return SetUpConicalTransparencyFill;
        if (kind == 50) return SetUpAffineBitmapTransparency;
        if (kind == 51) return SetUpPerspectiveTransparencySpan;
        if (kind == 52) return SetUpApproximatedBitmapTransparency;
        if (kind == 53) return SetUpSmoothedBitmapTransparency;
        // Only kind 54 is left at this point.
        return SetUpFilteredTransparency;
    });

// The designated initialisers have to follow the order in which the struct declares its members.
constexpr SpanSelectionSources SpanSelectionTables{
    .fillStarts = FillStartTable,
    .lineStarts = LineStartTable,
    .lineEnds = LineEndTable,
    .spanRoutines = SpanRoutineTable,
    .spanSetups = SpanSetupTable,
    .spanFlags = SpanFlagTable,
    .installMask1 = InstallMask1Routines,
    .installMask2 = InstallMask2Routines,
    .separationWrappers = SeparationWrapperTable,
    .colourCubeWrappers = ColourCubeWrapperTable,
    .formatConverters = FormatConverterTable,
    .prepareDither16 = PrepareDither16Code,
    .selectBlend = SelectTransparencyBlend,
};

// The adjust test uses the type as the request stored it, not the one the selection may remap. The
// chain is built after the selection, when the routine slots have been filled.
void SetUpSpanFillStyle(Context& context, uint32_t pixelFormat) {
    const uint32_t storedType = context.transparencyStyle & TransparencyStyleTypeMask;
    SelectSpanRoutines(context, pixelFormat);
    const uint32_t adjust = GetTransparencyType(BlendKindAdjust, TransparencyFormPlain);
    if (storedType >= adjust && storedType <= adjust + 2) BuildAdjustUnderneathChain(context);
}

void SelectSpanRoutines(Context& context, uint32_t pixelFormat) {
    SelectSpanRoutinesFrom(context, pixelFormat, SpanSelectionTables);
}

void SelectSpanRoutinesFrom(Context& context, uint32_t pixelFormat, const SpanSelectionSources& sources) {
    // Every per-format table below has at most eight entries.
    if (pixelFormat > PixelFormat32BitTransparency) RaiseError(context, ErrorInvalidBitmapDepth);

    // Checked before the tables are read, as the three row tables share this one index.
    const uint32_t kind = CheckedIndex(context, context.fillKind, FillKindCount);
    // The active slot and its saved copy start out equal; the same holds for the two pairs below.
    context.fillStartRoutine = context.savedFillStartRoutine = sources.fillStarts[kind];
    context.lineStartRoutine = context.savedLineStartRoutine = sources.lineStarts[kind];
    context.lineEndRoutine = context.savedLineEndRoutine = sources.lineEnds[kind];

    // A per-pixel type without a transparency fill becomes its uniform form, at every pixel format.
    uint32_t type = CheckedIndex(context, context.transparencyStyle & TransparencyStyleTypeMask, TransparencyTypeCount);
    // The histogram counters read 32-bit colours; below that depth they have nothing to count.
    if (type >= TransparencyHistogramRed && pixelFormat < PixelFormat32Bit) {
        RaiseError(context, ErrorMustBe32BitsPerPixel);
    }
    // Only the local type is remapped. transparencyStyle keeps its stored value, and that is what
    // the later test for a plain fill reads.
    if ((TransparencyTypeFlagTable[type] & TransparencyFlagPerPixel) != 0 && context.transparencyKind == 0) {
        context.transparencyValue = context.graduationTransparencyValue;
        type = TransparencyTypeRemapTable[type];
    }

    const uint32_t index = CheckedIndex(context, context.spanIndex, SpanIndexCount);
    SpanRoutine routine = sources.spanRoutines[index];
    // The marker is swapped before any wrapping, so the mask, separation, cube and converter steps
    // below are handed RunCodeBuffer and never the marker.
    if (routine == GeneratedCodeMarker) {
        // Until the span set-up chooses this request's specialisation, nothing stale can run.
        context.codeBufferRoutine = RaiseInvalidScanlineRoutine<SpanRoutine>;
        routine = RunCodeBuffer;
    }
    const uint8_t flags = sources.spanFlags[index];

    // Only bitmap spans, 296 to 1063, carry this flag. With both masks on, the second is given the
    // routine the first returned and so goes around it.
    if ((flags & SpanFlagMaskable) != 0) {
        if (context.colourAdjustFlags[AdjustMask1] != 0) routine = sources.installMask1(context, routine);
        if (context.colourAdjustFlags[AdjustMask2] != 0) routine = sources.installMask2(context, routine);
    }

    // Routines that write the destination format themselves are recoloured only at 32 bits.
    const bool pixelColours = (flags & SpanFlagPixelColours) != 0;
    // A 16-bit linear graduation has flags 0 and skips this block, because its routine doesn't
    // produce the 32-bit colours the wrappers work on.
    if (pixelFormat >= PixelFormat32Bit || pixelColours) {
        if (context.separationEnabled != 0) {
            // The inner routine is stored before the variable is overwritten; otherwise the
            // wrapper would have nothing to continue in.
            context.separatedSpanRoutine = routine;
            routine = sources.separationWrappers[CheckedIndex(context, context.separationMode, 4)];
        }
        if (context.colourCubeEnabled != 0) {
            // With separation on as well, this slot receives the separation wrapper, so the cube
            // goes around it and not the reverse.
            context.cubeMappedSpanRoutine = routine;
            routine = sources.colourCubeWrappers[CheckedIndex(context, context.colourCubeMode, 3)];
        }
    }

    if (pixelFormat < PixelFormat32Bit) {
        // Below 32 bits the transparency style plays no part.
        if (pixelColours) {
            // The converter goes outermost, after the recolouring, which needs full 32-bit
            // colours. For example, spanIndex 560 at 16 bits without masks or recolouring leaves
            // RunCodeBuffer here and the 16-bit converter in spanRoutine.
            context.convertedSpanRoutine = routine;
            routine = sources.formatConverters[pixelFormat];
            if (pixelFormat == PixelFormat16Bit) sources.prepareDither16(context);
        }
        context.spanRoutine = routine;
    } else if (context.transparencyStyle == 0) {
        // The whole style is compared with 0, not just its type bits: a style with type 0 but
        // other bits set still goes to selectBlend.
        context.spanRoutine = routine;
    } else {
        // The blend is handed the masked and recoloured routine, so those steps apply to the
        // fill's own colours before they are combined with the destination.
        sources.selectBlend(context, routine, type);
    }

    // Runs for every pixel format and style. For spanIndex 560 it is BuildPerspectiveBitmapSpan,
    // which replaces the raising routine put in codeBufferRoutine above; run any earlier, its
    // choice would be overwritten.
    sources.spanSetups[index](context);
}

}  // namespace gravure
