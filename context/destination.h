// Device units to pixels, row addressing of the destination bitmap and the scanline-interval counter, shared
// by the drivers.
#pragma once

#include <cstdint>

#include "context/context.h"

namespace gravure {

// The box that bounds nothing yet: any point or box it is grown by becomes its bounds.
inline constexpr IntRect EmptyBox{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};

// Device units to a pixel boundary: the nearest (halves rounding up), the one below, the one above.
inline int32_t RoundToPixel(int32_t device) { return (device >> 14) + ((device >> 13) & 1); }
inline int32_t FloorToPixel(int32_t device) { return device >> 14; }
inline int32_t CeilToPixel(int32_t device) { return static_cast<int32_t>(-((-int64_t{device}) >> 14)); }

// Row y in the library's order (row 0 is the image's bottom row). The offset is a 64-bit product, so every
// row of every accepted bitmap is reached; the address is formed without dereferencing and is total even
// for a null bits pointer, which the drivers refuse with "No bitmap" before they paint.
inline uint8_t* GetRowAddressOf(const Context& context, int32_t y) {
    const int64_t offset = static_cast<int64_t>(y) * context.bitmapStride;
    return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(context.bitmapBits) + static_cast<uint64_t>(offset));
}

// The address one stride on from `row`, in address arithmetic: the step after the last row may leave the
// bitmap and is never painted.
inline uint8_t* NextRowAddress(const Context& context, uint8_t* row) {
    return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(row) + static_cast<uint64_t>(context.bitmapStride));
}

// Loads the rows to go until the first painted row of a request starting at firstRow. The value lies in
// 1..interval; an interval above 0x7fffffff leaves it as the bit pattern of that unsigned count.
void ResetLineIntervalCounter(Context& context, int32_t firstRow);

}  // namespace gravure
