/*
 * Turns a colour into four 32-bit rows of ready pixels and keeps them in the context with the
 * colour and a fill style. PrepareColourPattern chooses the method by pixel format: the 1, 4, 8
 * and 16-bit colour formats can dither, while grey and 32-bit pixels get one repeated value. The
 * exported setters either dither, store undithered or raw pixels, choose a transparency type, or
 * switch to XOR and leave the rows alone. SetColour rebuilds the rows only if the colour differs
 * from the stored one, so the two fields depend on each other.
 */
#include "context/colour.h"

#include <cstring>

#include "context/colour_spaces.h"
#include "context/export_frame.h"
#include "context/fill_style.h"
#include "context/palette.h"
#include "context/transparency_types.h"
#include "tables/palette_tables.h"
#include "tables/pixel_tables.h"

namespace gravure {
namespace {

struct Channels {
    uint32_t red, green, blue;
};

// Red is the lowest byte. The fourth byte is dropped, so it has no influence on the formats below
// 32 bits.
Channels GetChannels(uint32_t colour) { return {colour & 0xff, (colour >> 8) & 0xff, (colour >> 16) & 0xff}; }

uint32_t GetGreySum(const Context& context, Channels channels) {
    return GetGreySum(context, channels.red, channels.green, channels.blue);
}

// The fields of a 16-bit pixel per Pixel16Layout: 5-6-5, 6-5-5, 5-5-5, 6-6-4 (red, green, blue).
struct Pixel16Fields {
    // Both arrays run red, green, blue. Widths are 4 to 6, which is why the tables by width are
    // indexed with width - 4.
    uint32_t width[3];
    uint32_t shift[3];
};
constexpr Pixel16Fields Pixel16FieldTable[4] = {
    {{5, 6, 5}, {11, 5, 0}},
    {{6, 5, 5}, {10, 5, 0}},
    {{5, 5, 5}, {10, 5, 0}},
    {{6, 6, 4}, {10, 4, 0}},
};

// Layouts above 3 act as 5-5-5, as SetDestinationBitmap stores them.
const Pixel16Fields& GetPixel16Fields(uint64_t layout) { return Pixel16FieldTable[layout > 3 ? 2 : layout]; }

// Indexed by field width - 4.
constexpr const uint8_t* QuantiseByWidthTable[3] = {Quantise4Table, Quantise5Table, Quantise6Table};
// These give a channel snapped to an 8-bit level, for showing 16-bit colours at 32 bits; the
// quantise tables give the field value that is packed into a 16-bit pixel.
constexpr const uint8_t* LevelByWidthTable[3] = {Grey16LevelTable, Level5Table, Level6Table};

// Row i takes pattern row (i + oy) & 3, and pixel x shows the pattern pixel of column x - ox.
void ApplyDitherOrigin(const Context& context, const uint32_t (&pattern)[4], uint32_t bitsPerPixel,
                       uint32_t rows[4]) {
    // The cast makes a negative origin wrap, and the masks below then still pick the right place:
    // a vertical origin of -1 sends row 0 to pattern row 3.
    const uint32_t originX = static_cast<uint32_t>(context.ditherOrigin[0]);
    const uint32_t originY = static_cast<uint32_t>(context.ditherOrigin[1]);
    const uint32_t pixels = 32 / bitsPerPixel;
    const uint32_t pixelMask = (1u << bitsPerPixel) - 1;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t source = pattern[(i + originY) & 3];
        uint32_t row = 0;
        for (uint32_t x = 0; x < pixels; ++x) {
            // The mask works because the pixels per word are a power of two. At 8 bits per pixel
            // with an origin of 1, pixel 0 takes column (0 - 1) & 3 = 3.
            const uint32_t column = (x - originX) & (pixels - 1);
            row |= ((source >> PatternPixelShift(bitsPerPixel, column)) & pixelMask) << PatternPixelShift(bitsPerPixel, x);
        }
        rows[i] = row;
    }
}

void FillRows(uint32_t rows[4], uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i) rows[i] = value;
}

