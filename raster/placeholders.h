// Stand-ins for the routines and routine tables that later work provides.
//
// Every stand-in is the one placeholder of its routine kind, which fails with "Unimplemented" when called;
// tests find the slots that still hold it by comparing with Unimplemented<Kind>. When the real routine or
// table lands, its line here goes and the real declaration takes the name.
#pragma once

#include <cstdint>

#include "context/export_frame.h"
#include "raster/routine_kinds.h"
#include "tables/table_storage.h"

namespace gravure {

// A raising routine of any routine kind, including those that return a value (RaiseRoutine returns none).
template <ErrorCode code, class Routine>
struct RaisingRoutineOf;

template <ErrorCode code, class Result, class... Arguments>
struct RaisingRoutineOf<code, Result (*)(Context&, Arguments...)> {
    [[noreturn]] static Result Run(Context& context, Arguments...) { RaiseError(context, code); }
};

// The placeholder of a routine kind, e.g. Unimplemented<SpanRoutine>.
template <class Routine>
inline constexpr Routine Unimplemented = &RaisingRoutineOf<ErrorUnimplemented, Routine>::Run;

template <class Routine>
constexpr bool IsUnimplemented(Routine routine) {
    return routine == Unimplemented<Routine>;
}

// Fill-style set-ups of the span selection, the region and capture requests.
inline constexpr FillStyleSetupRoutine SetUpSpanFillStyle = Unimplemented<FillStyleSetupRoutine>;
inline constexpr FillStyleSetupRoutine FillAddSetup = Unimplemented<FillStyleSetupRoutine>;
inline constexpr FillStyleSetupRoutine FillSubtractSetup = Unimplemented<FillStyleSetupRoutine>;
inline constexpr FillStyleSetupRoutine FillCombineTableSetup = Unimplemented<FillStyleSetupRoutine>;
inline constexpr FillStyleSetupRoutine FillStatisticsSetup = Unimplemented<FillStyleSetupRoutine>;
inline constexpr FillStyleSetupRoutine SetUpRegionFillStyle = Unimplemented<FillStyleSetupRoutine>;
inline constexpr FillStyleSetupRoutine SetUpSubRegionFillStyle = Unimplemented<FillStyleSetupRoutine>;
inline constexpr FillStyleSetupRoutine SetUpHitTestFillStyle = Unimplemented<FillStyleSetupRoutine>;

// Clip-region wrappers.
inline constexpr FillStartRoutine RegionClipFillStart = Unimplemented<FillStartRoutine>;
inline constexpr LineStartRoutine RegionClipLineStart = Unimplemented<LineStartRoutine>;
inline constexpr SpanRoutine RegionClipSpan = Unimplemented<SpanRoutine>;
inline constexpr FillStartRoutine SubRegionClipFillStart = Unimplemented<FillStartRoutine>;

// The sub-pixel clip region's coverage clippers and sub-row stream, and the recording of sub-pixel regions.
inline constexpr CoverageAddRoutine RegionClipCoverage = Unimplemented<CoverageAddRoutine>;
inline constexpr CoverageAddRoutine RegionClipCoverageRounded = Unimplemented<CoverageAddRoutine>;
inline constexpr SubScanlineWalkRoutine ReadRegionSubRow = Unimplemented<SubScanlineWalkRoutine>;
inline constexpr SubScanlineWalkRoutine ReadRegionSubRowForRecording = Unimplemented<SubScanlineWalkRoutine>;
inline constexpr CoverageAddRoutine SubRegionAddSpan = Unimplemented<CoverageAddRoutine>;
inline constexpr SubScanlineWalkRoutine SubRegionRowBuffer = Unimplemented<SubScanlineWalkRoutine>;
inline constexpr SubScanlineWalkRoutine SubRegionRowEnd = Unimplemented<SubScanlineWalkRoutine>;

// Transparency-fill set-ups by TransparencyKind; kind 0 (no transparency fill) has none.
inline constexpr uint32_t TransparencyKindCount = 59;
inline constexpr TableStorage<TransparencySetupRoutine, TransparencyKindCount> TransparencySetupTableStorage =
    BuildTable<TransparencySetupRoutine, TransparencyKindCount>([](int64_t kind) {
        return kind == 0 ? &RaisingRoutineOf<ErrorInvalidScanlineRoutine, TransparencySetupRoutine>::Run
                         : Unimplemented<TransparencySetupRoutine>;
    });
inline constexpr const TransparencySetupRoutine (&TransparencySetupTable)[TransparencyKindCount] =
    TransparencySetupTableStorage.entries;

// Prepares the adjust-underneath blends' adjustment chain.
inline constexpr SpanSetupRoutine BuildAdjustUnderneathChain = Unimplemented<SpanSetupRoutine>;

}  // namespace gravure
