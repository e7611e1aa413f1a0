#include "bitmapfill/bitmap_sources.h"

namespace gravure {

uint64_t GetSourceRowStride(uint32_t width, uint32_t depthClass) {
    // log2 of the bits per pixel by class; 24 bits has its own rule.
    constexpr uint32_t RowShiftTable[8] = {0, 2, 3, 4, 0, 5, 5, 5};
    if (depthClass == SourceDepth24Bpp) return (3 * uint64_t{width} + 3) & ~uint64_t{3};
    return (((uint64_t{width} << RowShiftTable[depthClass & 7]) + 31) & ~uint64_t{31}) >> 3;
}

void BuildSlotRowTable(Context& context, uint32_t slot, const uint8_t* bits, uint32_t width, uint32_t height,
                       uint32_t depthClass) {
    const uint64_t stride = GetSourceRowStride(width, depthClass);
    const uint32_t rows = height < SlotRowCount ? height : SlotRowCount;
    SlotRowTable& table = context.slotRowTables[slot];
    for (uint32_t v = 0; v < rows; ++v) {
        table[v] = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(bits) + v * stride);
    }
}

}  // namespace gravure
