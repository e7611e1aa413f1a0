// Conversion to 8 bits per pixel: indices of the current palette (ordered dither, greys kept grey, the two
// error diffusions, nearest colour) or of the conversion palette (grey, grey error diffusion, exact colours).
#include <cstring>

#include "context/export_frame.h"
#include "context/palette.h"
#include "convert/conversion.h"
#include "convert/error_diffusion.h"
#include "raster/format_converters.h"
#include "tables/dither_tables.h"
#include "tables/pixel_tables.h"

namespace gravure {
namespace {

// The conversion's pattern runs its columns the other way from the painting's: cell (r, c) takes the
// painting's column (-c) & 3. Offsets floor(51 (2j + 1) / 32) into the cube, and the grey ramp's offsets.
inline constexpr TableStorage<uint8_t[4], 4> CubeDitherOffsetStorage = [] {
    // Columns 0, 1, 2, 3 read the matrix's columns 0, 3, 2, 1. A matrix value of 0 gives the
    // offset 51 * 31 / 32 = 49, and one of 15 gives 51 / 32 = 1.
    TableStorage<uint8_t[4], 4> table{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            table.entries[r][c] = static_cast<uint8_t>(51 * (31 - 2 * OrderedDitherMatrix[r][-c & 3]) / 32);
    }
    return table;
}();
inline constexpr TableStorage<uint8_t[4], 4> GreyDitherStepStorage = [] {
    TableStorage<uint8_t[4], 4> table{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) table.entries[r][c] = GreyDitherOffsetTable[r][-c & 3];
    }
    return table;
}();
inline constexpr const uint8_t (&CubeDitherOffsetTable)[4][4] = CubeDitherOffsetStorage.entries;
inline constexpr const uint8_t (&GreyDitherStepTable)[4][4] = GreyDitherStepStorage.entries;

template <bool KeepGreys>
void ConvertOrderedTo8Bpp(Context& context, const ConversionRequest& request) {
    const PaletteArea& palette = context.paletteArea;
    ForEachRow(request, 32, 8, [&](const uint8_t* source, uint8_t* destination, int32_t k) {
        // The dither row is fixed for the whole bitmap row, so both offset rows are looked up once
        // here and the pixel loop picks by column alone.
        const uint32_t ditherRow = GetDitherRow(context, k);
        const uint8_t* offsets = CubeDitherOffsetTable[ditherRow];
        const uint8_t* greySteps = GreyDitherStepTable[ditherRow];
        WalkDitherColumns<4>(0, request.width, GetDitherColumn(context, 0), [&](int32_t x, uint32_t column) {
            const uint8_t* pixel = source + 4 * static_cast<ptrdiff_t>(x);
            const uint32_t blue = pixel[0], green = pixel[1], red = pixel[2];
            if (KeepGreys && red == green && green == blue) {
                // The ramp is indexed in steps of half a level: grey 100 starts at 200 and the
                // cell's step moves it on from there. The return ends this pixel, not the row.
                destination[x] = palette.greyRamp[2 * red + greySteps[column]];
                return;
            }
            // One offset serves all three channels. It is added before the lookup, so the
            // quantising tables are read past 255 by up to the largest offset; their three results
            // add up to one cube index.
            const uint32_t d = offsets[column];
            destination[x] = palette.cubeToPaletteMap[CubeQuantiseTable[0][red + d] + CubeQuantiseTable[1][green + d] +
                                                      CubeQuantiseTable[2][blue + d]];
        });
    });
}

// The current palette's nearest entry for the colour key, and the entry's own channels as targets.
struct CurrentPaletteTarget {
    static constexpr int32_t Channels = 3;
    int32_t limit;
    const PaletteArea& palette;
    void Read(const uint8_t* pixel, int32_t* values) const {
        // Pixels store blue first, while the values run red, green, blue, the order of
        // paletteChannelTables and of the error rows.
        values[0] = pixel[2];
        values[1] = pixel[1];
        values[2] = pixel[0];
    }
    uint32_t Choose(const int32_t* values, int32_t* targets) const {
        const uint32_t index = palette.nearestColourMap[GetNearestColourKey(
            static_cast<uint32_t>(values[0]), static_cast<uint32_t>(values[1]), static_cast<uint32_t>(values[2]))];
        // The targets are the chosen entry's full channels rather than the key's coarser levels,
        // so the difference from `values` includes what the key rounded away.
        for (int channel = 0; channel < 3; ++channel)
            targets[channel] = static_cast<int32_t>(palette.paletteChannelTables[channel][index]);
        return index;
    }
};

// The luminance, to the conversion palette's entry of the nearest green.
struct GreyEntryTarget {
    static constexpr int32_t Channels = 1;
    int32_t limit;
    const Context& context;
    PaletteView palette;
    void Read(const uint8_t* pixel, int32_t* values) const {
        values[0] = static_cast<int32_t>(GetPixelLuminance(context, pixel));
    }
    uint32_t Choose(const int32_t* values, int32_t* targets) const {
        // The value indexes a 256-byte map and has to lie in 0..255 when it arrives here.
        const uint32_t index = context.conversionState.greyEntryMap[values[0]];
        // The index is not checked against the palette here; ConvertTo8Bpp makes sure beforehand
        // that the map fits.
        targets[0] = palette.entries[index].peGreen;
        return index;
    }
};

// A map kept from a call with another palette may name entries this one lacks; it is built again then.
bool GreyEntryMapFits(const Context& context, PaletteView palette) {
    for (const uint8_t index : context.conversionState.greyEntryMap) {
        // An index equal to the count is already out of range: a map that names entry 16 does not
        // fit a palette of 16 entries.
        if (index >= palette.count) return false;
    }
    return true;
}

}  // namespace

