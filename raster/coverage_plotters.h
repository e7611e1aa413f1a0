// Coverage plotters: mix the colours of a row (spanBuffer, or the current colour) into the destination by the
// coverage bytes of coverageBuffer, one plotter per pixel format, and the tables the paletted mixes read.
//
// Every plotter is a CoveragePlotRoutine: it writes destination pixels [firstX, endX) only. Coverage 0 keeps
// the pixel, full coverage (25 at 4 and 8 bits paletted, 255 elsewhere) copies the source pixel whole.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "context/context.h"
#include "context/routine_kinds.h"
#include "tables/table_storage.h"

namespace gravure {

void PlotCoverage4Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void PlotCoverage8Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void PlotFlatCoverage8Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void PlotCoverageGrey(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void PlotCoverage16Bpp565(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void PlotCoverage16Bpp655(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void PlotCoverage16Bpp555(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void PlotCoverage16Bpp664(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void PlotCoverage32Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void PlotCoverage32BppAlpha(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void PlotFlatCoverage32Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void PlotFlatCoverage32BppAlpha(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);

// The plain forms of the 32-bit plotters, the reference their vector forms are held to.
void PlotCoverage32BppScalar(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void PlotCoverage32BppAlphaScalar(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void PlotFlatCoverage32BppScalar(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void PlotFlatCoverage32BppAlphaScalar(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);

// What `plotter` does to pixels of full coverage, done to every pixel of the range without reading the
// coverage, for the callers that know a run is fully covered; null where no such form exists (it does for
// the 32-bit plotters).
CoveragePlotRoutine GetFullCoveragePlotter(CoveragePlotRoutine plotter);

// The rows of an upright box that all sub-rows cover have one coverage row: the flat 32-bit plots' mix of
// the box's four pixels on either side is weighed and its colour products taken once, so a row costs one
// eight-pixel mix of its destination and the stores of its full run.
struct BoxRowMix {
    __m256i takenLow, takenHigh;      // the colour's weighed words, left side's four pixels low, right's high
    __m256i inverseLow, inverseHigh;  // the destination's weights
    __m256i empty, full;              // the lanes at coverage 0 and at full coverage
    uint32_t colour;
    int32_t firstX, endX;
};

// Prepares `mix` for rows [firstX, endX) whose coverage is in coverageBuffer and whose pixels [fullX0,
// fullX1) are fully covered; false where `plotter` is not a flat 32-bit plotter, the processor lacks AVX2
// or the sides are not four pixels each about a full run of sixteen or more.
bool PrepareBoxRowMix(const Context& context, CoveragePlotRoutine plotter, int32_t firstX, int32_t endX,
                      int32_t fullX0, int32_t fullX1, BoxRowMix& mix);

// Paints one such row at `row` as `plotter` would.
void PlotBoxRowMix(const Context& context, const BoxRowMix& mix, uint8_t* row);

// Row c (coverage 0..25), entry 16 * new + old: the standard 16-colour palette index nearest to the mix
// (new * c + old * (25 - c)) / 25 of the two palette colours.
extern const TableStorage<uint8_t[256], 26> Palette16BlendTableStorage;
inline constexpr const uint8_t (&Palette16BlendTable)[26][256] = Palette16BlendTableStorage.entries;

// Row r (weight r + 1 of 25), entry k < 247: built-in colour k as three 10-bit fields
// floor(1024 * v * (r + 1) / (255 * 25)), green in bits 0-9, red 10-19, blue 20-29. Entries 247-255 are 0.
extern const TableStorage<uint32_t[256], 24> CubeBlendTableStorage;
inline constexpr const uint32_t (&CubeBlendTable)[24][256] = CubeBlendTableStorage.entries;

// By PixelFormat: 1 and 2 bits and the 16-bit entry (which goes by layout) raise "Invalid bitmap depth".
extern const TableStorage<CoveragePlotRoutine, 8> CoveragePlotTableStorage;
inline constexpr const CoveragePlotRoutine (&CoveragePlotTable)[8] = CoveragePlotTableStorage.entries;

// By Pixel16Layout: 5-6-5, 6-5-5, 5-5-5, 6-6-4.
extern const TableStorage<CoveragePlotRoutine, 4> CoveragePlot16TableStorage;
inline constexpr const CoveragePlotRoutine (&CoveragePlot16Table)[4] = CoveragePlot16TableStorage.entries;

}  // namespace gravure
