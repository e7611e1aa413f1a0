/*
 * Checks a bitmap's header and reduces it to a depth class, from which the row stride and then a
 * slot's table of row addresses are worked out.
 */
#include "bitmapfill/bitmap_sources.h"

#include "context/export_frame.h"

namespace gravure {

uint32_t CheckSourceHeader(Context& context, const BITMAPINFOHEADER* header, const void* bits) {
    if (header == nullptr) RaiseError(context, ErrorBadBitmap);
    const uint32_t depthClass = header->biBitCount <= 32 ? SourceDepthClassTable[header->biBitCount] : SourceDepthNone;
    if (depthClass == SourceDepthNone || header->biPlanes != 1) RaiseError(context, ErrorBadBitmap);
    const bool cmyk = header->biCompression == CompressionCmyk;
    if (cmyk && header->biBitCount != 32) RaiseError(context, ErrorBadBitmap);
    // The cast makes a negative height at least 2^31, so this one comparison refuses both top-down
    // and oversized bitmaps.
    if (static_cast<uint32_t>(header->biHeight) >= SlotRowCount) RaiseError(context, ErrorBadBitmap);
    if (bits == nullptr || header->biWidth == 0 || header->biHeight == 0) RaiseError(context, ErrorBadBitmap);
    return cmyk ? SourceDepthCMYK32 : depthClass;
}

uint64_t GetSourceRowStride(uint32_t width, uint32_t depthClass) {
    // log2 of the bits per pixel by class; 24 bits has its own rule.
    constexpr uint32_t RowShiftTable[8] = {0, 2, 3, 4, 0, 5, 5, 5};
    // Padding to four bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3 gives 16.
    if (depthClass == SourceDepth24Bpp) return (3 * uint64_t{width} + 3) & ~uint64_t{3};
    // Rounded up in bits, then turned into bytes: 33 pixels at 1 bit give 64 bits, so 8 bytes.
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
