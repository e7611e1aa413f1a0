// The span selection: per request, the routines of a graduated, bitmap or mapped fill (fill style 3) go into
// the context's slots, chosen by fillKind, spanIndex and the transparency style. Also the constant tables it
// chooses from.
#pragma once

#include <cstdint>

#include "context/colour_adjustment_state.h"
#include "context/context.h"
#include "context/routine_kinds.h"
#include "tables/table_storage.h"

namespace gravure {

inline constexpr uint32_t FillKindCount = 39;
inline constexpr uint32_t SpanIndexCount = 1091;
inline constexpr uint32_t TransparencyKindCount = 59;

// Where each family's span indices start.
inline constexpr uint32_t SpanBaseLinear = 0;        // + format + 8 variant + 24 long table + 48 repeat
inline constexpr uint32_t SpanBaseRadial = 96;       // the same offsets
inline constexpr uint32_t SpanBaseConical = 192;     // + format
inline constexpr uint32_t SpanBaseSquare = 200;      // the same offsets as linear
inline constexpr uint32_t SpanBaseBitmap = 296;      // + 32 tile style + source format; three points
inline constexpr uint32_t SpanBaseBitmapApproximated = 424;  // four points, per row
inline constexpr uint32_t SpanBaseBitmapExact = 552;         // four points, per pixel
inline constexpr uint32_t SpanBaseBitmapSmoothed = 680;
inline constexpr uint32_t SpanBaseBitmapFiltered = 808;
inline constexpr uint32_t SpanBaseBitmapSharpened = 936;  // filtered and sharpened
inline constexpr uint32_t SpanBaseThreeColour = 1064;
inline constexpr uint32_t SpanBaseFourColour = 1073;
inline constexpr uint32_t SpanBaseTwoCircle = 1079;
inline constexpr uint32_t SpanBaseMapped = 1085;
inline constexpr uint32_t SpanBaseNone = 1089;  // 1089 and 1090: no routine

// Bits of a SpanFlagTable entry.
enum SpanFlag : uint8_t {
    SpanFlagPixelColours = 0x01,  // writes 32-bit PixelColours: converted below 32 bits, recoloured at every format
    SpanFlagMaskable = 0x02,      // the lighten and darken mask bitmaps may apply
    SpanFlagUnread2 = 0x04,       // source formats 5, 10, 15, 20, 23-25, 29-31; nothing reads it
    SpanFlagUnread3 = 0x08,       // source formats 5, 10, 15, 20; nothing reads it
};

// Span routines chosen per request. Gravure generates no code: the span set-up of such an index picks a
// compiled specialisation, stores it in codeBufferRoutine and writes the constants the specialisation reads
// into the codeBuffer parameter block. Since that set-up runs last, after the slots are written, the
// selection installs RunCodeBuffer (the start of codeBuffer), which continues in whatever the set-up chose.
// The table entries of those indices hold GeneratedCodeMarker, which is never installed; called anyway, it
// continues at the start of codeBuffer too.
void RunCodeBuffer(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void GeneratedCodeMarker(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);

// Takes the span routine chosen so far and returns the one to install in its place (the mask bitmaps).
using MaskInstallRoutine = SpanRoutine (*)(Context& context, SpanRoutine inner);

// By fillKind.
extern const TableStorage<FillStartRoutine, FillKindCount> FillStartTableStorage;
extern const TableStorage<LineStartRoutine, FillKindCount> LineStartTableStorage;
extern const TableStorage<LineEndRoutine, FillKindCount> LineEndTableStorage;
inline constexpr const FillStartRoutine (&FillStartTable)[FillKindCount] = FillStartTableStorage.entries;
inline constexpr const LineStartRoutine (&LineStartTable)[FillKindCount] = LineStartTableStorage.entries;
inline constexpr const LineEndRoutine (&LineEndTable)[FillKindCount] = LineEndTableStorage.entries;

// By spanIndex.
extern const TableStorage<SpanRoutine, SpanIndexCount> SpanRoutineTableStorage;
extern const TableStorage<SpanSetupRoutine, SpanIndexCount> SpanSetupTableStorage;
extern const TableStorage<uint8_t, SpanIndexCount> SpanFlagTableStorage;
inline constexpr const SpanRoutine (&SpanRoutineTable)[SpanIndexCount] = SpanRoutineTableStorage.entries;
inline constexpr const SpanSetupRoutine (&SpanSetupTable)[SpanIndexCount] = SpanSetupTableStorage.entries;
inline constexpr const uint8_t (&SpanFlagTable)[SpanIndexCount] = SpanFlagTableStorage.entries;

// By transparencyKind; kind 0 (no transparency fill) raises and is never run.
extern const TableStorage<TransparencySetupRoutine, TransparencyKindCount> TransparencySetupTableStorage;
inline constexpr const TransparencySetupRoutine (&TransparencySetupTable)[TransparencyKindCount] =
    TransparencySetupTableStorage.entries;

// The set-up of FillStyleSpan in both fill-style set-up tables.
void SetUpSpanFillStyle(Context& context, uint32_t pixelFormat);

// Fills the routine slots of a span fill and ends by running the span index's set-up.
void SelectSpanRoutines(Context& context, uint32_t pixelFormat);

// At 32 bits with a transparency style: installs the generator and blend around the colour fill's routine
// for the (already remapped) type.
using BlendSelectRoutine = void (*)(Context& context, SpanRoutine colourRoutine, uint32_t type);

// Where the selection takes its tables and services from; tests give their own.
struct SpanSelectionSources {
    const FillStartRoutine* fillStarts;  // FillKindCount entries each
    const LineStartRoutine* lineStarts;
    const LineEndRoutine* lineEnds;
    const SpanRoutine* spanRoutines;  // SpanIndexCount entries each
    const SpanSetupRoutine* spanSetups;
    const uint8_t* spanFlags;
    MaskInstallRoutine installMask1;
    MaskInstallRoutine installMask2;
    const SpanRoutine* separationWrappers;  // by separationMode, 4 entries
    const SpanRoutine* colourCubeWrappers;  // by colourCubeMode, 3 entries
    const SpanRoutine* formatConverters;    // by PixelFormat 0..5
    SpanSetupRoutine prepareDither16;
    BlendSelectRoutine selectBlend;
};
extern const SpanSelectionSources SpanSelectionTables;
void SelectSpanRoutinesFrom(Context& context, uint32_t pixelFormat, const SpanSelectionSources& sources);

}  // namespace gravure
