// Conversion to 4 and 1 bits per pixel: indices of the conversion palette, or of the standard 16-colour and
// black-and-white palettes when none is set; the ordered dithers are the painting's own row writers.
#include <bit>
#include <cstring>
#include <utility>

#include "context/export_frame.h"
#include "context/palette.h"
#include "convert/conversion.h"
#include "convert/error_diffusion.h"
#include "raster/format_converters.h"
#include "tables/interpolation_tables.h"
#include "tables/palette_tables.h"
#include "tables/pixel_tables.h"

namespace gravure {
namespace {

// ---- Nearest conversion-palette entry by colour key -----------------------------------------------------

inline constexpr uint8_t UnknownEntry = 0xff;

void ResetNearestEntryCache(ConversionScratch& scratch) {
    std::memset(scratch.nearestEntryCache, UnknownEntry, sizeof(scratch.nearestEntryCache));
}

// The entry nearest to the key's colour (its 5-bit levels widened), searched once per key.
uint32_t FindNearestConversionEntry(ConversionScratch& scratch, PaletteView palette, uint32_t key) {
    uint8_t& cached = scratch.nearestEntryCache[key];
    if (cached == UnknownEntry) {
        cached = static_cast<uint8_t>(
            FindNearestEntry(palette, Expand5Table[key & 31], Expand5Table[(key >> 5) & 31], Expand5Table[key >> 10]));
    }
    return cached;
}

// Levels mapped by `maps` (identity: ClampTable), to the nearest entry of `search`, whose levels are
// paletteEntryLevels.
struct ConversionEntryTarget {
    static constexpr int32_t Channels = 3;
    int32_t limit;
    ConversionScratch& scratch;
    PaletteView search;
    const uint8_t* maps[3];
    void Read(const uint8_t* pixel, int32_t* values) const {
        for (int channel = 0; channel < 3; ++channel) values[channel] = maps[channel][pixel[2 - channel]];
    }
    uint32_t Choose(const int32_t* values, int32_t* targets) {
        const uint32_t key = GetNearestColourKey(static_cast<uint32_t>(values[0]), static_cast<uint32_t>(values[1]),
                                                 static_cast<uint32_t>(values[2]));
        const uint32_t index = FindNearestConversionEntry(scratch, search, key);
        for (int channel = 0; channel < 3; ++channel) targets[channel] = scratch.paletteEntryLevels[channel][index];
        return index;
    }
};

uint8_t GetEntryChannel(const PALETTEENTRY& entry, int channel) {
    return channel == 0 ? entry.peRed : channel == 1 ? entry.peGreen : entry.peBlue;
}

// ---- 4 bits -------------------------------------------------------------------------------------------------

// The normalised arrangement: entries 4, 1, 11 hold the dark, middle and full red; 2, 1, 13 green; 1, 2, 14
// blue.
inline constexpr BuiltInPalette<16> NormalisedPalette16Table = {
    PaletteVersion,
    16,
    {
        {0x55, 0x55, 0x55, 0},
        {0x80, 0x80, 0x00, 0},
        {0x80, 0x00, 0x80, 0},
        {0xff, 0x00, 0x00, 0},
        {0x00, 0x80, 0x80, 0},
        {0x00, 0xff, 0x00, 0},
        {0x00, 0x00, 0xff, 0},
        {0x00, 0x00, 0x00, 0},
        {0xff, 0xff, 0xff, 0},
        {0xff, 0xff, 0x00, 0},
        {0xff, 0x00, 0xff, 0},
        {0xff, 0x80, 0x80, 0},
        {0x00, 0xff, 0xff, 0},
        {0x80, 0xff, 0x80, 0},
        {0x80, 0x80, 0xff, 0},
        {0xaa, 0xaa, 0xaa, 0},
    },
};
inline constexpr BuiltInPalette<15> NormalisedPalette15Table = [] {
    BuiltInPalette<15> palette{PaletteVersion, 15, {}};
    palette.palPalEntry[0] = {0x80, 0x80, 0x80, 0};
    for (int i = 1; i < 15; ++i) palette.palPalEntry[i] = NormalisedPalette16Table.palPalEntry[i];
    return palette;
}();
inline constexpr uint8_t LevelBreakpoints[3][3] = {{4, 1, 11}, {2, 1, 13}, {1, 2, 14}};

// b0 zeros, a ramp from 0 toward 128 over (b1 - b0) mod 256 entries, one from 128 toward 255 over
// (b2 - b1) mod 256, then 255, cut at 256 entries. An empty ramp has no step and is left out.
void BuildLevelMap(uint8_t (&map)[256], uint32_t b0, uint32_t b1, uint32_t b2) {
    uint32_t n = 0;
    while (n < b0) map[n++] = 0;
    const auto ramp = [&](uint32_t length, uint32_t start) {
        if (length == 0) return;
        const uint32_t step = 32768 / length;
        for (uint32_t j = 0; j < length && n < 256; ++j) map[n++] = static_cast<uint8_t>((start + j * step) >> 8);
    };
    ramp((b1 - b0) & 0xff, 128);
    ramp((b2 - b1) & 0xff, 32896);
    while (n < 256) map[n++] = 255;
}

void LoadEntryLevels(ConversionScratch& scratch, PaletteView palette, const uint8_t* const maps[3]) {
    for (uint32_t i = 0; i < palette.count; ++i) {
        for (int channel = 0; channel < 3; ++channel) {
            scratch.paletteEntryLevels[channel][i] = maps[channel][GetEntryChannel(palette.entries[i], channel)];
        }
    }
}

// Four-neighbour diffusion of the mapped channels to the nearest entry of `search`.
void Diffuse4Bpp(Context& context, const ConversionRequest& request, PaletteView palette, PaletteView search,
                 const uint8_t* const maps[3]) {
    ConversionScratch& scratch = context.conversionScratch;
    ResetNearestEntryCache(scratch);
    LoadEntryLevels(scratch, palette, maps);
    ConversionEntryTarget target{
        static_cast<int32_t>(context.errorDiffusionLimit), scratch, search, {maps[0], maps[1], maps[2]}};
    RunErrorDiffusion<FourNeighbourKernel, 4>(context, request, target);
}

// The palette's levels are first mapped onto the normalised arrangement's 0, 128 and 255, and the search
// runs over the normalised palette; its index names the host's entry of the same place. The standard
// palette is not laid out so (its greens and blues give no rising levels), so without a conversion palette
// the colours diffuse to its nearest entries instead, as ConvertErrorDiffusion does.
void DiffuseOverNormalisedPalette(Context& context, const ConversionRequest& request) {
    const PaletteView standard = ViewPalette(AsLogPalette(Standard16PaletteTable));
    if (context.conversionPalette == nullptr) {
        RequireBits(context, request);
        const uint8_t* const identity[3] = {ClampTable, ClampTable, ClampTable};
        return Diffuse4Bpp(context, request, standard, standard, identity);
    }
    const PaletteView palette = GetConversionPalette(context, 15, 16);
    RequireBits(context, request);
    uint8_t(&levelMaps)[3][256] = context.conversionScratch.paletteLevelMaps;
    for (int channel = 0; channel < 3; ++channel) {
        const uint8_t* b = LevelBreakpoints[channel];
        BuildLevelMap(levelMaps[channel], GetEntryChannel(palette.entries[b[0]], channel),
                      GetEntryChannel(palette.entries[b[1]], channel), GetEntryChannel(palette.entries[b[2]], channel));
    }
    const PaletteView search = palette.count == 16 ? ViewPalette(AsLogPalette(NormalisedPalette16Table))
                                                   : ViewPalette(AsLogPalette(NormalisedPalette15Table));
    const uint8_t* const maps[3] = {levelMaps[0], levelMaps[1], levelMaps[2]};
    Diffuse4Bpp(context, request, palette, search, maps);
}

PaletteView GetPaletteInForce(Context& context, const LOGPALETTE* fallback, uint32_t minEntries, uint32_t maxEntries) {
    return context.conversionPalette != nullptr ? GetConversionPalette(context, minEntries, maxEntries)
                                                : ViewPalette(fallback);
}

// Row k through the painting's writer at dither row k (the origin's phase added by the writer).
template <PixelWriterRoutine Writer, uint32_t BitsPerPixel>
void ConvertOrderedRows(Context& context, const ConversionRequest& request) {
    RequireBits(context, request);
    ForEachRow(request, 32, BitsPerPixel, [&](const uint8_t* source, uint8_t* destination, int32_t k) {
        LoadSpanBuffer(context, source, request.width);
        Writer(context, destination, 0, request.width, k);
    });
}

// ---- 1 bit --------------------------------------------------------------------------------------------------

// Which channels each entry holds at 255 (bit 2 red, 1 green, 0 blue), both entries in one index:
// entry 0 in bits 0-2, entry 1 in bits 3-5.
template <uint32_t Index>
uint32_t GetTwoColourChannel(const Context& context, uint32_t pixel) {
    constexpr uint32_t first = Index & 7;
    constexpr uint32_t differ = first ^ (Index >> 3);
    constexpr uint32_t inverted = first & differ;  // entry 0 holds them at 255: they enter as 255 - X
    constexpr int count = std::popcount(differ);
    const uint32_t plain[3] = {(pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff};
    const auto enter = [&](int channel) {
        return (inverted & (4u >> channel)) != 0 ? 255 - plain[channel] : plain[channel];
    };
    if constexpr (count == 0) {
        return 0;
    } else if constexpr (count == 1) {
        return enter(differ == 4 ? 0 : differ == 2 ? 1 : 2);
    } else if constexpr (count == 2) {
        // The default grey weights 77, 151, 28 of the two channels, brought to a sum of 257.
        constexpr int x = differ == 3 ? 1 : 0;
        constexpr int y = differ == 6 ? 1 : 2;
        constexpr uint32_t a = differ == 6 ? 87 : differ == 5 ? 188 : 217;
        constexpr uint32_t b = 257 - a;
        if constexpr (inverted == differ) return 255 - ((a * plain[x] + b * plain[y]) >> 8);
        return (a * enter(x) + b * enter(y)) >> 8;
    } else {
        const uint32_t(&grey)[3][256] = context.greyTables;
        if constexpr (inverted == 7) return 255 - ((grey[0][plain[0]] + grey[1][plain[1]] + grey[2][plain[2]]) >> 24);
        return (grey[0][enter(0)] + grey[1][enter(1)] + grey[2][enter(2)]) >> 24;
    }
}

template <size_t... Index>
constexpr auto MakeTwoColourChannelTable(std::index_sequence<Index...>) {
    return TableStorage<TwoColourChannelRoutine, sizeof...(Index)>{{GetTwoColourChannel<Index>...}};
}
inline constexpr auto TwoColourChannelStorage = MakeTwoColourChannelTable(std::make_index_sequence<64>());
inline constexpr const TwoColourChannelRoutine (&TwoColourChannelTable)[64] = TwoColourChannelStorage.entries;

// The routine for two entries whose every colour byte is 0 or 255; false when they are not so pure.
bool SelectTwoColourChannelRoutine(ConversionScratch& scratch, PaletteView pair) {
    uint32_t index = 0;
    for (uint32_t entry = 0; entry < 2; ++entry) {
        for (int channel = 0; channel < 3; ++channel) {
            const uint8_t value = GetEntryChannel(pair.entries[entry], channel);
            if (value != 0 && value != 255) return false;
            if (value == 255) index |= (4u >> channel) << (3 * entry);
        }
    }
    scratch.conversionChannelRoutine = TwoColourChannelTable[index];
    return true;
}

struct TwoColourTarget {
    static constexpr int32_t Channels = 1;
    int32_t limit;
    const Context& context;
    TwoColourChannelRoutine routine;
    void Read(const uint8_t* pixel, int32_t* values) const {
        values[0] = static_cast<int32_t>(routine(context, ReadPixel32(pixel)));
    }
    uint32_t Choose(const int32_t* values, int32_t* targets) const {
        const uint32_t bit = values[0] > 127 ? 1 : 0;
        targets[0] = bit != 0 ? 255 : 0;
        return bit;
    }
};

// T_c[v] = 2 (p0 - p1) v per channel, the blue table also holding the sum of p1^2 - p0^2: the three add up
// to d1 - d0, the squared distance to entry 1 less that to entry 0.
void BuildTwoEntryDistanceTables(ConversionScratch& scratch, PaletteView pair) {
    int32_t constant = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const int32_t p0 = GetEntryChannel(pair.entries[0], channel);
        const int32_t p1 = GetEntryChannel(pair.entries[1], channel);
        constant += p1 * p1 - p0 * p0;
        for (int32_t v = 0; v < 256; ++v) scratch.twoEntryDistanceTables[channel][v] = 2 * (p0 - p1) * v;
    }
    for (int32_t& entry : scratch.twoEntryDistanceTables[2]) entry += constant;
}

// Bit 1 where the pixel is strictly nearer to entry 1.
void ConvertToNearerEntry(Context& context, const ConversionRequest& request, PaletteView pair) {
    ConversionScratch& scratch = context.conversionScratch;
    BuildTwoEntryDistanceTables(scratch, pair);
    const int32_t(&tables)[3][256] = scratch.twoEntryDistanceTables;
    ConvertEachPixel<1>(request, [&](const uint8_t* pixel) {
        return tables[0][pixel[2]] + tables[1][pixel[1]] + tables[2][pixel[0]] < 0 ? 1 : 0;
    });
}

}  // namespace

void ConvertTo4Bpp(Context& context, const ConversionRequest& request) {
    ConversionScratch& scratch = context.conversionScratch;
    const LOGPALETTE* standard = AsLogPalette(Standard16PaletteTable);
    switch (GetMethodByte(request)) {
    case ConvertDefault: CheckDiffusionWidth(context, request); return DiffuseOverNormalisedPalette(context, request);
    case ConvertErrorDiffusion: {
        CheckDiffusionWidth(context, request);
        const PaletteView palette = GetPaletteInForce(context, standard, 1, 16);
        RequireBits(context, request);
        const uint8_t* const identity[3] = {ClampTable, ClampTable, ClampTable};
        return Diffuse4Bpp(context, request, palette, palette, identity);
    }
    case ConvertNearest: {
        const PaletteView palette = GetPaletteInForce(context, standard, 1, 16);
        RequireBits(context, request);
        ResetNearestEntryCache(scratch);
        return ConvertEachPixel<4>(request, [&](const uint8_t* pixel) {
            return static_cast<int32_t>(
                FindNearestConversionEntry(scratch, palette, GetNearestColourKey(pixel[2], pixel[1], pixel[0])));
        });
    }
    case ConvertGrey:
        RequireBits(context, request);
        return ConvertEachPixel<4>(request, [&](const uint8_t* pixel) {
            return static_cast<int32_t>(GetPixelLuminance(context, pixel) >> 4);
        });
    case ConvertExactColours: {
        const PaletteView palette = GetConversionPalette(context, 1, 16);
        RequireBits(context, request);
        ExactColourList list(scratch, palette, 16);
        return ConvertEachPixel<4>(request, [&](const uint8_t* pixel) {
            const uint32_t value = ReadPixel32(pixel);
            return value > 0xff000000u ? 0 : static_cast<int32_t>(list.GetIndex(value & 0xffffff));
        });
    }
    default: return ConvertOrderedRows<Write4BppSpan, 4>(context, request);
    }
}

void ConvertTo1Bpp(Context& context, const ConversionRequest& request) {
    const LOGPALETTE* mono = AsLogPalette(MonoPaletteTable);
    switch (GetMethodByte(request)) {
    case ConvertErrorDiffusion: {
        CheckDiffusionWidth(context, request);
        const PaletteView pair = GetPaletteInForce(context, mono, 2, 2);
        RequireBits(context, request);
        if (!SelectTwoColourChannelRoutine(context.conversionScratch, pair))
            return ConvertToNearerEntry(context, request, pair);
        TwoColourTarget target{-1, context, context.conversionScratch.conversionChannelRoutine};
        return RunErrorDiffusion<FourNeighbourKernel, 1>(context, request, target);
    }
    case ConvertNearest: {
        const PaletteView pair = GetPaletteInForce(context, mono, 2, 2);
        RequireBits(context, request);
        return ConvertToNearerEntry(context, request, pair);
    }
    case ConvertGrey:
        RequireBits(context, request);
        return ConvertEachPixel<1>(
            request, [&](const uint8_t* pixel) { return GetPixelLuminance(context, pixel) >= 128 ? 1 : 0; });
    default: return ConvertOrderedRows<Write1BppSpan, 1>(context, request);
    }
}

}  // namespace gravure
