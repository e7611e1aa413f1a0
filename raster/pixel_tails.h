// The last one to three 32-bit pixels of a span as one block of four, so that a span's end runs through the
// four-pixel arithmetic instead of pixel by pixel: the block is padded with zeros, and only the span's own
// pixels are read and written back. Also the hint that brings the next row's pixels towards the cache.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "context/context.h"

namespace gravure {

// `count` (1 to 3) pixels from `address` in the low lanes, zeros above. The lanes are put together in the
// registers: a block stored to memory a lane at a time and loaded whole would wait for those stores.
inline __m128i LoadPixelTail(const void* address, int32_t count) {
    const auto* bytes = static_cast<const uint8_t*>(address);
    uint32_t first;
    std::memcpy(&first, bytes, 4);
    if (count == 1) return _mm_cvtsi32_si128(static_cast<int32_t>(first));
    const __m128i two = _mm_loadl_epi64(static_cast<const __m128i*>(address));
    if (count == 2) return two;
    uint32_t third;
    std::memcpy(&third, bytes + 8, 4);
    return _mm_unpacklo_epi64(two, _mm_cvtsi32_si128(static_cast<int32_t>(third)));
}

// The low `count` (1 to 3) lanes back to `address`.
inline void StorePixelTail(void* address, __m128i block, int32_t count) {
    auto* bytes = static_cast<uint8_t*>(address);
    if (count == 1) {
        const auto first = static_cast<uint32_t>(_mm_cvtsi128_si32(block));
        std::memcpy(bytes, &first, 4);
        return;
    }
    _mm_storel_epi64(static_cast<__m128i*>(address), block);
    if (count == 3) {
        const auto third = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(block, 8)));
        std::memcpy(bytes + 8, &third, 4);
    }
}

// `count` (1 to 3) coverage bytes from `coverage` as a little-endian word, zeros above.
inline uint32_t LoadCoverageTail(const uint8_t* coverage, int32_t count) {
    uint32_t block = 0;
    for (int32_t i = 0; i < count; ++i) block |= uint32_t{coverage[i]} << (8 * i);
    return block;
}

// Asks for the cache lines of pixels [firstX, endX) one stride on from `row`, and the line beyond each end
// (where the next row reaches when a shape widens), at most eight lines: the start of a row, which the
// processor's own stream detection does not foresee. The next row's first loads then do not wait for
// memory while its coverage is being summed. A hint never faults, so the address may lie past the bitmap;
// it is formed as a number and not dereferenced.
inline void PrefetchNextRowPixels(const Context& context, const uint8_t* row, int32_t firstX, int32_t endX) {
    constexpr uint64_t line = 64;
    const uint64_t next = reinterpret_cast<uintptr_t>(row) + static_cast<uint64_t>(context.bitmapStride);
    uint64_t address = (next + 4 * static_cast<uint64_t>(static_cast<int64_t>(firstX)) - line) & ~(line - 1);
    const uint64_t last = next + 4 * static_cast<uint64_t>(static_cast<int64_t>(endX)) - 1 + line;
    for (int32_t i = 0; i < 8 && address <= last; ++i, address += line) {
        _mm_prefetch(reinterpret_cast<const char*>(static_cast<uintptr_t>(address)), _MM_HINT_T0);
    }
}

}  // namespace gravure
