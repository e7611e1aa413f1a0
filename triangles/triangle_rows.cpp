/*
 * Composes rows as 32-bit pixels and converts them to the destination format when that is below 32
 * bits. PrepareTriangleMix and PrepareBackgroundFillUnits derive batch-wide weights and fill units
 * from the background colour and transparency, and the row functions read them from the shared
 * triangle state. For each row the background is laid first, the triangles are then mixed or
 * resolved over it, and WriteTriangleRow stores the result. A background bitmap is read through a
 * position that moves with each FillBackgroundRow call, so that function has to run once per
 * destination row, in order.
 */
#include "triangles/triangle_rows.h"

#include "context/destination.h"
#include "context/export_frame.h"
#include "raster/format_converters.h"
#include "tables/pixel_tables.h"
#include "triangles/texel_fetchers.h"

namespace gravure {

namespace {

// Lanes 0 to 2 are the colour bytes from the lowest up, and lane 3 is the fourth byte, used as
// opacity or as a sample count.
inline uint32_t Byte(uint32_t pixel, int lane) { return (pixel >> (8 * lane)) & 255; }
inline uint32_t WithFourth(uint32_t pixel, uint32_t fourth) { return (pixel & 0x00ffffffu) | (fourth << 24); }
inline uint32_t RoundBy255(uint32_t value) { return static_cast<uint32_t>(RoundDivide(value, 255)); }
inline uint32_t Clamp255(int32_t value) { return value < 0 ? 0 : value > 255 ? 255 : static_cast<uint32_t>(value); }

// Reads `count` pixels of the bitmap's current row from sourceColumn on. The caller splits a run
// that wraps, as no wrapping is done here.
template <uint32_t Bits>
void ReadBackgroundRun(Context& context, uint32_t* line, int32_t sourceColumn, int32_t count) {
    const TriangleState& state = context.triangles;
    const TriangleBackground& background = state.triangleBackground;
    const uint32_t fourth = state.triangleBatchFlags.opaqueBackground ? 255 : 0;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t pixel = ReadSourcePixel<Bits>(background.currentRow, static_cast<uint32_t>(sourceColumn + i),
                                               background.palette, Expand5Table);
        // Sources of 16 and 24 bits get their fourth byte from the batch's opaqueBackground flag,
        // and so do 32-bit sources when anti-aliased. Otherwise a 32-bit source keeps its own.
        if (Bits == 16 || Bits == 24 || (Bits == 32 && state.antialiased)) pixel = WithFourth(pixel, fourth);
        line[i] = pixel;
    }
}

// memcpy stores the unit without asking for an aligned row address. An empty or inverted range
// writes nothing.
void FillRowUnits(uint8_t* row, uint32_t firstUnit, uint32_t endUnit, uint32_t unit) {
    for (uint32_t i = firstUnit; i < endUnit; ++i) std::memcpy(row + 4 * static_cast<size_t>(i), &unit, 4);
}

// Fills with `unit` the 32-bit units from the row start to the one holding firstColumn, and from the one
// holding endColumn to the row end.
template <int32_t Bits>
void FillAroundExtent(Context& context, uint8_t* row, int32_t firstColumn, int32_t endColumn, uint32_t unit) {
    const uint32_t units = context.bitmapRowBytes / 4;
    const uint32_t firstUnit = static_cast<uint32_t>(firstColumn) * Bits / 32;
    const uint32_t endUnit = static_cast<uint32_t>(endColumn) * Bits / 32;
    FillRowUnits(row, 0, firstUnit + 1 < units ? firstUnit + 1 : units, unit);
    FillRowUnits(row, endUnit < units ? endUnit : units, units, unit);
}

using BackgroundFillRoutine = void (*)(Context& context, uint8_t* row, int32_t firstColumn, int32_t endColumn,
                                       uint32_t unit);
// Indexed by pixel format in step with TriangleRowWriterTable; the grey format takes 8 bits a
// pixel like the entry before it.
constexpr BackgroundFillRoutine TriangleBackgroundFillTable[6] = {
    FillAroundExtent<1>,  RaiseInvalidBitmapDepth<BackgroundFillRoutine>,
    FillAroundExtent<4>,  FillAroundExtent<8>,
    FillAroundExtent<8>,  FillAroundExtent<16>,
};

uint8_t* DestinationRow(const Context& context, int32_t row) { return GetRowAddressOf(context, row); }

// A composite of colour c (E in 16-bit units) of opacity k over the pixel P of opacity a.
uint32_t CompositeOver(uint32_t pixel, uint32_t k, const uint32_t (&e)[3]) {
    const uint32_t a = Byte(pixel, 3);
    const uint32_t kept = RoundBy255(a * (255 - k));
    const uint32_t opacity = kept + k;
    const uint32_t reciprocal = TriangleReciprocalTable[opacity];
    uint32_t result = opacity << 24;
    for (int lane = 0; lane < 3; ++lane) {
        const uint32_t under = ((257 * Byte(pixel, lane)) * (257 * kept)) >> 16;
        const uint32_t sum = under + e[lane] < 65535 ? under + e[lane] : 65535;
        // For a small opacity the quotient can pass 255, hence the limit before it is shifted into
        // its lane.
        const uint32_t value = (sum * reciprocal) >> 16;
        result |= (value < 255 ? value : 255) << (8 * lane);
    }
    return result;
}

}  // namespace