uint32_t GetPlaneLevel(uint32_t value) { return GreyDitherLevelTable[value] / 2u; }

void AddPlanePattern(uint32_t (&pattern)[4], uint32_t plane, uint32_t value) {
    // The patterns are added, not ORed, so a bit set in two of them would carry into the next
    // higher one.
    for (uint32_t i = 0; i < 4; ++i) pattern[i] += PlaneDitherPatternTable[plane][GetPlaneLevel(value)][i];
}

// The standard 16-colour palette by planes: a grey ramp for greys, the three colour planes for dark
// colours, and above 128 the brightest channel's plane everywhere with the excess as intensity.
void Prepare4Bpp(const Context& context, Channels c, uint32_t rows[4]) {
    uint32_t pattern[4] = {0, 0, 0, 0};
    if (c.red == c.green && c.green == c.blue) {
        for (uint32_t i = 0; i < 4; ++i) pattern[i] = GreyDitherPatternTable[GetPlaneLevel(c.red)][i];
    } else {
        const uint32_t channels[3] = {c.red, c.green, c.blue};
        uint32_t largest = 0;
        for (uint32_t channel = 1; channel < 3; ++channel) {
            // The strict comparison keeps the earlier channel on a tie, so red wins over an equal
            // green or blue.
            if (channels[channel] > channels[largest]) largest = channel;
        }
        const uint32_t maximum = channels[largest];
        if (maximum <= 128) {
            for (uint32_t channel = 0; channel < 3; ++channel) AddPlanePattern(pattern, channel, channels[channel]);
        } else {
            const uint32_t excess = maximum - 128;
            // Sets one plane bit in all eight pixels of each row; for blue, channel 2, that is
            // 0x44444444.
            FillRows(pattern, 0x11111111u << largest);
            AddPlanePattern(pattern, 3, excess);
            for (uint32_t channel = 0; channel < 3; ++channel) {
                if (channel == largest) continue;
                const uint32_t value = channels[channel];
                // With a maximum of 200 the excess is 72: a channel of 180 becomes 108 and one of
                // 100 becomes 50. The two formulas meet at 144, where both give 72, and the result
                // stays within 128.
                AddPlanePattern(pattern, channel, value > 2 * excess ? value - excess : value / 2);
            }
        }
    }
    ApplyDitherOrigin(context, pattern, 4, rows);
}

void Prepare8BppPaletted(const Context& context, Channels c, uint32_t rows[4]) {
    const PaletteArea& palette = context.paletteArea;
    // From type 4 up there is no dither: one palette index fills the rows, so the dither origin
    // does not matter. Below that, types 2 and 3 give greys their own rows, while lower types send
    // greys through the colour cube too.
    if (context.ditherType >= 4) {
        FillRows(rows, palette.nearestColourMap[GetNearestColourKey(c.red, c.green, c.blue)] * 0x01010101u);
        return;
    }
    uint32_t pattern[4];
    if (context.ditherType >= 2 && c.red == c.green && c.green == c.blue) {
        for (uint32_t t = 0; t < 4; ++t) pattern[t] = palette.greyDitherRows[t][c.red];
    } else {
        for (uint32_t t = 0; t < 4; ++t) {
            const uint8_t (&table)[256][4] = CubeDitherLevelTable[t];
            uint32_t row = 0;
            for (uint32_t j = 0; j < 4; ++j) {
                // Index into a cube of six levels per channel with red running fastest: levels 5,
                // 0 and 2 give 5 + 0 + 72 = 77.
                const uint32_t cube = table[c.red][j] + 6u * table[c.green][j] + 36u * table[c.blue][j];
                row |= uint32_t{palette.cubeToPaletteMap[cube]} << (8 * j);
            }
            pattern[t] = row;
        }
    }
    ApplyDitherOrigin(context, pattern, 8, rows);
}