void ConvertTo8Bpp(Context& context, const ConversionRequest& request) {
    const uint32_t method = GetMethodByte(request);
    // These three methods use the fixed-size error rows, so the width is checked before anything
    // else. The order of the checks also settles which error is reported when several apply.
    if (method == ConvertDefault || method == ConvertErrorDiffusion || method == ConvertGreyErrorDiffusion) {
        CheckDiffusionWidth(context, request);
    }
    PaletteView palette{};
    if (method == ConvertGrey || method == ConvertGreyErrorDiffusion || method == ConvertExactColours) {
        // 256 is as many entries as a byte can name. The other methods leave `palette` empty and
        // use the current palette.
        palette = GetConversionPalette(context, 1, 256);
    }
    RequireBits(context, request);

    const PaletteArea& area = context.paletteArea;
    switch (method) {
    case ConvertDefault: {
        // The default method differs from ConvertErrorDiffusion in two ways: the two-neighbour
        // kernel and a quarter of the context's limit.
        CurrentPaletteTarget target{static_cast<int32_t>(context.errorDiffusionLimit / 4), area};
        return RunErrorDiffusion<TwoNeighbourKernel, 8>(context, request, target);
    }
    case ConvertErrorDiffusion: {
        CurrentPaletteTarget target{static_cast<int32_t>(context.errorDiffusionLimit), area};
        return RunErrorDiffusion<FourNeighbourKernel, 8>(context, request, target);
    }
    case ConvertOrderedDitherGreys: return ConvertOrderedTo8Bpp<true>(context, request);
    case ConvertNearest:
        return ConvertEachPixel<8>(request, [&](const uint8_t* pixel) {
            return static_cast<int32_t>(area.nearestColourMap[GetNearestColourKey(pixel[2], pixel[1], pixel[0])]);
        });
    case ConvertGrey:
        // The palette may differ from the last call's, so the map is built anew; after that each
        // pixel costs a luminance and a lookup.
        BuildGreyEntryMap(context, palette);
        return ConvertEachPixel<8>(request, [&](const uint8_t* pixel) {
            return static_cast<int32_t>(context.conversionState.greyEntryMap[GetPixelLuminance(context, pixel)]);
        });
    case ConvertGreyErrorDiffusion: {
        // A continuation keeps the map of the call before it, so that bands of one picture match;
        // a first band, or a map that does not fit, causes a rebuild.
        if (!KeepsErrorState(request) || !GreyEntryMapFits(context, palette)) BuildGreyEntryMap(context, palette);
        GreyEntryTarget target{-1, context, palette};
        return RunErrorDiffusion<FourNeighbourKernel, 8>(context, request, target);
    }
    case ConvertExactColours: {
        // The list is emptied for each call, so first appearance is counted from the first row of
        // this bitmap.
        ExactColourList list(context.conversionScratch, palette, 256);
        return ConvertEachPixel<8>(request, [&](const uint8_t* pixel) {
            const uint32_t value = ReadPixel32(pixel);
            // A pixel whose top byte is 255 and whose colour is not black gives -1 instead of an
            // index. 0xff000000 itself is not above the bound and is looked up as black; other top
            // bytes are masked off.
            return value > 0xff000000u ? -1 : static_cast<int32_t>(list.GetIndex(value & 0xffffff));
        });
    }
    // Method values without a case of their own, ConvertOrderedDither among them, end here.
    default: return ConvertOrderedTo8Bpp<false>(context, request);
    }
}

}  // namespace gravure