const TriangleBackgroundReader TriangleBackgroundReaderTable[6] = {
    ReadBackgroundRun<1>,  ReadBackgroundRun<4>,  ReadBackgroundRun<8>,
    ReadBackgroundRun<16>, ReadBackgroundRun<24>, ReadBackgroundRun<32>,
};

const TriangleRowWriter TriangleRowWriterTable[6] = {
    Write1BppSpan, RaiseInvalidBitmapDepth<TriangleRowWriter>, Write4BppSpan, Write8BppSpan, WriteGreySpan,
    ConvertSpanTo16Bpp,
};

// Code 15 keeps a third of a channel, and code 30 moves it two thirds of the way to 255: 150
// becomes 50 and 220.
constexpr TableStorage<uint8_t[256], 30> MaskShadeStorage = [] {
    TableStorage<uint8_t[256], 30> table{};
    for (int64_t b = 1; b <= 30; ++b) {
        for (int64_t c = 0; c < 256; ++c) {
            table.entries[b - 1][c] = static_cast<uint8_t>(
                b <= 15 ? RoundDivide(c * (45 - 2 * b), 45) : c + RoundDivide((255 - c) * 2 * (b - 15), 45));
        }
    }
    return table;
}();

// The opacity moves from a toward 255 by level / 15, and the weight is the share of the new
// opacity that the laid colour brings. At level 5, a = 0 gives opacity 85 and weight 255, while a
// = 255 gives opacity 255 and weight 85. Level 0 is unused and stays zero; from level 1 on the
// opacity is at least 17, so the division has no zero divisor.
constexpr MaskTransparencyTables MaskTransparencyTable = [] {
    MaskTransparencyTables table{};
    for (int64_t level = 1; level <= 15; ++level) {
        for (int64_t a = 0; a < 256; ++a) {
            const int64_t opacity = RoundDivide(15 * a + (255 - a) * level, 15);
            table.opacity[level][a] = static_cast<uint8_t>(opacity);
            table.weight[level][a] =
                static_cast<uint8_t>(RoundDivide(255 * (15 * opacity - a * (15 - level)), 15 * opacity));
        }
    }
    return table;
}();

// Must run after the transparency and rowFill are set, and again when either changes.
void PrepareTriangleMix(Context& context) {
    TriangleState& state = context.triangles;
    const uint32_t t = state.triangleBatchFlags.batchTransparency;
    const uint32_t background = state.triangleBackground.rowFill[0];
    for (int lane = 0; lane < 3; ++lane) {
        // The background's share of the mix in eighths: B = 200 with t = 128 gives 806, about
        // 100.75. The halved factors keep the product within 30 bits.
        state.backgroundMixWeights[lane] =
            static_cast<uint16_t>(((((257 * Byte(background, lane)) >> 1) * ((257 * t) >> 1)) >> 16) >> 3);
    }
    // The triangles' share, scaled for a sum of 16 samples: the resolve multiplies by it and takes
    // the high 16 bits, which again leaves eighths.
    state.backgroundMixWeights[3] = static_cast<uint16_t>((257 * (255 - t)) >> 1);
    // An eighth of the weight above, so that the same product gives whole channel steps instead of
    // eighths.
    state.backgroundMixWeight3 = static_cast<uint16_t>((257 * (255 - t)) >> 4);
    // The opacity of n covered samples out of 16 in 8.24 fixed point, with a half added for
    // rounding: t = 128 gives 64 at n = 8 and 127 at n = 16. The resolve reads the ramp for t
    // above 0; at t = 0 it uses CoverageAlphaTable or the sample count.
    const uint64_t part = (uint64_t{255 - t} * 16843009) / 16;
    for (uint64_t n = 0; n <= 16; ++n) state.coverageOpacityRamp[n] = static_cast<uint8_t>(((1u << 23) + n * part) >> 24);
}

