// The routines of each blend kind, gathered in one record per kind: BlendKindTable (blend_kind_table.h),
// indexed by BlendKind, from which the transparency span table and the flat-blend fill styles are built.
#pragma once

#include <cstdint>

#include "blend/transparency_types.h"
#include "context/routine_kinds.h"
#include "tables/table_storage.h"

namespace gravure {

// The twelve routines of the span table; format 7 twins carry Alpha.
struct BlendTableMembers {
    SpanRoutine span, spanAlpha;
    SpanRoutine spanUniform, spanUniformAlpha;
    SpanRoutine spanUniformMasked, spanUniformMaskedAlpha;
    SpanRoutine coverage, coverageAlpha;
    SpanRoutine coverageUniform, coverageUniformAlpha;
    SpanRoutine coverageUniformMasked, coverageUniformMaskedAlpha;
};

// The flat members of the fill styles, format 6 and format 7 (Alpha) side by side.
struct FlatBlendMembers {
    SpanRoutine flat;
    SpanRoutine flatAlpha;
    CoveragePlotRoutine flatCoverage;
    CoveragePlotRoutine flatCoverageAlpha;
    SpanRoutine flatByTransparencyFill;
    SpanRoutine flatByTransparencyFillAlpha;
    CoveragePlotRoutine flatCoverageByTransparencyFill;
    CoveragePlotRoutine flatCoverageByTransparencyFillAlpha;
    // Fill starts that prepare the flat colour once per request at format 7 (even style); null: the default.
    FillStartRoutine flatRowStartAlpha;
    FillStartRoutine flatCoverageRowStartAlpha;
    // Run last by all four set-ups of the kind; null: nothing.
    SpanSetupRoutine finishSetup;
};

struct BlendKindMembers {
    BlendTableMembers table;
    FlatBlendMembers flat;
};

// The flat members by BlendKind; the mixed tone has none.
extern const TableStorage<FlatBlendMembers, BlendKindCount> FlatBlendMemberStorage;
inline constexpr const FlatBlendMembers (&FlatBlendMemberTable)[BlendKindCount] = FlatBlendMemberStorage.entries;

}  // namespace gravure