// Each channel dithered over the 2 x 2 cells of its field.
void Prepare16Bpp(const Context& context, Channels c, uint32_t rows[4]) {
    const Pixel16Fields& fields = GetPixel16Fields(context.pixel16Layout);
    const uint32_t channels[3] = {c.red, c.green, c.blue};
    uint32_t cells[4] = {0, 0, 0, 0};
    for (uint32_t channel = 0; channel < 3; ++channel) {
        const uint32_t q = SubLevelQuantiseTable[fields.width[channel] - 4][channels[channel]];
        for (uint32_t cell = 0; cell < 4; ++cell) cells[cell] |= uint32_t{Dither2x2LevelTable[q][cell]} << fields.shift[channel];
    }
    // The cells repeat every two pixels both ways, so only the lowest bit of each origin counts.
    const bool swapPixels = (context.ditherOrigin[0] & 1) != 0;
    const bool swapRows = (context.ditherOrigin[1] & 1) != 0;
    uint32_t pair[2];
    for (uint32_t row = 0; row < 2; ++row) {
        const uint32_t even = cells[2 * row], odd = cells[2 * row + 1];
        // The low half of the word is the left pixel of the pair, so an odd horizontal origin
        // exchanges the halves.
        pair[row] = swapPixels ? (odd | even << 16) : (even | odd << 16);
    }
    // With an odd vertical origin the four rows come from pair 1, 0, 1, 0.
    for (uint32_t i = 0; i < 4; ++i) rows[i] = pair[(i & 1) ^ (swapRows ? 1 : 0)];
}

// SetColour's rows, also when SetTransparentColour falls back to it below 32 bits per pixel.
void SetColourPattern(Context& context, uint32_t colour) {
    // An unchanged colour keeps its rows, so code that writes colourPixels by another way must
    // also change context.colour, as the undithered setters do with UnditheredColourMarker.
    if (colour != context.colour) {
        context.colour = colour;
        PrepareColourPattern(context, colour, context.colourPixels);
    }
    // Set even if the rows were kept, because another setter may have left a different fill style.
    context.fillStyle = FillStyleFlat;
}

uint32_t PaletteEntryToPixelColour(const PALETTEENTRY& entry) {
    return uint32_t{entry.peBlue} | uint32_t{entry.peGreen} << 8 | uint32_t{entry.peRed} << 16 |
           uint32_t{entry.peFlags} << 24;
}

// The single 16-colour index, without dither, of a colour (s, the channel sum, picks among the greys when
// every channel is at least 128).
uint32_t GetUndithered16Index(Channels c) {
    if (c.red >= 128 && c.green >= 128 && c.blue >= 128) {
        const uint32_t sum = c.red + c.green + c.blue;
        // The sum is at least 384 here. Three channels of 159 give 477 and index 7, of 160 give
        // 480 and index 8, of 224 give 672 and index 15.
        return sum < 480 ? 7 : sum < 672 ? 8 : 15;
    }
    return FindNearestColour16(c.red, c.green, c.blue, 128);
}

// How the colour would look at a lower depth, as a PixelColour.
uint32_t GetUndithered32BppPixel(const Context& context, uint32_t colour, Channels c, uint32_t depth,
                                 uint64_t layout) {
    switch (depth) {
    // The top byte of the grey sum is the grey level, so its highest bit separates levels from 128
    // up.
    case 1: return (GetGreySum(context, c) & 0x80000000u) != 0 ? 0xffffffu : 0;
    case 4: return PaletteEntryToPixelColour(Standard16PaletteTable.palPalEntry[GetUndithered16Index(c)]);
    case 8: {
        const uint8_t index = context.paletteArea.nearestColourMap[GetNearestColourKey(c.red, c.green, c.blue)];
        return PaletteEntryToPixelColour(context.paletteArea.paletteCopy.entries[index]);
    }
    case 16: {
        const Pixel16Fields& fields = GetPixel16Fields(layout);
        const uint32_t channels[3] = {c.red, c.green, c.blue};
        uint32_t snapped[3];
        for (uint32_t channel = 0; channel < 3; ++channel) {
            snapped[channel] = LevelByWidthTable[fields.width[channel] - 4][channels[channel]];
        }
        return snapped[2] | snapped[1] << 8 | snapped[0] << 16;
    }
    default: return ToPixelColour(colour) & 0xffffffu;
    }
}

