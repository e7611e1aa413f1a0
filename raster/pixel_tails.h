// The last one to three 32-bit pixels of a span as one block of four, so that a span's end runs through the
// four-pixel arithmetic instead of pixel by pixel: the block is padded with zeros, and only the span's own
// pixels are read and written back.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace gravure {

// `count` (1 to 3) pixels from `address` in the low lanes, zeros above.
inline __m128i LoadPixelTail(const void* address, int32_t count) {
    const auto* bytes = static_cast<const uint8_t*>(address);
    uint32_t pixels[4] = {};
    switch (count) {
    case 3: std::memcpy(&pixels[2], bytes + 8, 4); [[fallthrough]];
    case 2: std::memcpy(&pixels[1], bytes + 4, 4); [[fallthrough]];
    default: std::memcpy(&pixels[0], bytes, 4);
    }
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
}

// The low `count` (1 to 3) lanes back to `address`.
inline void StorePixelTail(void* address, __m128i block, int32_t count) {
    auto* bytes = static_cast<uint8_t*>(address);
    uint32_t pixels[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), block);
    switch (count) {
    case 3: std::memcpy(bytes + 8, &pixels[2], 4); [[fallthrough]];
    case 2: std::memcpy(bytes + 4, &pixels[1], 4); [[fallthrough]];
    default: std::memcpy(bytes, &pixels[0], 4);
    }
}

// `count` (1 to 3) coverage bytes from `coverage` as a little-endian word, zeros above.
inline uint32_t LoadCoverageTail(const uint8_t* coverage, int32_t count) {
    uint32_t block = 0;
    for (int32_t i = 0; i < count; ++i) block |= uint32_t{coverage[i]} << (8 * i);
    return block;
}

}  // namespace gravure
