// Memory comes only from the host's handlers; these are the library's two doors to them.
#pragma once

#include <cstdint>

#include "context/context.h"

namespace gravure {

// Returns the host's block, or null when the host has none: the caller raises "Out of memory".
void* AllocateMemory(Context& context, uint64_t size);
void FreeMemory(Context& context, void* block);

// Replaces pointCopy by a fresh copy of `count` points (count > 0), for snapping without touching the host's.
PathPoint* CopyPointsForSnapping(Context& context, const PathPoint* points, int32_t count);

// Releases the host edge blocks of the edge store and the edge-pointer list taken from the host.
void FreeEdgeBlocks(Context& context);

// The empty routine of optional routine slots.
template <class... Arguments>
void DoNothing(Context&, Arguments...) {}

}  // namespace gravure
