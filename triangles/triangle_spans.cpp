/*
 * Draws one row of a triangle into a line of pixels, with a flat, Gouraud or textured colour, and
 * keeps a pixel only where its depth beats the one already stored for that column. A table indexed
 * by span form and by kind picks the span routine. The routine works out its attributes at the
 * first column from the record's reference column, puts them in a small pixel object and hands
 * that to the shared loop, which asks it for a colour or moves it on. Spans leave the record
 * unchanged; the steppers, found by the same kind index, move its colours and texture points down
 * a row, but not its depth.
 */
#include "triangles/triangle_spans.h"

#include <utility>

#include "context/memory.h"

#include "context/export_frame.h"
#include "context/float_conversion.h"
#include "triangles/texel_fetchers.h"

namespace gravure {
namespace {

inline constexpr uint32_t TriangleMark = 1u << 24;
inline constexpr uint32_t Ssse3Bit = 1u << 9;

inline uint32_t Min(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Channels are not masked here, so each must already be at most 255; a value of 256 in channel 0
// would spill into channel 1.
inline uint32_t PackChannels(const uint32_t (&channels)[3]) {
    return channels[0] | (channels[1] << 8) | (channels[2] << 16) | TriangleMark;
}

// The common frame: every column advances, only those nearer than depthRow are written.
template <class Pixel>
inline void PaintSpan(Context& context, const TriangleRecord& record, int32_t firstColumn, int32_t endColumn,
                      uint32_t* line, Pixel& pixel) {
    // The same x indexes depthRow and line, so the caller must keep the columns inside both. An
    // empty range writes nothing.
    int32_t* depthRow = context.triangleRows.depthRow;
    // Subtracting as unsigned makes an overflow wrap instead of being undefined. The result is
    // negative when the span starts left of the reference column.
    const int32_t k = static_cast<int32_t>(static_cast<uint32_t>(firstColumn) - static_cast<uint32_t>(record.referenceColumn));
    int32_t depth = AddWrapping(record.depth, MultiplyWrapping(k, record.depthStepX));
    for (int32_t x = firstColumn; x < endColumn; ++x) {
        // Larger means nearer, and the test is strict: at equal depth the pixel painted first
        // stays.
        if (depth > depthRow[x]) {
            depthRow[x] = depth;
            line[x] = pixel.Colour();
        }
        // Hidden columns must advance too, or the next visible one would get the colour of a
        // column further left. Colour() runs only for visible pixels, so no state that Advance()
        // relies on may be updated there.
        pixel.Advance();
        depth = AddWrapping(depth, record.depthStepX);
    }
}

inline int32_t ColumnOffset(const TriangleRecord& record, int32_t firstColumn) {
    return static_cast<int32_t>(static_cast<uint32_t>(firstColumn) - static_cast<uint32_t>(record.referenceColumn));
}

void FlatTriangleSpan(Context& context, TriangleRecord& record, int32_t firstColumn, int32_t endColumn, uint32_t* line) {
    struct {
        uint32_t colour;
        uint32_t Colour() const { return colour; }
        void Advance() {}
    } pixel{record.flatColour[0] | (uint32_t{record.flatColour[1]} << 8) | (uint32_t{record.flatColour[2]} << 16) |
            TriangleMark};
    PaintSpan(context, record, firstColumn, endColumn, line, pixel);
}

// Channel index 0, 1, 2 (blue, green, red) to its kind bit.
constexpr uint8_t ChannelBit(int channel) {
    return channel == 0 ? TriangleVaryingBlue : channel == 1 ? TriangleVaryingGreen : TriangleVaryingRed;
}

// Kind says which channels vary across the row. The others hold their flat value, because pixel{}
// leaves their step at zero.
template <bool Shuffle, uint8_t Kind>
void GouraudTriangleSpan(Context& context, TriangleRecord& record, int32_t firstColumn, int32_t endColumn,
                         uint32_t* line) {
    const int32_t k = ColumnOffset(record, firstColumn);
    struct {
        uint32_t value[3];
        uint32_t step[3];
        uint32_t Colour() const {
            uint32_t bytes[3];
            // Channels are 16.16 fixed point. A value of 0x01230000 gives 291, which saturates to
            // 255 in the plain form and wraps to 35 in the shuffle form. The shift is unsigned, so
            // a negative channel saturates to 255, not 0.
            for (int i = 0; i < 3; ++i) bytes[i] = Shuffle ? (value[i] >> 16) & 255 : Min(255, value[i] >> 16);
            return PackChannels(bytes);
        }
        void Advance() {
            for (int i = 0; i < 3; ++i) value[i] += step[i];
        }
    } pixel{};
    for (int i = 0; i < 3; ++i) {
        if (Kind & ChannelBit(i)) {
            pixel.value[i] = static_cast<uint32_t>(AddWrapping(record.gouraudColour[i], MultiplyWrapping(k, record.gouraudStepX[i])));
            pixel.step[i] = static_cast<uint32_t>(record.gouraudStepX[i]);
        } else {
            pixel.value[i] = uint32_t{record.flatColour[i]} << 16;
        }
    }
    PaintSpan(context, record, firstColumn, endColumn, line, pixel);
}

// A lane of an interpolated colour: its start at the first column takes k x step in single precision.
struct ColourLanes {
    uint32_t value[3];
    uint32_t step[3];
    void Start(const int32_t (&start)[3], const int32_t (&stepX)[3], int32_t k) {
        for (int i = 0; i < 3; ++i) {
            // Above 24 significant bits the float product is rounded: k = 3 with a step of 5592407
            // gives 16777220, not 16777221. Integer multiplication, as in the Gouraud span, would
            // therefore start some spans on slightly different colours.
            const int32_t offset = ConvertToInt32(static_cast<float>(k) * static_cast<float>(stepX[i]));
            value[i] = static_cast<uint32_t>(AddWrapping(start[i], offset));
            step[i] = static_cast<uint32_t>(stepX[i]);
        }
    }
    // The channel in units of 1/128.
    uint32_t Level(int i) const { return Min(32767, value[i] >> 9); }
    void Advance() {
        for (int i = 0; i < 3; ++i) value[i] += step[i];
    }
};

// Returns the data a texel routine reads and sets `routine` to the one that matches it. The bits
// of textureMode above the low two index the table of plain texture fetchers.
TexelSource MakeTexelSource(const Context& context, const TriangleRecord& record, TexelRoutine& routine,
                            bool paletted) {
    const TriangleTextures& textures = context.triangles.textures;
    TexelSource source{record.texture, TriangleTexelTable[record.textureMode >> 2], &textures.palettedTexture,
                       textures.palettedTextureSize, textures.palettedTexture.palette, textures.tintColours[1]};
    if (paletted) {
        // Bit 0 of the mode is the palette slot. It selects both the tint and, through slotTinted,
        // the table row, while the bitmap's depth selects the column.
        const uint32_t slot = record.textureMode & 1;
        source.tint = textures.tintColours[slot];
        routine = TriangleTextureModeTable[textures.slotTinted[slot] ? 0 : 1][textures.palettedTextureDepth];
    } else {
        // Without a palette, bit 1 asks for a tint, and that is slot 1's, set above. Mode 6 thus
        // takes fetcher 1 and tints its result.
        routine = (record.textureMode & 2) != 0 ? TintTexel : Texture1Texel;
    }
    return source;
}

// The template switches fix the work per pixel at compile time. Interpolated takes the colours
// from stepped lanes instead of the flat ones, Added adds a second colour after modulation, and
// Perspective divides the points by a scaled depth.
template <bool Interpolated, bool Added, bool Paletted, bool Perspective>
void TexturedTriangleSpan(Context& context, TriangleRecord& record, int32_t firstColumn, int32_t endColumn,
                          uint32_t* line) {
    const int32_t k = ColumnOffset(record, firstColumn);
    struct Pixel {
        TexelSource source;
        TexelRoutine texel;
        TexelPoints points;
        int32_t step[4];   // affine: du, dv, dpu, dpv
        double exact[4];   // perspective: U, V, PU, PV
        double exactStep[4];
        double sigma, sigmaStep, reciprocal;
        ColourLanes colour, added;
        uint32_t flatColour[3], flatAdded[3];

        uint32_t Colour() {
            // The points are rebuilt from the exact values at each visible pixel, so hidden
            // columns skip the conversions.
            if constexpr (Perspective) {
                points.u = ConvertToInt32(reciprocal * exact[0]);
                points.v = ConvertToInt32(reciprocal * exact[1]);
                if constexpr (Paletted) {
                    points.pu = ConvertToInt32(reciprocal * exact[2]);
                    points.pv = ConvertToInt32(reciprocal * exact[3]);
                }
            }
            const uint32_t t = texel(source, points);
            uint32_t bytes[3];
            for (int i = 0; i < 3; ++i) {
                // Multiplying by 257 widens a byte to 16 bits, so 255 becomes 65535.
                const uint32_t texelWord = 257 * ((t >> (8 * i)) & 255);
                if constexpr (Interpolated) {
                    // Level is at most 32767, so the product fits in 32 bits. Full texel times
                    // colour 255 (level 32640) gives 32639, and the shift by 7 makes that 254.
                    const uint32_t product = (texelWord * colour.Level(i)) >> 16;
                    bytes[i] = Added ? Min(255, Min(65535, product + added.Level(i)) >> 7) : Min(255, product >> 7);
                } else {
                    // Both factors are 16-bit here, hence the shift by 8: 65535 x 65535 still fits
                    // in 32 bits and gives 65534, which becomes 255.
                    const uint32_t product = (texelWord * flatColour[i]) >> 16;
                    bytes[i] = Added ? Min(255, Min(65535, product + flatAdded[i]) >> 8) : Min(255, product >> 8);
                }
            }
            return PackChannels(bytes);
        }
        void Advance() {
            if constexpr (Perspective) {
                for (int i = 0; i < (Paletted ? 4 : 2); ++i) exact[i] += exactStep[i];
                sigma += sigmaStep;
                // One Newton step towards 1 / sigma replaces a division per column. It needs the
                // sigma just advanced: from sigma 1 to 1.1, a reciprocal of 1 becomes 0.9, near
                // the true 0.909. Each estimate builds on the last, so no column may be skipped.
                reciprocal = reciprocal * (2.0 - sigma * reciprocal);
            } else {
                points.u = AddWrapping(points.u, step[0]);
                points.v = AddWrapping(points.v, step[1]);
                if constexpr (Paletted) {
                    points.pu = AddWrapping(points.pu, step[2]);
                    points.pv = AddWrapping(points.pv, step[3]);
                }
            }
            if constexpr (Interpolated) {
                colour.Advance();
                if constexpr (Added) added.Advance();
            }
        }
    } pixel{};
    pixel.source = MakeTexelSource(context, record, pixel.texel, Paletted);
    // Each start is the reference value plus k steps: a point of 1000 with step 50 and k = 4
    // starts at 1200.
    const int32_t starts[4] = {
        AddWrapping(record.texturePoint[0], MultiplyWrapping(k, record.textureStepX[0])),
        AddWrapping(record.texturePoint[1], MultiplyWrapping(k, record.textureStepX[1])),
        AddWrapping(record.palettedPoint[0], MultiplyWrapping(k, record.palettedStepX[0])),
        AddWrapping(record.palettedPoint[1], MultiplyWrapping(k, record.palettedStepX[1])),
    };
    const int32_t steps[4] = {record.textureStepX[0], record.textureStepX[1], record.palettedStepX[0],
                              record.palettedStepX[1]};
    pixel.points = {starts[0], starts[1], starts[2], starts[3]};
    // Both the affine and the perspective fields are filled; Perspective decides which of them are
    // used.
    for (int i = 0; i < 4; ++i) {
        pixel.step[i] = steps[i];
        pixel.exact[i] = static_cast<double>(starts[i]);
        pixel.exactStep[i] = static_cast<double>(steps[i]);
    }
    if constexpr (Perspective) {
        const double inverseDistance = context.triangles.viewDistance[1];
        // Sigma is the depth times 1 / d, so dividing a point by it yields point x d / depth.
        pixel.sigma = static_cast<double>(AddWrapping(record.depth, MultiplyWrapping(k, record.depthStepX))) * inverseDistance;
        pixel.sigmaStep = static_cast<double>(record.depthStepX) * inverseDistance;
        // A depth of 0 stands at infinity: its reciprocal is taken as the division would give it.
        pixel.reciprocal = pixel.sigma != 0.0 ? 1.0 / pixel.sigma : __builtin_inf();
    }
    if constexpr (Interpolated) {
        pixel.colour.Start(record.gouraudColour, record.gouraudStepX, k);
        if constexpr (Added) pixel.added.Start(record.addedValue, record.addedStepX, k);
    } else {
        for (int i = 0; i < 3; ++i) {
            pixel.flatColour[i] = 257 * uint32_t{record.flatColour[i]};
            pixel.flatAdded[i] = 257 * uint32_t{record.addedColour[i]};
        }
    }
    PaintSpan(context, record, firstColumn, endColumn, line, pixel);
}

// Adds one row's step to the chosen attribute groups, wrapping on overflow. It changes the record,
// so it must run once per row, after that row's span has been drawn.
template <bool Colour, bool Added, bool Texture, bool Paletted>
void StepTriangleAttributes(Context&, TriangleRecord& record) {
    for (int i = 0; i < 3; ++i) {
        if (Colour) record.gouraudColour[i] = AddWrapping(record.gouraudColour[i], record.gouraudStepY[i]);
        if (Added) record.addedValue[i] = AddWrapping(record.addedValue[i], record.addedStepY[i]);
    }
    for (int i = 0; i < 2; ++i) {
        if (Texture) record.texturePoint[i] = AddWrapping(record.texturePoint[i], record.textureStepY[i]);
        if (Paletted) record.palettedPoint[i] = AddWrapping(record.palettedPoint[i], record.palettedStepY[i]);
    }
}

// The tests run in order, so the later ranges exclude what was caught before: `kind < 16` means 9
// to 15 only.
constexpr TriangleStepRoutine SelectStepper(uint32_t kind) {
    if (kind == 0) return DoNothing<TriangleRecord&>;
    if (kind < 8) return StepTriangleAttributes<true, false, false, false>;
    if (kind == 8 || (kind >= 40 && kind < 48)) return StepTriangleAttributes<true, false, true, false>;
    if (kind < 16) return StepTriangleAttributes<true, true, true, false>;
    if (kind >= 24 && kind < 32) return StepTriangleAttributes<true, true, true, true>;
    if (kind >= 56) return StepTriangleAttributes<true, false, true, true>;
    // Kinds 16 to 23, 32 to 39 and 48 to 55 end here.
    return RaiseInvalidScanlineRoutine<TriangleStepRoutine>;
}

template <TriangleSpanForm Form, uint32_t Kind>
constexpr TriangleSpanRoutine SelectSpan() {
    constexpr bool shuffle = Form == TriangleSpanShuffleAffine || Form == TriangleSpanShufflePerspective;
    constexpr bool perspective = Form == TriangleSpanPlainPerspective || Form == TriangleSpanShufflePerspective;
    constexpr bool interpolated = (Kind & TriangleVaryingChannels) != 0;
    constexpr bool paletted = (Kind & TrianglePalettedTexture) != 0;
    // The bit works in reverse: a second colour is added when TriangleBlackModulation is clear.
    constexpr bool added = (Kind & TriangleBlackModulation) == 0;
    if constexpr (Kind == 0) {
        return FlatTriangleSpan;
    } else if constexpr (Kind < 8) {
        // Only this branch uses the shuffle choice; textured spans differ only by perspective, and
        // flat ones ignore the form.
        return GouraudTriangleSpan<shuffle, Kind>;
    } else if constexpr ((Kind & TriangleTextured) == 0) {
        return RaiseInvalidScanlineRoutine<TriangleSpanRoutine>;
    } else {
        return TexturedTriangleSpan<interpolated, added, paletted, perspective>;
    }
}

// Expands to one entry per kind in ascending order, so the position in the row equals the kind.
template <TriangleSpanForm Form, size_t... Kinds>
constexpr std::array<TriangleSpanRoutine, 64> MakeSpanRow(std::index_sequence<Kinds...>) {
    return {SelectSpan<Form, Kinds>()...};
}

}  // namespace

// The rows must stay in the order of TriangleSpanForm, whose value is the first index.
const std::array<std::array<TriangleSpanRoutine, 64>, 4> TriangleSpanTable = {
    MakeSpanRow<TriangleSpanPlainAffine>(std::make_index_sequence<64>{}),
    MakeSpanRow<TriangleSpanPlainPerspective>(std::make_index_sequence<64>{}),
    MakeSpanRow<TriangleSpanShuffleAffine>(std::make_index_sequence<64>{}),
    MakeSpanRow<TriangleSpanShufflePerspective>(std::make_index_sequence<64>{}),
};

const std::array<TriangleStepRoutine, 64> TriangleStepperTable = [] {
    std::array<TriangleStepRoutine, 64> table{};
    for (uint32_t kind = 0; kind < 64; ++kind) table[kind] = SelectStepper(kind);
    return table;
}();

TriangleSpanForm SelectTriangleSpanForm(const Context& context, bool perspective) {
    const bool shuffle = (context.cpuFeaturesEcx & Ssse3Bit) != 0;
    // Builds the enum value from two bits, which relies on the enumerators' order: shuffle with
    // perspective is 2 + 1 = 3, TriangleSpanShufflePerspective.
    return static_cast<TriangleSpanForm>((shuffle ? 2 : 0) + (perspective ? 1 : 0));
}

}  // namespace gravure
