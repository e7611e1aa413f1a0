// Host memory for the tests and the fuzz targets: memory handlers that count what is outstanding, and
// blocks that lie between inaccessible pages. Free of the test framework, so the fuzz targets share it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace gravure::test {

// Memory handlers that count what is outstanding and can be told to refuse.
struct HandlerCounts {
    int64_t allocations = 0;
    int64_t releases = 0;
    int64_t outstanding() const { return allocations - releases; }
};
HandlerCounts& Counts();
void ResetCounts();
void* CountingAllocate(uint64_t size);
void CountingFree(void* block);
// The next `count` allocations succeed, later ones return null; negative: never refuse.
void RefuseAllocationsAfter(int64_t count);

// A block of `size` bytes whose last byte is the last of its page, with an inaccessible page on either
// side: a write past the end faults at once, and so does one a page or more before the start.
void* AllocateGuarded(size_t size);
void FreeGuarded(void* block, size_t size);

template <class T>
struct GuardedAllocator {
    using value_type = T;
    GuardedAllocator() = default;
    template <class U>
    GuardedAllocator(const GuardedAllocator<U>&) {}
    T* allocate(size_t count) { return static_cast<T*>(AllocateGuarded(count * sizeof(T))); }
    void deallocate(T* block, size_t count) { FreeGuarded(block, count * sizeof(T)); }
    friend bool operator==(const GuardedAllocator&, const GuardedAllocator&) { return true; }
};

// Bytes between guard pages, as a destination's bits are kept. They copy to, assign from and compare with a
// plain byte vector, so a test keeps its "before" picture as it likes.
class GuardedBytes : public std::vector<uint8_t, GuardedAllocator<uint8_t>> {
public:
    using Base = std::vector<uint8_t, GuardedAllocator<uint8_t>>;
    using Base::Base;
    GuardedBytes() = default;
    GuardedBytes& operator=(const std::vector<uint8_t>& plain) {
        assign(plain.begin(), plain.end());
        return *this;
    }
    GuardedBytes& operator=(std::initializer_list<uint8_t> bytes) {
        assign(bytes.begin(), bytes.end());
        return *this;
    }
    operator std::vector<uint8_t>() const { return std::vector<uint8_t>(begin(), end()); }
};

inline bool operator==(const GuardedBytes& guarded, const std::vector<uint8_t>& plain) {
    return guarded.size() == plain.size() && std::equal(guarded.begin(), guarded.end(), plain.begin());
}

}  // namespace gravure::test
