// The per-pixel pieces of the composed bitmap spans: the colour fetch of every source format, the
// transparency fetch of every depth class, the post-mask pieces, the mask stages and the colour-stage list.
// A fetch reads texel u of a source row that the tile handling has already chosen.
#pragma once

#include <cstdint>
#include <cstring>

#include "bitmapfill/bitmap_sources.h"
#include "context/colour_spaces.h"
#include "context/context.h"
#include "tables/interpolation_tables.h"
#include "tables/pixel_tables.h"

namespace gravure {

struct Texel {
    uint32_t blue;
    uint32_t green;
    uint32_t red;
    uint32_t fourth;
};

constexpr uint32_t PackPixelColour(uint32_t blue, uint32_t green, uint32_t red, uint32_t fourth) {
    return blue | green << 8 | red << 16 | fourth << 24;
}

// The palette index of column u of a 1-, 4- or 8-bit row: the leftmost pixel in the high bits.
template <uint32_t depthClass>
uint32_t ReadTexelIndex(const uint8_t* row, uint32_t u) {
    static_assert(depthClass <= SourceDepth8Bpp);
    if constexpr (depthClass == SourceDepth1Bpp) return (row[u >> 3] >> (7 - (u & 7))) & 1;
    if constexpr (depthClass == SourceDepth4Bpp) return (row[u >> 1] >> ((u & 1) != 0 ? 0 : 4)) & 15;
    return row[u];
}

// The bytes of a direct-colour texel: 5-5-5 fields widened, blue, green, red and a fourth byte (0 where
// the class has none); CMYK keeps its inks in the same four positions.
template <uint32_t depthClass>
Texel ReadDirectTexel(const uint8_t* row, uint32_t u) {
    static_assert(depthClass >= SourceDepth16Bpp && depthClass <= SourceDepth32BppTransparency);
    if constexpr (depthClass == SourceDepth16Bpp) {
        const uint32_t word = row[2 * size_t{u}] | uint32_t{row[2 * size_t{u} + 1]} << 8;
        return {Expand5Table[word & 31], Expand5Table[(word >> 5) & 31], Expand5Table[(word >> 10) & 31], 0};
    } else if constexpr (depthClass == SourceDepth24Bpp) {
        const uint8_t* p = row + 3 * size_t{u};
        return {p[0], p[1], p[2], 0};
    } else {
        const uint8_t* p = row + 4 * size_t{u};
        return {p[0], p[1], p[2], p[3]};
    }
}

// Inks to colour: each colour channel is 255 less its ink and the black ink, at least 0.
inline Texel ConvertInks(uint32_t cyan, uint32_t magenta, uint32_t yellow, uint32_t black) {
    const auto channel = [black](uint32_t ink) {
        const int32_t value = 255 - static_cast<int32_t>(ink) - static_cast<int32_t>(black);
        return static_cast<uint32_t>(value < 0 ? 0 : value);
    };
    return {channel(yellow), channel(magenta), channel(cyan), 0};
}

// A direct-colour format whose texel is already a PixelColour (the 32-bit classes as they stand): one load,
// the fourth byte cleared where the class has none.
constexpr bool FetchesWholeWord(uint32_t format) {
    const uint32_t depthClass = GetSourceFormatClass(format);
    return format >= DirectVariant && format < LuminanceVariant &&
           (depthClass == SourceDepth32Bpp || depthClass == SourceDepth32BppTransparency);
}
constexpr uint32_t WholeWordMask(uint32_t format) {
    return GetSourceFormatClass(format) == SourceDepth32Bpp ? 0x00ffffffu : 0xffffffffu;
}

// The colour fetch of a source format: palette entries whole; direct colour through the channel tables
// (formats 3-12) or as it stands (13-22), and for the luminance variants the level's adjustedPalette entry.
template <uint32_t format>
uint32_t FetchColour(const Context& context, const uint8_t* row, uint32_t u) {
    constexpr uint32_t depthClass = GetSourceFormatClass(format);
    const ColourAdjustmentState& tables = context.colourAdjustment;
    if constexpr (depthClass <= SourceDepth8Bpp) {
        return tables.adjustedPalette[ReadTexelIndex<depthClass>(row, u)];
    } else {
        constexpr bool tabled = format < DirectVariant;
        constexpr bool luminance = (format >= LuminanceTableVariant && format < DirectVariant) || format >= LuminanceVariant;
        if constexpr (FetchesWholeWord(format)) {
            uint32_t word;
            std::memcpy(&word, row + 4 * size_t{u}, 4);
            return word & WholeWordMask(format);
        }
        const Texel raw = ReadDirectTexel<depthClass>(row, u);
        Texel texel;
        if constexpr (depthClass == SourceDepthCMYK32) {
            texel = tabled ? ConvertInks(tables.redChannelTable[raw.blue], tables.greenChannelTable[raw.green],
                                         tables.blueChannelTable[raw.red], tables.fourthChannelTable[raw.fourth])
                           : ConvertInks(raw.blue, raw.green, raw.red, raw.fourth);
        } else if constexpr (tabled) {
            texel = {tables.blueChannelTable[raw.blue], tables.greenChannelTable[raw.green],
                     tables.redChannelTable[raw.red], tables.fourthChannelTable[raw.fourth]};
        } else {
            texel = raw;
        }
        if constexpr (depthClass != SourceDepth32BppTransparency) texel.fourth = 0;
        if constexpr (luminance) {
            const uint32_t level = GetLuminanceLevel(context, texel.red, texel.green, texel.blue);
            return tables.adjustedPalette[level] | texel.fourth << 24;
        }
        return PackPixelColour(texel.blue, texel.green, texel.red, texel.fourth);
    }
}

// The transparency byte of a texel of slot 1 by its class: by palette index, by luminance level or by its
// transparency byte, through transparencyMap. Class 6 has none.
template <uint32_t depthClass>
uint8_t FetchTransparency(const Context& context, const uint8_t* row, uint32_t u) {
    const uint8_t* map = context.bitmapFill.transparencyMap;
    if constexpr (depthClass <= SourceDepth8Bpp) {
        return map[ReadTexelIndex<depthClass>(row, u)];
    } else {
        const Texel texel = ReadDirectTexel<depthClass>(row, u);
        if constexpr (depthClass == SourceDepth32BppTransparency) return map[texel.fourth];
        return map[GetLuminanceLevel(context, texel.red, texel.green, texel.blue)];
    }
}

// With a mask stage the luminance variants fetch as their plain variants; their mapping runs after the
// masks. Palette formats fetch alike in every variant.
constexpr uint32_t GetFetchFormat(uint32_t format, bool masked) {
    if (format >= PaletteTransparencyVariant) return GetSourceFormatClass(format);
    if (masked && format >= LuminanceTableVariant && format < DirectVariant) return format - 5;
    if (masked && format >= LuminanceVariant) return format - 5;
    return format;
}
inline constexpr uint32_t FetchFormatCount = PaletteTransparencyVariant;

// Moves each colour channel toward the mask's curve by the mask weight at the pixel's column.
template <uint32_t mask>
void ApplyMaskStage(const Context& context, uint8_t* pixel) {
    const BitmapFillState& state = context.bitmapFill;
    const uint32_t weight = state.maskBuffers[mask][static_cast<uint32_t>(state.spanEndX - state.spanPixelsLeft) & 16383];
    if (weight == 0 || (pixel[0] | pixel[1] | pixel[2]) == 0) return;
    const uint8_t* curve = mask == 0 ? context.colourAdjustment.mask1Curve : context.colourAdjustment.mask2Curve;
    const int8_t* row = InterpolationRowTable[weight];
    for (int channel = 2; channel >= 0; --channel) {
        const uint32_t c = pixel[channel];
        pixel[channel] = static_cast<uint8_t>(c + static_cast<uint8_t>(row[int32_t{curve[c]} - int32_t(c)]));
    }
}

// Post-mask pieces, by the group of source formats they serve.
inline void ApplyChannelTablesAfterMasks(const Context& context, uint8_t* pixel) {
    const ColourAdjustmentState& tables = context.colourAdjustment;
    pixel[0] = tables.blueChannelTable[pixel[0]];
    pixel[1] = tables.greenChannelTable[pixel[1]];
    pixel[2] = tables.redChannelTable[pixel[2]];
}
inline void ApplyPostMaskTables(const Context& context, uint8_t* pixel) {
    const ColourAdjustmentState& tables = context.colourAdjustment;
    pixel[0] = tables.postMaskBlueTable[pixel[0]];
    pixel[1] = tables.postMaskGreenTable[pixel[1]];
    pixel[2] = tables.postMaskRedTable[pixel[2]];
}
// The level's entry of a table replaces the pixel; keepFourth ORs the pixel's fourth byte into it.
template <bool colourTable, bool keepFourth>
void MapLuminanceAfterMasks(const Context& context, uint8_t* pixel) {
    const ColourAdjustmentState& tables = context.colourAdjustment;
    const uint32_t level = GetLuminanceLevel(context, pixel[2], pixel[1], pixel[0]);
    uint32_t entry = colourTable ? tables.postMaskColourTable[level] : tables.adjustedPalette[level];
    if (keepFourth) entry |= uint32_t{pixel[3]} << 24;
    std::memcpy(pixel, &entry, 4);
}

// The post-mask piece of a source format, or null (formats 13-17).
constexpr BitmapStageRoutine GetPostMaskPiece(uint32_t format) {
    if (format < ChannelTableVariant || (format >= PaletteTransparencyVariant && format < PaletteLuminanceVariant)) {
        return ApplyChannelTablesAfterMasks;
    }
    if (format < LuminanceTableVariant) return ApplyPostMaskTables;
    if (format >= DirectVariant && format < LuminanceVariant) return nullptr;
    if (format < PaletteTransparencyVariant) {
        const bool keepFourth = GetSourceFormatClass(format) == SourceDepth32BppTransparency;
        return keepFourth ? MapLuminanceAfterMasks<false, true> : MapLuminanceAfterMasks<false, false>;
    }
    return format >= PaletteLuminanceTransparencyVariant ? MapLuminanceAfterMasks<true, true>
                                                         : MapLuminanceAfterMasks<true, false>;
}

// The stages of a source format for a road whose fetch leaves them to the pixel: up to two without a mask
// bitmap, one before the mask stages with one.
struct FormatStages {
    BitmapStageRoutine unmasked[2];
    BitmapStageRoutine preMask;
};

// The stages still flagged, in the order a pixel meets them: the format's own (unmasked or pre-mask), masks,
// post-mask piece, hue, colourise, temperature, saturation, HSV colourise. Returns the count written.
uint32_t CollectColourStages(const Context& context, uint32_t format, BitmapStageRoutine (&stages)[MaxBitmapStages],
                             const FormatStages& own = {});

}  // namespace gravure
