/*
 * Chooses and installs the routines that blend a span at 32 bits per pixel. A table built at
 * compile time holds one blend routine per type in each of twelve sub-tables; the selection pairs
 * the routine it finds there with a generator that fills the span's entries, and stores both in
 * the context. Some generators are wrappers, which call routines saved in the context earlier and
 * then rewrite the fourth byte of the entries. The folding functions put anti-aliasing coverage
 * into that same byte, so the blend meets a single transparency per pixel.
 */
#include "blend/transparency_span_table.h"

#include <cassert>

#include "blend/blend_kind_table.h"
#include "blend/histogram_counters.h"
#include "context/export_frame.h"
#include "raster/span_selection.h"

namespace gravure {
namespace {

constexpr SpanRoutine RaiseInvalidScanlineSpan = RaiseInvalidScanlineRoutine<SpanRoutine>;

// The histogram counters of types 64-71, the same in every whole-pixel sub-table.
constexpr SpanRoutine HistogramCounterTable[8] = {
    HistogramRedSpan,         HistogramGreenSpan,         HistogramBlueSpan,         HistogramLuminanceSpan,
    HistogramRedWeightedSpan, HistogramGreenWeightedSpan, HistogramBlueWeightedSpan, HistogramLuminanceWeightedSpan,
};

// The plain and per-pixel rows apply each entry's own transparency in every style sub-table.
constexpr SpanRoutine PlainRowEntry(const BlendTableMembers& m, bool antialiased, bool alpha) {
    if (antialiased) return alpha ? m.coverageAlpha : m.coverage;
    return alpha ? m.spanAlpha : m.span;
}

// The uniform row: the uniform member plainly, the span member under style bit 30 (the wrapper has folded the
// value into the entries), the masked member under bit 31.
constexpr SpanRoutine UniformRowEntry(const BlendTableMembers& m, bool antialiased, bool alpha, uint32_t variant) {
    if (variant == 1) return PlainRowEntry(m, antialiased, alpha);
    if (antialiased) {
        if (variant == 0) return alpha ? m.coverageUniformAlpha : m.coverageUniform;
        return alpha ? m.coverageUniformMaskedAlpha : m.coverageUniformMasked;
    }
    if (variant == 0) return alpha ? m.spanUniformAlpha : m.spanUniform;
    return alpha ? m.spanUniformMaskedAlpha : m.spanUniformMasked;
}

// Type 0 under a style flag: the mix by the fill's own transparency (bit 30) or the mask stamp (bit 31).
constexpr SpanRoutine NoneRowEntry(bool antialiased, bool alpha, uint32_t variant) {
    if (variant == 0) return RaiseInvalidScanlineSpan;  // a style word of 0 bypasses the table
    if (variant == 1) {
        if (antialiased) return alpha ? BlendMixCoverageAlpha : BlendMixCoverage;
        return BlendMixSpan;
    }
    if (antialiased) return alpha ? BlendMaskCoverageAlpha : BlendMaskCoverage;
    return alpha ? BlendMaskSpanAlpha : BlendMaskSpan;
}

// Decodes the sub-table number the way GetTransparencySubTable encodes it: k = 10 is anti-aliased,
// has alpha since 10 % 6 = 4, and is variant 1 since 10 % 3 = 1. Each row is first filled with the
// raising routine and then overwritten, so that fill has to stay ahead of the other assignments.
constexpr TableStorage<SpanRoutine[TransparencyTypeCount], TransparencySubTableCount> BuildTransparencySpanTable() {
    TableStorage<SpanRoutine[TransparencyTypeCount], TransparencySubTableCount> table{};
    for (uint32_t k = 0; k < TransparencySubTableCount; ++k) {
        const bool antialiased = k >= 6;
        const bool alpha = k % 6 >= 3;
        const uint32_t variant = k % 3;
        SpanRoutine (&row)[TransparencyTypeCount] = table.entries[k];
        // Types 10-12 (refused) and whatever no row below claims.
        for (SpanRoutine& entry : row) entry = RaiseInvalidScanlineSpan;
        row[TransparencyNone] = NoneRowEntry(antialiased, alpha, variant);
        for (uint32_t kind = 0; kind < BlendKindCount; ++kind) {
            const BlendTableMembers& members = BlendKindTable[kind].table;
            // A kind's three forms land on separate types: mix, kind 0, fills 1, 4 and 7, while
            // contrast, kind 3, fills 13, 14 and 15.
            row[GetTransparencyType(kind, TransparencyFormPlain)] = PlainRowEntry(members, antialiased, alpha);
            row[GetTransparencyType(kind, TransparencyFormUniform)] =
                UniformRowEntry(members, antialiased, alpha, variant);
            row[GetTransparencyType(kind, TransparencyFormPerPixel)] = PlainRowEntry(members, antialiased, alpha);
        }
        // The histogram requests never anti-alias.
        for (uint32_t i = 0; i < 8; ++i) {
            row[TransparencyHistogramRed + i] = antialiased ? RaiseInvalidScanlineSpan : HistogramCounterTable[i];
        }
    }
    return table;
}

inline uint8_t FourthByte(const uint32_t& entry) { return static_cast<uint8_t>(entry >> 24); }
inline void SetFourthByte(uint32_t& entry, uint32_t value) { entry = (entry & 0x00ffffffu) | value << 24; }

// 255 - round(c (255 - t) / 255): the opacity 255 - t scaled by the coverage.
inline uint32_t FoldCoverage(uint32_t t, uint32_t c) { return 255 - RoundedProduct(255 - t, c); }

// t + round((255 - t) v / 255): the opacities 255 - t and 255 - v multiplied.
inline uint32_t CombineTransparencies(uint32_t t, uint32_t v) { return t + RoundedProduct(255 - t, v); }

// Callers index the result by absolute x, not from firstX, so the row pointer must stand for pixel
// 0.
inline uint32_t* BufferEntries(uint8_t* row) { return reinterpret_cast<uint32_t*>(row); }

}  // namespace

constexpr TableStorage<SpanRoutine[TransparencyTypeCount], TransparencySubTableCount> TransparencySpanTableStorage =
    BuildTransparencySpanTable();

void SelectTransparencyBlend(Context& context, SpanRoutine colourRoutine, uint32_t type) {
    SelectTransparencyBlendFrom(context, TransparencySetupTable, colourRoutine, type);
}

// Picks the generator first, running the transparency fill's set-up for per-pixel types, and then
// looks the blend up by sub-table and type. The type may change on the way, so the lookup has to
// come last.
void SelectTransparencyBlendFrom(Context& context, const TransparencySetupRoutine* transparencySetups,
                                 SpanRoutine colourRoutine, uint32_t type) {
    assert(context.pixelFormat == PixelFormat32Bit || context.pixelFormat == PixelFormat32BitTransparency);
    assert(type < TransparencyTypeCount);
    // Set-ups write these; a value out of range is a slot without a routine.
    if (type >= TransparencyTypeCount) RaiseError(context, ErrorInvalidScanlineRoutine);
    const uint32_t style = context.transparencyStyle;
    const uint8_t flags = TransparencyTypeFlagTable[type];
    SpanRoutine generator = colourRoutine;
    // Stays 0 for per-pixel types: their rows are the same in all three variants, and bit 30 is
    // handled by the generator instead.
    uint32_t variant = 0;
    if ((flags & TransparencyFlagPerPixel) != 0) {
        const uint32_t kind = context.transparencyKind;
        assert(kind < TransparencyKindCount);
        if (kind >= TransparencyKindCount) RaiseError(context, ErrorInvalidScanlineRoutine);
        // RunFillsIntoBothBuffers calls the colour fill through this field, because the generator
        // now belongs to the transparency fill.
        context.fillSpanRoutine = colourRoutine;
        generator = transparencySetups[kind](context);
        if ((style & StyleCombineOwnTransparency) != 0) {
            context.ownTransparencyInnerRoutine = generator;
            if ((flags & TransparencyFlagToneTriple) != 0) {
                generator = RunFillsIntoBothBuffers;
                // Moves the per-pixel tone, 39, to the mixed tone, 42. That blend needs the
                // colour's own transparency and the tone control apart, so the wrapper chosen here
                // leaves the two fourth bytes uncombined.
                type += 3;
            } else {
                generator = CombineOwnAndFillTransparency;
            }
        }
    } else {
        if ((flags & TransparencyFlagUniform) != 0 && (style & StyleCombineOwnTransparency) != 0) {
            // Variant 1 of the uniform row holds the plain member, which takes the transparency
            // from the entries, so the wrapper must work the uniform value into them first.
            context.ownTransparencyInnerRoutine = colourRoutine;
            generator = CombineOwnAndStyleTransparency;
        }
        variant = GetTransparencyStyleVariant(style);
    }
    const bool antialiased = context.antialiasActive != 0;
    const uint32_t k =
        GetTransparencySubTable(antialiased, context.pixelFormat == PixelFormat32BitTransparency, variant);
    const SpanRoutine blend = TransparencySpanTable[k][type];
    // spanRoutine changes its role here: with anti-aliasing it is the generator and the blend
    // follows as the coverage plot, otherwise it is the blend itself and the generator has its own
    // field.
    if (antialiased) {
        context.spanRoutine = generator;
        context.coveragePlotRoutine = blend;
    } else {
        context.colourGeneratorRoutine = generator;
        context.spanRoutine = blend;
    }
}

void CombineOwnAndStyleTransparency(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    // The inner routine is the colour fill here. It must run first, since the loop updates the
    // fourth bytes it wrote.
    context.ownTransparencyInnerRoutine(context, row, firstX, endX, y);
    const uint32_t value = context.transparencyValue;
    uint32_t* entries = BufferEntries(row);
    for (int32_t x = firstX; x < endX; ++x) {
        // An own transparency of 51 with a value of 102 gives 51 + round(204 x 102 / 255) = 133.
        SetFourthByte(entries[x], CombineTransparencies(FourthByte(entries[x]), value));
    }
}

void CombineOwnAndFillTransparency(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    // The inner routine is the transparency fill's generator here, not the colour fill as in
    // CombineOwnAndStyleTransparency.
    RunFillsIntoBothBuffers(context, row, firstX, endX, y);
    uint32_t* entries = BufferEntries(row);
    const uint32_t* fill = context.transparencySpanBuffer;
    for (int32_t x = firstX; x < endX; ++x) {
        SetFourthByte(entries[x], CombineTransparencies(FourthByte(entries[x]), FourthByte(fill[x])));
    }
}

// Both fills get the same range, so entry x of either buffer belongs to pixel x;
// transparencySpanBuffer must reach entry endX - 1.
void RunFillsIntoBothBuffers(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    context.fillSpanRoutine(context, row, firstX, endX, y);
    context.ownTransparencyInnerRoutine(context, reinterpret_cast<uint8_t*>(context.transparencySpanBuffer), firstX,
                                        endX, y);
}

void FoldCoverageIntoColourTransparency(Context& context, int32_t firstX, int32_t endX) {
    const uint32_t t = GetColourTransparency(context);
    for (int32_t x = firstX; x < endX; ++x) {
        // With t = 55 and coverage 51 the opacity 200 shrinks to 40 and the byte becomes 215.
        // Coverage 0 gives 255 and full coverage gives t; the entry's former fourth byte is lost.
        SetFourthByte(context.spanBuffer[x], FoldCoverage(t, context.coverageBuffer[x]));
    }
}

void FoldCoverageIntoStyleTransparency(Context& context, int32_t firstX, int32_t endX) {
    const uint32_t t = context.transparencyValue;
    for (int32_t x = firstX; x < endX; ++x) {
        SetFourthByte(context.spanBuffer[x], FoldCoverage(t, context.coverageBuffer[x]));
    }
}

void FoldCoverageIntoStyleTransparencyMasked(Context& context, int32_t firstX, int32_t endX) {
    const uint32_t t = context.transparencyValue;
    for (int32_t x = firstX; x < endX; ++x) {
        uint32_t& entry = context.spanBuffer[x];
        // The entry's own byte serves only as a mask: 127 still takes the folded value, 128 leaves
        // no opacity whatever the coverage.
        SetFourthByte(entry, FourthByte(entry) >= 128 ? 255 : FoldCoverage(t, context.coverageBuffer[x]));
    }
}

void FoldCoverageIntoPixelTransparency(Context& context, int32_t firstX, int32_t endX) {
    for (int32_t x = firstX; x < endX; ++x) {
        uint32_t& entry = context.spanBuffer[x];
        // Reads and replaces the same byte, so it must run once per span: a second pass with
        // coverage 51 would turn 215 into 247.
        SetFourthByte(entry, FoldCoverage(FourthByte(entry), context.coverageBuffer[x]));
    }
}

}  // namespace gravure