// The depth and layout arguments count only at 32 bits per pixel; a 16-bit bitmap uses the
// context's own layout.
uint32_t GetUnditheredPixels(Context& context, uint32_t colour, uint32_t depth, uint64_t layout) {
    const Channels c = GetChannels(colour);
    switch (context.pixelFormat) {
    case PixelFormat1Bit: return (GetGreySum(context, c) & 0x80000000u) != 0 ? 0xffffffffu : 0;
    // No break follows, so this relies on RaiseError not returning; control would otherwise run on
    // into the 4-bit case.
    case PixelFormat2Bit: RaiseError(context, ErrorInvalidBitmapDepth);
    case PixelFormat4Bit: return GetUndithered16Index(c) * 0x11111111u;
    case PixelFormat8BitPaletted:
        return context.paletteArea.nearestColourMap[GetNearestColourKey(c.red, c.green, c.blue)] * 0x01010101u;
    case PixelFormat8BitGrey: return (GetGreySum(context, c) >> 24) * 0x01010101u;
    case PixelFormat16Bit: {
        const Pixel16Fields& fields = GetPixel16Fields(context.pixel16Layout);
        const uint32_t channels[3] = {c.red, c.green, c.blue};
        uint32_t pixel = 0;
        for (uint32_t channel = 0; channel < 3; ++channel) {
            pixel |= uint32_t{QuantiseByWidthTable[fields.width[channel] - 4][channels[channel]]} << fields.shift[channel];
        }
        // Two equal pixels fill the word, as every row holds 32 bits of pixels at any depth.
        return pixel | pixel << 16;
    }
    default: return GetUndithered32BppPixel(context, colour, c, depth, layout);
    }
}

}  // namespace

// Writes only to `rows` and leaves the context's stored colour alone, so keeping the two in step
// is the caller's task.
void PrepareColourPattern(Context& context, uint32_t colour, uint32_t rows[4]) {
    const Channels c = GetChannels(colour);
    switch (context.pixelFormat) {
    case PixelFormat1Bit: {
        const uint32_t luminance = GetGreySum(context, c) >> 8;
        // Scales the 24-bit luminance to one of seventeen patterns: 0xffffff x 17 still fits 32
        // bits and gives 16, and 0x800000 gives 8.
        ApplyDitherOrigin(context, OrderedDitherPatternTable[(luminance * 17) >> 24], 1, rows);
        return;
    }
    case PixelFormat2Bit: RaiseError(context, ErrorInvalidBitmapDepth);
    case PixelFormat4Bit: Prepare4Bpp(context, c, rows); return;
    case PixelFormat8BitPaletted: Prepare8BppPaletted(context, c, rows); return;
    case PixelFormat8BitGrey: FillRows(rows, (GetGreySum(context, c) >> 24) * 0x01010101u); return;
    case PixelFormat16Bit: Prepare16Bpp(context, c, rows); return;
    default: FillRows(rows, ToPixelColour(colour)); return;
    }
}

}  // namespace gravure

using namespace gravure;