void FillBackgroundRow(Context& context, uint32_t* line, int32_t row) {
    TriangleState& state = context.triangles;
    TriangleBackground& background = state.triangleBackground;
    const int32_t width = context.bitmapSize[0];
    if (!state.triangleBatchFlags.backgroundBitmapSet) {
        for (int32_t x = 0; x < width; ++x) line[x] = background.rowFill[0];
        return;
    }
    // Column x shows background column (offsetX + x) mod width: one background width is read, wrapping at
    // its right edge, and repeated along the row.
    const int32_t run = width < background.width ? width : background.width;
    // With a line of 10, a background of 4 and an offset of 3, one pixel comes from column 3,
    // three from columns 0 to 2, and the loop repeats these four. The offset must lie within the
    // background width.
    const int32_t first = run < background.width - background.offsetX ? run : background.width - background.offsetX;
    state.triangleBackgroundRoutine(context, line, background.offsetX, first);
    state.triangleBackgroundRoutine(context, line + first, 0, run - first);
    for (int32_t x = run; x < width; ++x) line[x] = line[x - run];
    // Finishing and shading follow the tiling because the shade pattern goes by destination
    // column; shading before the repeat would copy it with the background's period.
    state.triangleRowFinishRoutine(context, line, row);
    if (state.shadePattern != nullptr) ApplyShadePattern(context, line, row);
    // Successive rows lie one rowBytes lower in memory. After `height` rows the position returns
    // to topRow, which tiles the bitmap downwards. The position depends on the number of calls,
    // not on `row`.
    background.currentRow -= background.rowBytes;
    if (--background.rowsRemaining == 0) {
        background.currentRow = background.topRow;
        background.rowsRemaining = background.height;
    }
}

// A count of zero or less paints nothing and leaves `row` alone.
void PaintBackgroundRows(Context& context, int32_t& row, int32_t count) {
    const TriangleState& state = context.triangles;
    for (int32_t i = 0; i < count; ++i, ++row) {
        uint8_t* address = DestinationRow(context, row);
        if (!IsPixelFormatBelow32(context.pixelFormat)) {
            FillBackgroundRow(context, reinterpret_cast<uint32_t*>(address), row);
        } else if (state.triangleBatchFlags.backgroundBitmapSet) {
            FillBackgroundRow(context, context.spanBuffer, row);
            state.triangleRowWriterRoutine(context, address, 0, context.bitmapSize[0], row);
        } else {
            // A plain colour needs no conversion per pixel: the prepared unit for this dither row
            // is repeated over the whole row, padding included.
            FillRowUnits(address, 0, context.bitmapRowBytes / 4, state.backgroundFillUnits[row & 3]);
        }
    }
}

// Blends the mask colour over the line with strength k, the mask byte scaled by the colour's
// fourth byte. A mask byte of 255 and a strength of 128 give k = 128, which takes a lane of 100
// toward 200 to 50 + 100 = 150. The two rounded parts cannot exceed 255 together, so lanes do not
// carry into each other. In the opaque form the fourth byte becomes 255 - k, here 127; otherwise
// the pixel keeps its own.
template <bool Opaque>
void ApplyMask(Context& context, uint32_t* line, int32_t row) {
    const TriangleMask& mask = context.triangles.triangleMask;
    // Mask rows run backwards in memory from topRow; the 64-bit product keeps large bitmaps from
    // overflowing.
    const uint8_t* maskRow = mask.topRow - static_cast<int64_t>(row) * mask.rowBytes;
    const uint32_t strength = Byte(mask.colour, 3);
    for (int32_t x = 0; x < context.bitmapSize[0]; ++x) {
        const uint32_t k = RoundBy255(maskRow[x] * strength);
        if (k == 0) continue;
        uint32_t pixel = Opaque ? (255 - k) << 24 : line[x] & 0xff000000u;
        for (int lane = 0; lane < 3; ++lane) {
            pixel |= (RoundBy255(Byte(line[x], lane) * (255 - k)) + RoundBy255(Byte(mask.colour, lane) * k)) << (8 * lane);
        }
        line[x] = pixel;
    }
}

