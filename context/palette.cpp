#include "context/palette.h"

#include <cstddef>
#include <cstring>

#include "context/colour.h"
#include "context/export_frame.h"
#include "tables/palette_tables.h"
#include "tables/reciprocal_tables.h"

namespace gravure {
namespace {

inline constexpr uint8_t PaletteEntryExcluded = 0x80;

// The entries one search may choose, ordered by red so that a search can stop where the red difference
// alone is too far; entries whose flags byte has bit 7 set are left out.
struct SearchCandidates {
    uint32_t count;
    uint16_t firstWithRed[256];  // position of the first candidate whose red is at least r
    uint8_t red[256];
    uint8_t green[256];
    uint8_t blue[256];
    uint8_t index[256];
};

void GatherCandidates(SearchCandidates& candidates, const PALETTEENTRY* entries, uint32_t count) {
    uint16_t perRed[256] = {};
    for (uint32_t i = 0; i < count; ++i) {
        if ((entries[i].peFlags & PaletteEntryExcluded) == 0) ++perRed[entries[i].peRed];
    }
    uint16_t next[256];
    uint16_t position = 0;
    for (uint32_t r = 0; r < 256; ++r) {
        candidates.firstWithRed[r] = next[r] = position;
        position = static_cast<uint16_t>(position + perRed[r]);
    }
    candidates.count = position;
    for (uint32_t i = 0; i < count; ++i) {
        const PALETTEENTRY& entry = entries[i];
        if ((entry.peFlags & PaletteEntryExcluded) != 0) continue;
        const uint32_t n = next[entry.peRed]++;
        candidates.red[n] = entry.peRed;
        candidates.green[n] = entry.peGreen;
        candidates.blue[n] = entry.peBlue;
        candidates.index[n] = static_cast<uint8_t>(i);
    }
}

// The candidate with the smallest sum of squared channel differences, of equals the one with the highest
// palette index (the result of scanning from the highest index down and replacing only on a strictly
// smaller distance). Any candidate may start the bound; the previous target's result is usually close.
// Candidates are visited outwards from the target's red and a walk stops once the red square alone
// exceeds the best distance: neither they nor any beyond them can reach it.
uint32_t FindNearestCandidate(const SearchCandidates& candidates, int32_t red, int32_t green, int32_t blue,
                              uint32_t start) {
    uint32_t found = start;
    uint32_t best = SquareTable[candidates.red[start] - red] + SquareTable[candidates.green[start] - green] +
                    SquareTable[candidates.blue[start] - blue];
    const auto consider = [&](uint32_t n, uint32_t distance) {
        distance += SquareTable[candidates.green[n] - green];
        if (distance > best) return;
        distance += SquareTable[candidates.blue[n] - blue];
        if (distance < best || (distance == best && candidates.index[n] > candidates.index[found])) {
            best = distance;
            found = n;
        }
    };
    const uint32_t middle = candidates.firstWithRed[red];
    for (uint32_t n = middle; n < candidates.count; ++n) {
        const uint32_t redSquare = SquareTable[candidates.red[n] - red];
        if (redSquare > best) break;
        consider(n, redSquare);
    }
    for (uint32_t n = middle; n-- > 0;) {
        const uint32_t redSquare = SquareTable[candidates.red[n] - red];
        if (redSquare > best) break;
        consider(n, redSquare);
    }
    return found;
}

// Built-in colour k to the nearest host entry, and the grey dither rows between the palette's greys.
void MapBuiltInColours(PaletteArea& area, const SearchCandidates& host) {
    uint32_t found = 0;
    for (uint32_t k = 0; k < BuiltInColourCount; ++k) {
        const PALETTEENTRY& colour = Cube247PaletteTable.palPalEntry[k];
        found = FindNearestCandidate(host, colour.peRed, colour.peGreen, colour.peBlue, found);
        const uint8_t index = host.index[found];
        area.cubeToPaletteMap[k] = index;
        area.paletteToCubeMap[index] = static_cast<uint8_t>(k);
    }
    for (uint32_t i = 0; i < sizeof(area.greyRamp); ++i) area.greyRamp[i] = area.cubeToPaletteMap[CubeColourCount + i / 17];
    for (uint32_t t = 0; t < 4; ++t) {
        for (uint32_t v = 0; v < 256; ++v) {
            uint32_t row = 0;
            for (uint32_t j = 0; j < 4; ++j) row |= uint32_t{area.greyRamp[2 * v + GreyDitherOffsetTable[t][j]]} << (8 * j);
            area.greyDitherRows[t][v] = row;
        }
    }
}

// Mode 1 searches the host's entries directly; modes 0 and 2 search the built-in colours (all 247, or
// the 216 of the cube) and go on through cubeToPaletteMap.
void BuildNearestColourMap(PaletteArea& area, uint8_t mode, const SearchCandidates& host) {
    SearchCandidates builtIn;
    if (mode != 1) {
        GatherCandidates(builtIn, Cube247PaletteTable.palPalEntry, mode == 2 ? CubeColourCount : BuiltInColourCount);
    }
    const SearchCandidates& candidates = mode == 1 ? host : builtIn;
    uint32_t key = 0;
    uint32_t found = 0;
    for (uint32_t blue = 0; blue < 32; ++blue) {
        for (uint32_t green = 0; green < 32; ++green) {
            for (uint32_t red = 0; red < 32; ++red, ++key) {
                found = FindNearestCandidate(candidates, Expand5Table[red], Expand5Table[green], Expand5Table[blue], found);
                const uint8_t index = candidates.index[found];
                area.nearestColourMap[key] = mode == 1 ? index : area.cubeToPaletteMap[index];
            }
        }
    }
}

bool IsBuiltPalette(const Context& context, const PaletteRecord& palette) {
    const PaletteRecord& built = context.paletteArea.builtPaletteCopy;
    return context.paletteMode == context.builtPaletteMode && palette.count == built.count &&
           std::memcmp(palette.entries, built.entries, palette.count * sizeof(PALETTEENTRY)) == 0;
}

const uint8_t* GetHostEntries(const LOGPALETTE* palette) {
    return reinterpret_cast<const uint8_t*>(palette) + offsetof(LOGPALETTE, palPalEntry);
}

void CopyPalette(PaletteRecord& destination, const PaletteRecord& source) {
    destination.version = source.version;
    destination.count = source.count;
    std::memcpy(destination.entries, source.entries, source.count * sizeof(PALETTEENTRY));
}

// Which of black, the dark plane colour or intensity a channel value rounds to; every caller passes
// values of 128 or less, so 2 * value + offset stays inside the threshold table.
uint32_t ThresholdOf(uint32_t value, uint32_t offset) { return Colour16ThresholdTable[2 * value + offset]; }

uint32_t ReduceAgainstIntensity(uint32_t channel, uint32_t excess) {
    return channel > 2 * excess ? channel - excess : channel / 2;
}

}  // namespace

uint32_t FindNearestColour16(uint32_t red, uint32_t green, uint32_t blue, uint32_t offset) {
    if (red == green && green == blue) {
        if (red < 128) return 2 * red + offset < 255 ? 0 : 7;
        const uint32_t scaled = 4 * red + offset - 512;
        return scaled < 255 ? 7 : scaled < 510 ? 8 : 15;
    }
    uint32_t largest = blue;
    uint32_t plane = 4;
    if (red > green && red > blue) {
        largest = red;
        plane = 1;
    } else if (green >= red && green > blue) {
        largest = green;
        plane = 2;
    }
    if (largest < 128) return ThresholdOf(red, offset) + 2 * ThresholdOf(green, offset) + 4 * ThresholdOf(blue, offset);

    const uint32_t excess = largest - 128;
    uint32_t index = plane + 8 * ThresholdOf(excess, offset);
    const uint32_t channels[3] = {red, green, blue};
    for (uint32_t channel = 0; channel < 3; ++channel) {
        const uint32_t channelPlane = 1u << channel;
        if (channelPlane == plane) continue;
        if (ThresholdOf(ReduceAgainstIntensity(channels[channel], excess), offset) == 1) index += channelPlane;
    }
    return index;
}

}  // namespace gravure

