#include "support/host_memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>

namespace gravure::test {
namespace {

// The last byte is the last of its page; the byte after it and the page before the first faults.
TEST(GuardedBytes, EndsAtAnInaccessiblePage) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    for (const size_t size : {size_t{1}, size_t{12}, page, page + 4}) {
        GuardedBytes bytes(size, 7);
        volatile uint8_t* data = bytes.data();
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data + size) % page, 0u) << size;
        data[0] = 1;
        data[size - 1] = 2;
        EXPECT_DEATH(data[size] = 3, "") << size;
        const ptrdiff_t firstPage =
            static_cast<ptrdiff_t>(size) - static_cast<ptrdiff_t>((size + page - 1) / page * page);
        EXPECT_DEATH(data[firstPage - 1] = 3, "") << size;
    }
}

}  // namespace
}  // namespace gravure::test