void ApplyBackgroundMask(Context& context, uint32_t* line, int32_t row) { ApplyMask<false>(context, line, row); }
void ApplyOpaqueBackgroundMask(Context& context, uint32_t* line, int32_t row) { ApplyMask<true>(context, line, row); }

void ApplyShadePattern(Context& context, uint32_t* line, int32_t row) {
    const TriangleState& state = context.triangles;
    // The 96 x 96 pattern is stored last row first: destination row 100 is pattern row 4 and is
    // read from stored row 91.
    const uint8_t* patternRow = state.shadePattern + (95 - row % 96) * 96;
    const bool opaque = state.triangleBatchFlags.opaqueBackground != 0;
    const bool patternAlpha = state.triangleBatchFlags.patternAlpha != 0;
    for (int32_t x = 0; x < context.bitmapSize[0]; ++x) {
        const uint32_t code = patternRow[x % 96];
        // Codes past 30 name no shade and leave the pixel, like 0.
        if (code == 0 || code > 30) continue;
        const uint32_t pixel = line[x];
        uint32_t result;
        if (!patternAlpha) {
            result = opaque ? uint32_t{ShadeOpacityTable[code - 1]} << 24 : pixel & 0xff000000u;
            for (int lane = 0; lane < 3; ++lane) result |= uint32_t{MaskShadeTable[code - 1][Byte(pixel, lane)]} << (8 * lane);
        } else {
            // Codes 16 to 30 share levels 1 to 15 with the dark codes and differ only in the
            // colour laid on, which is white instead of black.
            const uint32_t level = code <= 15 ? code : code - 15;
            const uint32_t a = Byte(pixel, 3);
            const uint32_t w = MaskTransparencyTable.weight[level][a];
            result = uint32_t{MaskTransparencyTable.opacity[level][a]} << 24;
            for (int lane = 0; lane < 3; ++lane) {
                // For an opaque pixel at level 5 the weight is 85: a lane of 150 keeps 100 under
                // black and becomes 185 under white.
                result |= (RoundBy255(Byte(pixel, lane) * (255 - w)) + (code > 15 ? w : 0)) << (8 * lane);
            }
        }
        line[x] = result;
    }
}

// 257 p x 257 (255 - t) and 257 B x 257 t, each taken to its high 16 bits, summed and taken to 8 bits.
inline uint32_t MixChannel(uint32_t p, uint32_t b, uint32_t t) {
    return ((((257 * p) * (257 * (255 - t))) >> 16) + (((257 * b) * (257 * t)) >> 16)) >> 8;
}

// The line already holds triangles over the plain background. Pixels between triangles hold the
// background colour and are mixed with that same colour, so no coverage test is made.
void MixTransparentRow(Context& context, uint32_t* line, int32_t) {
    const TriangleState& state = context.triangles;
    const uint32_t t = state.triangleBatchFlags.batchTransparency;
    const uint32_t background = state.triangleBackground.rowFill[0];
    for (int32_t x = state.scratchExtent[0]; x < state.scratchExtent[1]; ++x) {
        uint32_t pixel = line[x] & 0xff000000u;
        for (int lane = 0; lane < 3; ++lane) pixel |= MixChannel(Byte(line[x], lane), Byte(background, lane), t) << (8 * lane);
        line[x] = pixel;
    }
}

