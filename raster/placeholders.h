// Stand-ins for the routines and routine tables that later work provides.
//
// Every stand-in is the one placeholder of its routine kind, which fails with "Unimplemented" when called;
// tests find the slots that still hold it by comparing with Unimplemented<Kind>. When the real routine or
// table lands, its line here goes and the real declaration takes the name.
#pragma once

#include <cstdint>

#include "context/export_frame.h"
#include "context/routine_kinds.h"
#include "tables/table_storage.h"

namespace gravure {

// The placeholder of a routine kind, e.g. Unimplemented<SpanRoutine>.
template <class Routine>
inline constexpr Routine Unimplemented = RaisingRoutine<ErrorUnimplemented, Routine>;

template <class Routine>
constexpr bool IsUnimplemented(Routine routine) {
    return routine == Unimplemented<Routine>;
}

// Fill-style set-ups of the region and capture requests.
inline constexpr FillStyleSetupRoutine FillAddSetup = Unimplemented<FillStyleSetupRoutine>;
inline constexpr FillStyleSetupRoutine FillSubtractSetup = Unimplemented<FillStyleSetupRoutine>;
inline constexpr FillStyleSetupRoutine FillCombineTableSetup = Unimplemented<FillStyleSetupRoutine>;
inline constexpr FillStyleSetupRoutine FillStatisticsSetup = Unimplemented<FillStyleSetupRoutine>;

// Span selection: the services it calls and the tables it reads.
// Row routines of the bitmap-fill machinery that graduations share.
inline constexpr FillStartRoutine StartAffineFill = Unimplemented<FillStartRoutine>;
inline constexpr LineEndRoutine StepAffineFill = Unimplemented<LineEndRoutine>;
inline constexpr FillStartRoutine StartApproximatedFill = Unimplemented<FillStartRoutine>;
inline constexpr LineStartRoutine SetUpApproximatedFillRow = Unimplemented<LineStartRoutine>;
inline constexpr LineEndRoutine AdvanceApproximatedFillRow = Unimplemented<LineEndRoutine>;
inline constexpr FillStartRoutine StartPerspectiveFill = Unimplemented<FillStartRoutine>;
inline constexpr LineEndRoutine StepPerspectiveFill = Unimplemented<LineEndRoutine>;
// The mapped fills' span set-up.
inline constexpr SpanSetupRoutine MappedSpanSetup = Unimplemented<SpanSetupRoutine>;
// Mask-bitmap installers: each takes the span routine chosen so far and returns the one to install.
inline constexpr SpanRoutine (*InstallMask1Routines)(Context&, SpanRoutine) =
    Unimplemented<SpanRoutine (*)(Context&, SpanRoutine)>;
inline constexpr SpanRoutine (*InstallMask2Routines)(Context&, SpanRoutine) =
    Unimplemented<SpanRoutine (*)(Context&, SpanRoutine)>;

// Prepares the adjust-underneath blends' adjustment chain.
inline constexpr SpanSetupRoutine BuildAdjustUnderneathChain = Unimplemented<SpanSetupRoutine>;

}  // namespace gravure
