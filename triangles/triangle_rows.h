// Everything between the triangle spans and the destination's pixels: the background of every row (a colour,
// or a tiled bitmap with its mask and shade pattern), the mix of partly transparent triangles, the 4 x 4
// resolve of anti-aliased rows, and the writing of finished rows below 32 bits per pixel.
#pragma once

#include <cstdint>

#include "tables/table_storage.h"
#include "triangles/triangle_records.h"

namespace gravure {

// By SourceDepthClass (1, 4, 8, 16, 24, 32 bits).
extern const TriangleBackgroundReader TriangleBackgroundReaderTable[6];
// By PixelFormat below 32 bits; 2 bits per pixel fails with "Invalid bitmap depth".
extern const TriangleRowWriter TriangleRowWriterTable[6];

// MaskShadeTable[b - 1][c]: shade code b (1..15 darkening, 16..30 lightening) applied to channel c.
extern const TableStorage<uint8_t[256], 30> MaskShadeStorage;
inline constexpr const uint8_t (&MaskShadeTable)[30][256] = MaskShadeStorage.entries;
// The fourth byte a shade code gives an opaque background.
inline constexpr uint8_t ShadeOpacityTable[30] = {19,  38,  56,  74,  92,  110, 127, 144, 161, 177,
                                                  193, 209, 225, 240, 255, 227, 229, 231, 233, 235,
                                                  237, 239, 241, 243, 245, 247, 249, 251, 253, 255};
// With patternAlpha, by level L = 1..15 and the pixel's opacity a: the new opacity and the weight of the
// black or white laid over the pixel.
struct MaskTransparencyTables {
    uint8_t opacity[16][256];
    uint8_t weight[16][256];
};
extern const MaskTransparencyTables MaskTransparencyTable;

// By sample count n = 0..16: round(8224 / n) (0 at n = 0), and the fourth byte 16 n (255 at n = 16).
inline constexpr TableStorage<uint16_t, 17> CoverageAverageStorage =
    BuildTable<uint16_t, 17>([](int64_t n) { return n == 0 ? 0 : RoundDivide(8224, n); });
inline constexpr const uint16_t (&CoverageAverageTable)[17] = CoverageAverageStorage.entries;
inline constexpr TableStorage<uint8_t, 17> CoverageAlphaStorage =
    BuildTable<uint8_t, 17>([](int64_t n) { return n < 16 ? 16 * n : 255; });
inline constexpr const uint8_t (&CoverageAlphaTable)[17] = CoverageAlphaStorage.entries;
// floor(65535 / i), 0 at i = 0.
inline constexpr TableStorage<uint16_t, 256> TriangleReciprocalStorage =
    BuildTable<uint16_t, 256>([](int64_t i) { return i == 0 ? 0 : 65535 / i; });
inline constexpr const uint16_t (&TriangleReciprocalTable)[256] = TriangleReciprocalStorage.entries;

// The weights of the transparency mixes and the coverage ramp, from the batch's transparency and colour.
void PrepareTriangleMix(Context& context);

// Writes the background of destination row `row` into the whole line and advances the background bitmap.
void FillBackgroundRow(Context& context, uint32_t* line, int32_t row);
// Paints `count` destination rows from `row` on with the background only; `row` advances past them.
void PaintBackgroundRows(Context& context, int32_t& row, int32_t count);

void ApplyBackgroundMask(Context& context, uint32_t* line, int32_t row);
void ApplyOpaqueBackgroundMask(Context& context, uint32_t* line, int32_t row);
void ApplyShadePattern(Context& context, uint32_t* line, int32_t row);
void MixTransparentRow(Context& context, uint32_t* line, int32_t row);
void MixTransparentBitmapRow(Context& context, uint32_t* line, int32_t row);

// Averages the 4 x 4 samples of antialiasLineBuffer under pixel columns [firstColumn, endColumn) into the line.
void ResolveAntialiasedRow(Context& context, uint32_t* line, int32_t firstColumn, int32_t endColumn);
// Writes spanBuffer as destination row `row` below 32 bits: the triangles' extent [firstColumn, endColumn)
// through the row writer, the rest from the background fill units.
void WriteTriangleRow(Context& context, int32_t row, int32_t firstColumn, int32_t endColumn);

// The four 32-bit units of the background colour in the destination format, one per dither row.
void PrepareBackgroundFillUnits(Context& context);

}  // namespace gravure
