/*
 * Passes allocation and release to the host's handlers and frees the temporary blocks the context
 * owns: point copy, edge blocks, edge-pointer list and triangle buckets. RunFrame calls
 * ReleaseTemporaryBuffers after a failure, so an owned pointer is cleared before its block is
 * freed, and no later release can free it twice.
 */
#include "context/memory.h"

#include "context/export_frame.h"

#include <cstring>

namespace gravure {

void* AllocateMemory(Context& context, uint64_t size) {
    if (context.allocateHandler == nullptr) RaiseError(context, ErrorUndefinedMemoryHandlers);
    return context.allocateHandler(size);
}

void FreeMemory(Context& context, void* block) {
    // Tested before the handler, so releasing nothing succeeds even when no handlers are set.
    if (block == nullptr) return;
    if (context.freeHandler == nullptr) RaiseError(context, ErrorUndefinedMemoryHandlers);
    context.freeHandler(block);
}

PathPoint* CopyPointsForSnapping(Context& context, const PathPoint* points, int32_t count) {
    void* previous = context.pointCopy;
    // The field must be empty before the steps that can fail; otherwise the clean-up after a
    // failed allocation would free the old copy again.
    context.pointCopy = nullptr;
    FreeMemory(context, previous);
    const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(PathPoint);
    PathPoint* copy = static_cast<PathPoint*>(AllocateMemory(context, bytes));
    if (copy == nullptr) RaiseError(context, ErrorOutOfMemory);
    // The context owns the copy, so the returned pointer is good only until the next copy or
    // release.
    context.pointCopy = copy;
    std::memcpy(copy, points, bytes);
    return copy;
}

void FreeEdgeBlocks(Context& context) {
    // Only a list marked as owned is freed; otherwise the pointer is left as it is.
    if (context.edgePointerListOwned) {
        EdgeRecord** list = context.edgePointerList;
        context.edgePointerList = nullptr;
        context.edgePointerListOwned = 0;
        FreeMemory(context, list);
    }
    HostEdgeBlock* block = context.edgeStore.next;
    context.edgeStore.next = nullptr;
    while (block != nullptr) {
        // The link is read first because the block may not be touched once the host has it back.
        HostEdgeBlock* next = block->next;
        FreeMemory(context, block);
        block = next;
    }
}

// Without a free handler nothing can be outstanding, since allocating needs both handlers.
void ReleaseTemporaryBuffers(Context& context) {
    // Leaving early also keeps FreeMemory from raising an error while RunFrame is already handling
    // one, where the new exception would escape the export.
    if (context.freeHandler == nullptr) return;
    FreeEdgeBlocks(context);
    void* points = context.pointCopy;
    context.pointCopy = nullptr;
    FreeMemory(context, points);
    void* buckets = context.triangleBuckets;
    context.triangleBuckets = nullptr;
    FreeMemory(context, buckets);
}

}  // namespace gravure

using namespace gravure;

extern "C" {

// Handlers are set in pairs, so a context never holds an allocator without its release.
int32_t SetMemoryHandlers(Context* context, AllocateHandler allocate, FreeHandler release) {
    return RunExport(context, [allocate, release](Context& c) {
        if (allocate == nullptr || release == nullptr) RaiseError(c, ErrorBadParameters);
        c.allocateHandler = allocate;
        c.freeHandler = release;
        return 0;
    });
}

int32_t ReleaseTemporaryMemory(Context* context) {
    return RunExport(context, [](Context& c) {
        ReleaseTemporaryBuffers(c);
        return 0;
    });
}

int32_t ClearMemoryHandlers(Context* context) {
    return RunExport(context, [](Context& c) {
        // Release comes first, while the free handler is still set. In the other order the release
        // would return at once and the blocks would never go back to the host.
        ReleaseTemporaryBuffers(c);
        c.allocateHandler = nullptr;
        c.freeHandler = nullptr;
        return 0;
    });
}

}  // extern "C"
