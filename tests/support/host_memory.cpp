/*
 * Lends out counted heap memory and blocks that end against an inaccessible page. The counting
 * pair shares one set of totals and a refusal budget, which last from test to test until they are
 * reset. A guarded block carries no record of its size, so it must be freed with the size it was
 * allocated with.
 */
#include "support/host_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace gravure::test {
namespace {

int64_t allocationsLeft = -1;

size_t PageSize() {
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

size_t DataPages(size_t size) { return (size + PageSize() - 1) / PageSize(); }

}  // namespace

HandlerCounts& Counts() {
    static HandlerCounts counts;
    return counts;
}

void ResetCounts() {
    Counts() = HandlerCounts{};
    allocationsLeft = -1;
}

void RefuseAllocationsAfter(int64_t count) { allocationsLeft = count; }

void* CountingAllocate(uint64_t size) {
    // A refused call changes no count, and the budget stays at 0 until it is set again or reset.
    if (allocationsLeft == 0) return nullptr;
    if (allocationsLeft > 0) --allocationsLeft;
    void* block = std::malloc(size);
    if (block != nullptr) ++Counts().allocations;
    return block;
}

void CountingFree(void* block) {
    ++Counts().releases;
    std::free(block);
}

void* AllocateGuarded(size_t size) {
    const size_t page = PageSize();
    const size_t pages = DataPages(size);
    void* mapping = mmap(nullptr, (pages + 2) * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    uint8_t* base = static_cast<uint8_t*>(mapping);
    if (pages > 0 && mprotect(base + page, pages * page, PROT_READ | PROT_WRITE) != 0) {
        munmap(mapping, (pages + 2) * page);
        throw std::bad_alloc();
    }
    // With 4096-byte pages, 12 bytes start at base + 8180 and end at the rear guard, base + 8192.
    return base + page + pages * page - size;
}

void FreeGuarded(void* block, size_t size) {
    if (block == nullptr) return;
    const size_t page = PageSize();
    const size_t pages = DataPages(size);
    munmap(static_cast<uint8_t*>(block) + size - (pages + 1) * page, (pages + 2) * page);
}

}  // namespace gravure::test
