// The blend span table and the routines that prepare a span for a blend: the choice of the blend routine at
// 32 bits per pixel, the generator wrappers that combine a fill's own transparency with the type's, and the
// folding of anti-aliasing coverage into the fourth bytes of spanBuffer.
#pragma once

#include <cstdint>

#include "blend/transparency_types.h"
#include "context/context.h"
#include "context/routine_kinds.h"
#include "tables/table_storage.h"

namespace gravure {

// Sub-table k = 6 * antialiased + 3 * (format 7) + style variant; variant 2 under style bit 31, else 1 under
// bit 30, else 0. Sub-tables 0-5 hold span routines, 6-11 coverage routines (both SpanRoutine-shaped).
inline constexpr uint32_t TransparencySubTableCount = 12;
extern const TableStorage<SpanRoutine[TransparencyTypeCount], TransparencySubTableCount> TransparencySpanTableStorage;
inline constexpr const SpanRoutine (&TransparencySpanTable)[TransparencySubTableCount][TransparencyTypeCount] =
    TransparencySpanTableStorage.entries;

// The number of the sub-table for a request.
constexpr uint32_t GetTransparencySubTable(bool antialiased, bool alphaFormat, uint32_t variant) {
    return 6 * (antialiased ? 1 : 0) + 3 * (alphaFormat ? 1 : 0) + variant;
}

// The style variant of a style word: bit 31 wins over bit 30.
constexpr uint32_t GetTransparencyStyleVariant(uint32_t style) {
    return (style & StyleMaskByOwnTransparency) != 0 ? 2 : (style & StyleCombineOwnTransparency) != 0 ? 1 : 0;
}

// At 32 bits per pixel with a transparency style: installs the generator and the blend routine of type
// `type` (already remapped when it is a per-pixel type without a transparency fill) around `colourRoutine`,
// the colour fill's span routine. Without anti-aliasing it writes colourGeneratorRoutine and spanRoutine,
// with anti-aliasing spanRoutine and coveragePlotRoutine; for a per-pixel type also fillSpanRoutine, and
// ownTransparencyInnerRoutine when a wrapper is installed. Runs the transparency fill's set-up for per-pixel
// types, which may replace the row routines.
void SelectTransparencyBlend(Context& context, SpanRoutine colourRoutine, uint32_t type);
// The same with the transparency-fill set-ups taken from `transparencySetups` (TransparencyKindCount
// entries); tests give their own.
void SelectTransparencyBlendFrom(Context& context, const TransparencySetupRoutine* transparencySetups,
                                 SpanRoutine colourRoutine, uint32_t type);

// Generator wrappers (SpanRoutines; `row` is the buffer to fill, entry x at byte 4 x).
// Runs ownTransparencyInnerRoutine, then scales each entry's opacity 255 - T by (255 - transparencyValue)/255.
void CombineOwnAndStyleTransparency(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
// Runs fillSpanRoutine into `row` and ownTransparencyInnerRoutine into transparencySpanBuffer, then
// multiplies each entry's opacity by that of the transparencySpanBuffer entry.
void CombineOwnAndFillTransparency(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
// Runs fillSpanRoutine into `row` and ownTransparencyInnerRoutine into transparencySpanBuffer; nothing else.
void RunFillsIntoBothBuffers(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);

// Coverage folding: the fourth byte of each spanBuffer entry in [firstX, endX) becomes
// 255 - round(c (255 - T) / 255), c the pixel's coverage byte, T the named transparency.
void FoldCoverageIntoColourTransparency(Context& context, int32_t firstX, int32_t endX);
void FoldCoverageIntoStyleTransparency(Context& context, int32_t firstX, int32_t endX);
// As above, but entries whose fourth byte is already 128 or more become 255.
void FoldCoverageIntoStyleTransparencyMasked(Context& context, int32_t firstX, int32_t endX);
void FoldCoverageIntoPixelTransparency(Context& context, int32_t firstX, int32_t endX);

}  // namespace gravure