// Here the line holds the background bitmap and the triangles come from their own buffer, where a
// fourth byte of 0 marks a pixel no triangle reached.
void MixTransparentBitmapRow(Context& context, uint32_t* line, int32_t) {
    const TriangleState& state = context.triangles;
    const uint32_t t = state.triangleBatchFlags.batchTransparency;
    uint32_t* triangles = context.triangleRows.transparentLineBuffer;
    for (int32_t x = state.scratchExtent[0]; x < state.scratchExtent[1]; ++x) {
        const uint32_t q = triangles[x];
        // Cleared before the coverage test, so the buffer is empty over the extent when the next
        // row is drawn.
        triangles[x] = 0;
        if (Byte(q, 3) == 0) continue;
        uint32_t pixel = q & 0xff000000u;
        for (int lane = 0; lane < 3; ++lane) pixel |= MixChannel(Byte(q, lane), Byte(line[x], lane), t) << (8 * lane);
        line[x] = pixel;
    }
}

// Sums 16 samples per pixel, then picks the result by batch flags, transparency and coverage.
// Where n is subtracted from 16 or indexes the 17-entry coverage tables, it serves as the number
// of covered samples, so the samples' fourth bytes must then add up to 0..16.
void ResolveAntialiasedRow(Context& context, uint32_t* line, int32_t firstColumn, int32_t endColumn) {
    const TriangleState& state = context.triangles;
    const TriangleBatchFlags& flags = state.triangleBatchFlags;
    const uint32_t t = flags.batchTransparency;
    const size_t quarterRow = 4 * static_cast<size_t>(context.bitmapSize[0]);
    const uint32_t* samples = state.antialiasLineBuffer;
    for (int32_t x = firstColumn; x < endColumn; ++x) {
        int32_t sum[3] = {0, 0, 0};
        int32_t n = 0;
        for (size_t q = 0; q < 4; ++q) {
            for (size_t column = 4 * static_cast<size_t>(x); column < 4 * static_cast<size_t>(x) + 4; ++column) {
                const uint32_t sample = samples[q * quarterRow + column];
                for (int lane = 0; lane < 3; ++lane) sum[lane] += static_cast<int32_t>(Byte(sample, lane));
                n += static_cast<int32_t>(Byte(sample, 3));
            }
        }
        const uint32_t pixel = line[x];
        uint32_t result = 0;
        if (!flags.coverageAlpha) {
            if (n == 0) continue;
            if (!flags.backgroundBitmapSet) {
                for (int lane = 0; lane < 3; ++lane) {
                    // Over a plain colour all 16 samples are averaged, uncovered ones with the
                    // value the buffer was filled with. For t = 128, a sum of 1600 and a
                    // background of 200, the triangles give 400 eighths and the background 806,
                    // and 1206 >> 3 is 150.
                    const uint32_t value = t == 0 ? (sum[lane] + 8) >> 4
                                                  : ((((sum[lane] + 8) * state.backgroundMixWeights[3]) >> 16) +
                                                     state.backgroundMixWeights[lane]) >> 3;
                    result |= (value & 255) << (8 * lane);
                }
                result |= t == 0 ? (static_cast<uint32_t>(n >> 4) & 255) << 24 : 0;
            } else if (t == 0) {
                for (int lane = 0; lane < 3; ++lane) {
                    // Uncovered samples count with the bitmap's pixel: 12 samples of 200 over a
                    // pixel of 100 give (2400 + 400 + 8) >> 4 = 175.
                    const int32_t under = n == 16 ? 0 : (16 - n) * static_cast<int32_t>(Byte(pixel, lane));
                    result |= Clamp255((sum[lane] + under + 8) >> 4) << (8 * lane);
                }
                result |= (static_cast<uint32_t>(n >> 4) & 255) << 24;
            } else {
                for (int lane = 0; lane < 3; ++lane) {
                    const int32_t p = static_cast<int32_t>(Byte(pixel, lane));
                    // Moves p toward the triangles by the covered share of the difference. The
                    // same 12 samples at t = 128 have weight 2039, and (2408 - 1200) * 2039 >> 16
                    // adds 37 to 100. The difference may be negative, so the arithmetic is signed
                    // and clamped.
                    result |= Clamp255((((sum[lane] + 8 - n * p) * state.backgroundMixWeight3) >> 16) + p) << (8 * lane);
                }
                result |= pixel & 0xff000000u;
            }
        } else {
            uint32_t average[3];
            for (int lane = 0; lane < 3; ++lane) {
                // Divides by the covered samples rather than by 16, so a partly covered pixel
                // keeps the full triangle colour and its coverage goes into the opacity. A sum of
                // 600 over 3 samples gives 4800 * 2741 >> 16 = 200. At n = 0 the table's 0 makes
                // the average 0.
                const uint32_t value = (8 * static_cast<uint32_t>(sum[lane]) * CoverageAverageTable[n]) >> 16;
                average[lane] = value < 255 ? value : 255;
            }
            const uint32_t averaged = average[0] | (average[1] << 8) | (average[2] << 16);
            const uint32_t ramp = state.coverageOpacityRamp[n];
            if (!flags.opaqueBackground) {
                // The line's background is not used in this case, and a pixel without samples is
                // set to 0 rather than left as it is.
                result = n == 0 ? 0 : averaged | (uint32_t{t == 0 ? CoverageAlphaTable[n] : static_cast<uint8_t>(ramp)} << 24);
            } else if (n == 0) {
                continue;
            } else if (t == 0) {
                if (n == 16) {
                    for (int lane = 0; lane < 3; ++lane) result |= ((static_cast<uint32_t>(sum[lane]) + 8) >> 4) << (8 * lane);
                    result |= 255u << 24;
                } else if (Byte(pixel, 3) == 0) {
                    result = averaged | (uint32_t{CoverageAlphaTable[n]} << 24);
                } else {
                    uint32_t e[3];
                    // The sum over 16 is already the colour times its coverage, as CompositeOver
                    // expects: 8 samples of 200 give 100, paired with an opacity of 128.
                    for (int lane = 0; lane < 3; ++lane) e[lane] = 257 * ((static_cast<uint32_t>(sum[lane]) + 8) >> 4);
                    result = CompositeOver(pixel, 16 * static_cast<uint32_t>(n), e);
                }
            } else if (Byte(pixel, 3) == 0) {
                result = averaged | (ramp << 24);
            } else {
                uint32_t e[3];
                // The average is a full colour here, so it is multiplied by the ramp's opacity
                // first.
                for (int lane = 0; lane < 3; ++lane) e[lane] = ((257 * average[lane]) * (257 * ramp)) >> 16;
                result = CompositeOver(pixel, ramp, e);
            }
        }
        line[x] = result;
    }
}

