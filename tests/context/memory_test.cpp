/*
 * Checks who owns the memory a context uses, from installing the host's allocate and free pair to
 * handing temporaries back. Temporaries are recorded in context fields, and an explicit release,
 * or the failure exit of RunExport, walks those fields and returns the blocks through the free
 * handler. The counting handlers keep their totals outside the context, so tests that read them
 * reset them first.
 */
#include <gtest/gtest.h>

#include "context/export_frame.h"
#include "context/memory.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::Counts;
using test::TestContext;

// Neither stub does any work; only their addresses matter, to tell a replaced pair from the
// counting one.
void* OtherAllocate(uint64_t) { return nullptr; }
void OtherFree(void*) {}

TEST(MemoryHandlers, PairsOnly) {
    TestContext context;
    EXPECT_EQ(SetMemoryHandlers(context, nullptr, OtherFree), -1);
    EXPECT_EQ(context.error(), ErrorBadParameters);
    EXPECT_EQ(SetMemoryHandlers(context, OtherAllocate, nullptr), -1);
    // Both refused calls must leave the old pair whole, including the half for which they offered
    // a valid function.
    EXPECT_EQ(context.get()->allocateHandler, &test::CountingAllocate);
    EXPECT_EQ(context.get()->freeHandler, &test::CountingFree);
    EXPECT_EQ(SetMemoryHandlers(context, OtherAllocate, OtherFree), 0);
    EXPECT_EQ(context.get()->allocateHandler, &OtherAllocate);
}

TEST(MemoryHandlers, ReleaseAndClearWithoutHandlers) {
    TestContext context(false);
    EXPECT_EQ(ReleaseTemporaryMemory(context), 0);
    EXPECT_EQ(ClearMemoryHandlers(context), 0);
    // Repeated on purpose: clearing handlers that are already absent is a success, not an error.
    EXPECT_EQ(ClearMemoryHandlers(context), 0);
    EXPECT_EQ(context.error(), ErrorNone);
}

// Every kind of temporary goes back to the host, the edge-block chain block by block.
TEST(MemoryHandlers, ReleaseReturnsEveryTemporary) {
    test::ResetCounts();
    TestContext context;
    Context& c = *context.get();
    HostEdgeBlock* first = static_cast<HostEdgeBlock*>(test::CountingAllocate(sizeof(HostEdgeBlock)));
    HostEdgeBlock* second = static_cast<HostEdgeBlock*>(test::CountingAllocate(sizeof(HostEdgeBlock)));
    first->next = second;
    second->next = nullptr;
    c.edgeStore.next = first;
    c.edgePointerList = static_cast<EdgeRecord**>(test::CountingAllocate(100));
    c.edgePointerListOwned = 1;
    c.pointCopy = test::CountingAllocate(16);
    c.triangleBuckets = test::CountingAllocate(16);
    // Two edge blocks, the pointer list, the point copy and the triangle buckets make five.
    ASSERT_EQ(Counts().outstanding(), 5);
    EXPECT_EQ(ReleaseTemporaryMemory(context), 0);
    EXPECT_EQ(Counts().outstanding(), 0);
    EXPECT_EQ(c.edgeStore.next, nullptr);
    EXPECT_EQ(c.edgePointerList, nullptr);
    EXPECT_EQ(c.edgePointerListOwned, 0);
    EXPECT_EQ(c.pointCopy, nullptr);
    EXPECT_EQ(c.triangleBuckets, nullptr);
    EXPECT_EQ(c.allocateHandler, &test::CountingAllocate);  // handlers stay
}

// An edge-pointer list that lives inside an edge block is not the host's to free.
TEST(MemoryHandlers, BorrowedEdgePointerListIsKept) {
    test::ResetCounts();
    TestContext context;
    // Only the address is used. With the owned flag at 0, clearing must not pass it to the free
    // handler, so the release count stays 0.
    int inside;
    context.get()->edgePointerList = reinterpret_cast<EdgeRecord**>(&inside);
    context.get()->edgePointerListOwned = 0;
    EXPECT_EQ(ClearMemoryHandlers(context), 0);
    EXPECT_EQ(Counts().releases, 0);
    EXPECT_EQ(context.get()->allocateHandler, nullptr);
}

TEST(MemoryHandlers, AllocationNeedsHandlers) {
    TestContext context(false);
    // The body could only return 1 or 0, so -1 shows that AllocateMemory raised the error instead
    // of returning null.
    EXPECT_EQ(RunExport(context.get(), [](Context& c) { return AllocateMemory(c, 8) == nullptr ? 1 : 0; }), -1);
    EXPECT_EQ(context.error(), ErrorUndefinedMemoryHandlers);
    int block;
    EXPECT_EQ(RunExport(context.get(), [&block](Context& c) {
                  FreeMemory(c, nullptr);  // null is no call at all
                  FreeMemory(c, &block);
                  return 0;
              }),
              -1);
    EXPECT_EQ(context.error(), ErrorUndefinedMemoryHandlers);
}

// What a failing request took is given back by the failure exit.
TEST(MemoryHandlers, FailureReleasesTemporaries) {
    test::ResetCounts();
    TestContext context;
    // The first allocation succeeds and the second yields null, leaving one block for the failure
    // exit to give back.
    test::RefuseAllocationsAfter(1);
    const int32_t result = RunExport(context.get(), [](Context& c) {
        c.pointCopy = AllocateMemory(c, 32);
        c.triangleBuckets = AllocateMemory(c, 32);
        if (c.triangleBuckets == nullptr) RaiseError(c, ErrorOutOfMemory);
        return 0;
    });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(context.error(), ErrorOutOfMemory);
    EXPECT_EQ(Counts().outstanding(), 0);
    test::ResetCounts();
}

}  // namespace
}  // namespace gravure