using namespace gravure;

extern "C" {

// Does not set the palette.
const LOGPALETTE* GetDefaultPalette(Context* context, uint8_t mode) {
    return RunExport(context, [&](Context& c) {
        c.colour = 0;
        for (uint32_t& row : c.colourPixels) row = 0;
        c.paletteMode = mode > 2 ? 1 : mode;
        return AsLogPalette(Default256PaletteTable);
    });
}

// A palette with no entry a search could choose (none, or every one flagged) is refused like an over-long
// one: no map could be built from it.
int32_t SetPalette(Context* context, const LOGPALETTE* palette) {
    return RunExport(context, [&](Context& c) {
        if (palette == nullptr) RaiseError(c, ErrorBadParameters);
        PaletteRecord given;
        given.version = palette->palVersion;
        given.count = palette->palNumEntries;
        if (given.count > 256) RaiseError(c, ErrorBadParameters);
        std::memcpy(given.entries, GetHostEntries(palette), given.count * sizeof(PALETTEENTRY));
        SearchCandidates host;
        GatherCandidates(host, given.entries, given.count);
        if (host.count == 0) RaiseError(c, ErrorBadParameters);

        PaletteArea& area = c.paletteArea;
        CopyPalette(area.paletteCopy, given);
        std::memset(area.paletteToCubeMap, 0, sizeof(area.paletteToCubeMap));
        // Bitmap conversion diffuses against the entries' own channels in every mode.
        for (uint32_t i = given.count; i-- > 0;) {
            area.paletteChannelTables[0][i] = given.entries[i].peRed;
            area.paletteChannelTables[1][i] = given.entries[i].peGreen;
            area.paletteChannelTables[2][i] = given.entries[i].peBlue;
        }
        if (c.paletteMode == 1) {
            for (uint32_t i = given.count; i-- > 0;) {
                area.cubeToPaletteMap[i] = static_cast<uint8_t>(i);
                area.paletteToCubeMap[i] = static_cast<uint8_t>(i);
            }
        } else {
            MapBuiltInColours(area, host);
        }

        if (IsBuiltPalette(c, given)) return 0;
        c.builtPaletteMode = c.paletteMode;
        CopyPalette(area.builtPaletteCopy, given);
        BuildNearestColourMap(area, c.paletteMode, host);
        return 0;
    });
}

// Only the entries the host's record holds are read and compared (at most 256); the version is not.
int32_t IsCurrentPalette(Context* context, const LOGPALETTE* palette, uint8_t mode) {
    return RunExport(context, [&](Context& c) {
        if (palette == nullptr) RaiseError(c, ErrorBadParameters);
        const uint32_t count = palette->palNumEntries < 256 ? palette->palNumEntries : 256;
        const bool same = mode == c.paletteMode &&
                          std::memcmp(GetHostEntries(palette), c.paletteArea.paletteCopy.entries,
                                      count * sizeof(PALETTEENTRY)) == 0;
        return same ? 1 : 0;
    });
}

int32_t SetDitherType(Context* context, uint8_t type) {
    return RunExport(context, [&](Context& c) {
        c.ditherType = type;
        return 0;
    });
}

int32_t SetDitherOrigin(Context* context, int32_t x, int32_t y) {
    return RunExport(context, [&](Context& c) {
        c.ditherOrigin[0] = x;
        c.ditherOrigin[1] = y;
        return 0;
    });
}

}  // extern "C"