// Expects the finished row in spanBuffer. A bitmap background differs from pixel to pixel, so that
// row is converted whole; over a plain colour only the triangles' extent is.
void WriteTriangleRow(Context& context, int32_t row, int32_t firstColumn, int32_t endColumn) {
    const TriangleState& state = context.triangles;
    uint8_t* address = DestinationRow(context, row);
    if (state.triangleBatchFlags.backgroundBitmapSet) {
        state.triangleRowWriterRoutine(context, address, 0, context.bitmapSize[0], row);
        return;
    }
    const uint32_t unit = state.backgroundFillUnits[row & 3];
    // Empty extents arrive as 0, 0 or as the inverted bounds of ResetExtent, and must not reach
    // the unsigned column arithmetic of the fill.
    if (firstColumn >= endColumn) {
        FillRowUnits(address, 0, context.bitmapRowBytes / 4, unit);
        return;
    }
    // The fill has to come first, since it overwrites the border units that the row writer then
    // completes.
    TriangleBackgroundFillTable[context.pixelFormat](context, address, firstColumn, endColumn, unit);
    state.triangleRowWriterRoutine(context, address, firstColumn, endColumn, row);
}

// Runs the row writer itself over 32 pixels of the background colour, so the units match what the
// writer produces for each of the four dither rows. It needs rowFill and the row writer to be set,
// and it overwrites the start of spanBuffer.
void PrepareBackgroundFillUnits(Context& context) {
    TriangleState& state = context.triangles;
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 32; ++x) context.spanBuffer[x] = state.triangleBackground.rowFill[0];
        // Room for 32 pixels at 16 bits, the widest format here. Only the first unit is kept,
        // which holds 32 pixels at 1 bit and 2 at 16 bits.
        uint32_t run[16] = {};
        state.triangleRowWriterRoutine(context, reinterpret_cast<uint8_t*>(run), 0, 32, y);
        state.backgroundFillUnits[y] = run[0];
    }
}

}  // namespace gravure
