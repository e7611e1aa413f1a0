/*
 * Copies the flat members out of BlendKindTable at compile time.
 */
#include "blend/blend_kinds.h"

#include "blend/blend_kind_table.h"

namespace gravure {

// The header's extern declaration gives this constexpr object external linkage.
constexpr TableStorage<FlatBlendMembers, BlendKindCount> FlatBlendMemberStorage =
    BuildTable<FlatBlendMembers, BlendKindCount>([](int64_t kind) { return BlendKindTable[kind].flat; });

}  // namespace gravure
