// Bitmap sources: the depth classes and formats of fill, transparency and mask bitmaps, their row layout
// and the slots' row tables.
#pragma once

#include <cstdint>

#include "context/context.h"
#include "tables/table_storage.h"

namespace gravure {

enum SourceDepthClass : uint8_t {
    SourceDepth1Bpp = 0,
    SourceDepth4Bpp = 1,
    SourceDepth8Bpp = 2,
    SourceDepth16Bpp = 3,
    SourceDepth24Bpp = 4,
    SourceDepth32Bpp = 5,
    SourceDepthCMYK32 = 6,
    SourceDepth32BppTransparency = 7,
    SourceDepthNone = 0xff,
};

// A SourceFormat is a depth class within one of these variants, which colour adjustment chooses.
enum SourceFormatVariant : uint32_t {
    PaletteVariant = 0,                        // classes 0-2
    ChannelTableVariant = 3,                   // classes 3-7
    LuminanceTableVariant = 8,                 // classes 3-7
    DirectVariant = 13,                        // classes 3-7
    LuminanceVariant = 18,                     // classes 3-7
    PaletteTransparencyVariant = 23,           // classes 0-2
    PaletteLuminanceVariant = 26,              // classes 0-2
    PaletteLuminanceTransparencyVariant = 29,  // classes 0-2
};
inline constexpr uint32_t SourceFormatCount = 32;

constexpr uint32_t GetSourceFormatClass(uint32_t format) {
    if (format < LuminanceTableVariant) return format;
    if (format < PaletteTransparencyVariant) return (format - ChannelTableVariant) % 5 + ChannelTableVariant;
    return (format - PaletteTransparencyVariant) % 3;
}

// By biBitCount 0..32: the depth class, or none.
inline constexpr TableStorage<uint8_t, 33> SourceDepthClassStorage = BuildTable<uint8_t, 33>([](int64_t bits) {
    switch (bits) {
    case 1: return SourceDepth1Bpp;
    case 4: return SourceDepth4Bpp;
    case 8: return SourceDepth8Bpp;
    case 16: return SourceDepth16Bpp;
    case 24: return SourceDepth24Bpp;
    case 32: return SourceDepth32Bpp;
    default: return SourceDepthNone;
    }
});
inline constexpr const uint8_t (&SourceDepthClassTable)[33] = SourceDepthClassStorage.entries;

// Palette entries by SourceFormat: 2, 16, 256 for the palette classes, 0 for direct colour.
inline constexpr TableStorage<uint16_t, SourceFormatCount> PaletteSizeStorage =
    BuildTable<uint16_t, SourceFormatCount>([](int64_t format) {
        const bool paletted = format < ChannelTableVariant || format >= PaletteTransparencyVariant;
        constexpr uint16_t sizes[3] = {2, 16, 256};
        return paletted ? sizes[GetSourceFormatClass(static_cast<uint32_t>(format))] : uint16_t{0};
    });
inline constexpr const uint16_t (&PaletteSizeTable)[SourceFormatCount] = PaletteSizeStorage.entries;

// The depth class of a fill, transparency or mask source after the checks every bitmap set-up makes, in
// this order, each failing with "Bad bitmap": a header, a depth of 1, 4, 8, 16, 24 or 32 bits, one plane,
// CMYK only at 32 bits, a height below 65536 rows (so no top-down height), the bits. A width or height of 0
// is refused too: every reader of a slot assumes a texel. CMYK sources are class 6.
uint32_t CheckSourceHeader(Context& context, const BITMAPINFOHEADER* header, const void* bits);

// Bytes from one row to the next: rows padded to whole 32-bit words, in 64 bits for any width.
uint64_t GetSourceRowStride(uint32_t width, uint32_t depthClass);

// Entries 0 to height - 1 of a slot's row table; the entries beyond keep what they held.
void BuildSlotRowTable(Context& context, uint32_t slot, const uint8_t* bits, uint32_t width, uint32_t height,
                       uint32_t depthClass);

}  // namespace gravure
