#include "bitmapfill/bitmap_sources.h"

#include "context/colour_adjustment.h"
#include "context/export_frame.h"

namespace gravure {

uint32_t CheckSourceHeader(Context& context, const BITMAPINFOHEADER* header, const void* bits) {
    if (header == nullptr) RaiseError(context, ErrorBadBitmap);
    const uint32_t depthClass = header->biBitCount <= 32 ? SourceDepthClassTable[header->biBitCount] : SourceDepthNone;
    if (depthClass == SourceDepthNone || header->biPlanes != 1) RaiseError(context, ErrorBadBitmap);
    const bool cmyk = header->biCompression == CompressionCmyk;
    if (cmyk && header->biBitCount != 32) RaiseError(context, ErrorBadBitmap);
    if (static_cast<uint32_t>(header->biHeight) >= SlotRowCount) RaiseError(context, ErrorBadBitmap);
    // Twice the width must still be a 32.32 integer part.
    if (bits == nullptr || header->biWidth < 1 || header->biWidth >= (1 << 30) || header->biHeight == 0) {
        RaiseError(context, ErrorBadBitmap);
    }
    return cmyk ? uint32_t{SourceDepthCMYK32} : depthClass;
}

uint64_t GetSourceRowStride(uint32_t width, uint32_t depthClass) {
    // log2 of the bits per pixel by class; 24 bits has its own rule.
    constexpr uint32_t RowShiftTable[8] = {0, 2, 3, 4, 0, 5, 5, 5};
    if (depthClass == SourceDepth24Bpp) return (3 * uint64_t{width} + 3) & ~uint64_t{3};
    return (((uint64_t{width} << RowShiftTable[depthClass & 7]) + 31) & ~uint64_t{31}) >> 3;
}

void BuildSourceRowTable(const uint8_t** rowTable, const uint8_t* bits, uint32_t width, uint32_t height,
                         uint32_t depthClass) {
    const uint64_t stride = GetSourceRowStride(width, depthClass);
    const uint32_t rows = height < SlotRowCount ? height : SlotRowCount;
    for (uint32_t v = 0; v < rows; ++v) {
        rowTable[v] = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(bits) + v * stride);
    }
}

void BuildSlotRowTable(Context& context, uint32_t slot, const uint8_t* bits, uint32_t width, uint32_t height,
                       uint32_t depthClass) {
    BuildSourceRowTable(context.slotRowTables[slot], bits, width, height, depthClass);
}

void StoreSlotSize(Context& context, uint32_t slot, const BITMAPINFOHEADER& header) {
    SourceSlot& source = context.slots.sourceSlots[slot];
    source.width = header.biWidth;
    source.height = header.biHeight;
    source.lastColumn = source.width - 1;
    source.lastRow = source.height - 1;
    source.mirrorWidth = 2 * source.width;
    source.mirrorHeight = 2 * source.height;
}

namespace {

bool ToneIsNeutralForTransparency(const Context& context) {
    return context.brightness == 0.0f && context.contrast == 0.0f && context.curveBias == 0.0f &&
           context.curveGain == 0.0f && context.channelGamma[MasterChannel] == 1.0f &&
           context.channelInputRange.low[MasterChannel] == 0 && context.channelInputRange.high[MasterChannel] == 255 &&
           context.channelOutputRange.low[MasterChannel] == 0 && context.channelOutputRange.high[MasterChannel] == 255;
}

// The map of a class without a host table: the grey levels of its palette, the identity for direct colour.
uint8_t GetDefaultTransparency(uint32_t depthClass, uint32_t i) {
    if (depthClass == SourceDepth1Bpp) return i == 0 ? 0 : 255;
    if (depthClass == SourceDepth4Bpp) return static_cast<uint8_t>(17 * (i & 15));
    return static_cast<uint8_t>(i);
}

}  // namespace

void SetUpTransparencyBitmapRows(Context& context, const uint8_t* bits, const uint8_t* table) {
    const SourceSlot& source = context.slots.sourceSlots[SlotTransparency];
    const uint32_t depthClass = static_cast<uint32_t>(source.sourceFormat);
    BuildSlotRowTable(context, SlotTransparency, bits, static_cast<uint32_t>(source.width),
                      static_cast<uint32_t>(source.height), depthClass);
    uint8_t* map = context.bitmapFill.transparencyMap;
    const uint32_t count = depthClass == SourceDepth1Bpp ? 2 : depthClass == SourceDepth4Bpp ? 16 : 256;
    const auto base = [&](uint32_t i) { return table != nullptr ? table[i] : GetDefaultTransparency(depthClass, i); };
    if (ToneIsNeutralForTransparency(context)) {
        for (uint32_t i = 0; i < (table != nullptr ? 256 : count); ++i) map[i] = base(i);
        return;
    }
    float levels[256];
    uint8_t curve[256];
    BuildInputLevelsCurve(context, MasterChannel, levels);
    ApplyToneAdjustmentsToCurve(context, context.channelGamma[MasterChannel], NoBuiltInCurve, levels);
    ConvertCurveToOutputLevels(context, levels, curve);
    for (uint32_t i = 0; i < 256; ++i) map[i] = curve[base(i)];
}

}  // namespace gravure