extern "C" {

int32_t SetColour(Context* context, uint32_t colour) {
    return RunExport(context, [&](Context& c) {
        SetColourPattern(c, colour);
        return 0;
    });
}

int32_t SetUnditheredColour(Context* context, uint32_t colour, uint32_t depth, uint64_t layout) {
    return RunExport(context, [&](Context& c) {
        FillRows(c.colourPixels, GetUnditheredPixels(c, colour, depth, layout));
        c.colour = UnditheredColourMarker;
        c.fillStyle = FillStyleFlat;
        return 0;
    });
}

int32_t SetPixelValue(Context* context, uint32_t value) {
    return RunExport(context, [&](Context& c) {
        // The value is used as it is, so the caller must already have repeated the pixel across
        // the word: index 5 at 8 bits per pixel is 0x05050505.
        FillRows(c.colourPixels, value);
        c.colour = UnditheredColourMarker;
        c.fillStyle = FillStyleFlat;
        return 0;
    });
}

// The rows carry the colour's own fourth byte; a uniform type's value goes to colourTransparency only.
int32_t SetTransparentColour(Context* context, uint32_t colour, uint32_t style) {
    return RunExport(context, [&](Context& c) {
        // Below 32 bits per pixel the style is ignored and not even checked.
        if (c.pixelFormat < PixelFormat32Bit) {
            SetColourPattern(c, colour);
            return 0;
        }
        const uint32_t type = style & 0xff;
        // Checked before the first store, so a refused style leaves the colour, rows and fill
        // style as they were.
        if (type >= TransparencyTypeCount || (TransparencyTypeFlagTable[type] & TransparencyFlagAccepted) == 0) {
            RaiseError(c, ErrorBadTransparencyStyle);
        }
        // Only the type byte is kept; the higher bits of the style word do not reach
        // transparencyStyle.
        c.transparencyStyle = type;
        c.colour = colour;
        if ((TransparencyTypeFlagTable[type] & TransparencyFlagUniform) != 0) {
            // The value is the second byte of the style word: 0x8004 means type 4 with the value
            // 128.
            SetColourTransparency(c, static_cast<uint8_t>(style >> 8));
        }
        FillRows(c.colourPixels, ToPixelColour(colour));
        c.fillStyle = TransparencyFillStyleTable[type];
        return 0;
    });
}

// The rows stay those of the colour set before: XOR plotting combines with them.
int32_t SetXorPlotting(Context* context, uint32_t value) {
    return RunExport(context, [&](Context& c) {
        c.colour = value;
        c.fillStyle = FillStyleXor;
        return 0;
    });
}

// Eight rows of eight pixels, rows padded to 4 bytes; rows 4..7 repeat rows 0..3.
int32_t GetColourPattern(Context* context, void* block) {
    return RunExport(context, [&](Context& c) {
        if (block == nullptr) RaiseError(c, ErrorBadParameters);
        if (c.bitmapBits == nullptr) RaiseError(c, ErrorNoBitmap);
        if (c.pixelFormat == PixelFormat2Bit) RaiseError(c, ErrorInvalidBitmapDepth);
        // The block must hold eight rows of this many words: 32 bytes at 1 or 4 bits per pixel, 64
        // at 8, 128 at 16 and 256 at 32.
        uint32_t wordsPerRow = 1;
        uint32_t wordMask = 0xffffffffu;
        switch (c.pixelFormat) {
        case PixelFormat1Bit:
        case PixelFormat4Bit: wordsPerRow = 1; break;
        case PixelFormat8BitPaletted:
        case PixelFormat8BitGrey: wordsPerRow = 2; break;
        case PixelFormat16Bit: wordsPerRow = 4; break;
        default:
            wordsPerRow = 8;
            wordMask = 0x00ffffffu;
            break;
        }
        uint8_t* out = static_cast<uint8_t*>(block);
        for (uint32_t row = 0; row < 8; ++row) {
            const uint32_t word = c.colourPixels[row & 3] & wordMask;
            // The pattern repeats every 32 bits, so one word serves the whole row; copying by
            // memcpy asks no alignment of the block.
            for (uint32_t i = 0; i < wordsPerRow; ++i, out += 4) std::memcpy(out, &word, 4);
        }
        return 0;
    });
}

// Borrowed: read by the combine-table blends.
int32_t SetCombineTable(Context* context, const void* table) {
    return RunExport(context, [&](Context& c) {
        // Stored without a check, null included; the table must stay valid for as long as blends
        // may read it.
        c.combineTable = table;
        return 0;
    });
}

}  // extern "C"
