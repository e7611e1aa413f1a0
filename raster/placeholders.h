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


}  // namespace gravure
