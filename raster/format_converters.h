// Writing 32-bit colours into destinations below 32 bits per pixel: the pixel writers with each format's
// ordered dither, the converters that run a fill's 32-bit span routine into spanBuffer first, and the
// quantisers the 16-bit writer and bitmap conversion share.
#pragma once

#include <cstdint>

#include "context/context.h"
#include "context/export_frame.h"
#include "context/palette.h"
#include "context/routine_kinds.h"
#include "tables/pixel_tables.h"
#include "tables/table_storage.h"

namespace gravure {

// ---- Dither phases ------------------------------------------------------------------------------------

// Pattern row of device row y and pattern column of pixel x under the dither origin.
inline uint32_t GetDitherRow(const Context& context, int32_t y) {
    return (static_cast<uint32_t>(y) + static_cast<uint32_t>(context.ditherOrigin[1])) & 3;
}
inline uint32_t GetDitherColumn(const Context& context, int32_t x) {
    return (static_cast<uint32_t>(x) - static_cast<uint32_t>(context.ditherOrigin[0])) & 3;
}

// The step k of a 2 x 2 dither cell (column, row), each 0 or 1: 3, 0, 1, 2 for (0, 0), (1, 0), (0, 1), (1, 1).
constexpr uint32_t GetDither2x2Step(uint32_t column, uint32_t row) { return (2 * row + column + 3) & 3; }

// Calls pixel(x, column) for firstX <= x < endX, column being x's place in the dither period (a power of
// two) when firstX is at `phase`. The first period is entered at its phase; whole periods then run with
// constant columns, so the per-pixel work has no phase arithmetic.
template <uint32_t Period, class Pixel>
inline void WalkDitherColumns(int32_t firstX, int32_t endX, uint32_t phase, Pixel&& pixel) {
    static_assert((Period & (Period - 1)) == 0);
    int32_t x = firstX;
    for (; phase != 0 && x < endX; ++x, phase = (phase + 1) & (Period - 1)) pixel(x, phase);
    for (; endX - x >= static_cast<int32_t>(Period); x += Period) {
#pragma GCC unroll 8
        for (uint32_t column = 0; column < Period; ++column) pixel(x + static_cast<int32_t>(column), column);
    }
    for (uint32_t column = 0; x < endX; ++x, ++column) pixel(x, column);
}

// ---- Quantisers of the 16-bit writer --------------------------------------------------------------------

// The dither unit of an N-bit field (2 at 5 bits, 1 at 6, 4 at 4) and the quantiser's length: a channel byte
// plus up to three units.
constexpr uint32_t GetDitherUnit(uint32_t bits) { return 1u << (6 - bits); }
constexpr uint32_t GetDitherQuantiseLength(uint32_t bits) { return 256 + 3 * GetDitherUnit(bits); }

// The largest N-bit level L whose 8-bit expansion (17L at 4 bits, e5, e6) is at most v, capped at the top.
constexpr int64_t GetDitherQuantiseLevel(int64_t v, uint32_t bits) {
    const int64_t top = (int64_t{1} << bits) - 1;
    const auto expand = [bits](int64_t level) {
        return bits == 4 ? 17 * level : bits == 5 ? ExpandLevel5(level) : ExpandLevel6(level);
    };
    int64_t level = 0;
    while (level < top && expand(level + 1) <= v) ++level;
    return level;
}

// DitherQuantiseTable: one instance per field width and shift.
template <class Entry, uint32_t Bits, uint32_t Shift>
inline constexpr TableStorage<Entry, GetDitherQuantiseLength(Bits)> DitherQuantiseStorage =
    BuildTable<Entry, GetDitherQuantiseLength(Bits)>(
        [](int64_t v) { return GetDitherQuantiseLevel(v, Bits) << Shift; });

inline constexpr const uint32_t (&DitherQuantise5Shift11Table)[262] = DitherQuantiseStorage<uint32_t, 5, 11>.entries;
inline constexpr const uint32_t (&DitherQuantise5Shift10Table)[262] = DitherQuantiseStorage<uint32_t, 5, 10>.entries;
inline constexpr const uint32_t (&DitherQuantise5Shift5Table)[262] = DitherQuantiseStorage<uint32_t, 5, 5>.entries;
inline constexpr const uint32_t (&DitherQuantise6Shift10Table)[259] = DitherQuantiseStorage<uint32_t, 6, 10>.entries;
inline constexpr const uint32_t (&DitherQuantise6Shift5Table)[259] = DitherQuantiseStorage<uint32_t, 6, 5>.entries;
inline constexpr const uint32_t (&DitherQuantise6Shift4Table)[259] = DitherQuantiseStorage<uint32_t, 6, 4>.entries;
inline constexpr const uint8_t (&DitherQuantise4Table)[268] = DitherQuantiseStorage<uint8_t, 4, 0>.entries;
inline constexpr const uint8_t (&DitherQuantise5Table)[262] = DitherQuantiseStorage<uint8_t, 5, 0>.entries;

// Per Pixel16Layout (5-6-5, 6-5-5, 5-5-5, 6-6-4): the quantisers of red, green and blue and their units.
struct DitherQuantiseLayout {
    const uint32_t* red;
    const uint32_t* green;
    const uint8_t* blue;
    uint32_t units[3];
};
inline constexpr DitherQuantiseLayout DitherQuantiseLayoutTable[4] = {
    {DitherQuantise5Shift11Table, DitherQuantise6Shift5Table, DitherQuantise5Table, {2, 1, 2}},
    {DitherQuantise6Shift10Table, DitherQuantise5Shift5Table, DitherQuantise5Table, {1, 2, 2}},
    {DitherQuantise5Shift10Table, DitherQuantise5Shift5Table, DitherQuantise5Table, {2, 2, 2}},
    {DitherQuantise6Shift10Table, DitherQuantise6Shift4Table, DitherQuantise4Table, {1, 1, 4}},
};

// ---- Pixel writers ----------------------------------------------------------------------------------------

// A SpanRoutine that reads spanBuffer[x] for firstX <= x < endX and writes those pixels into a destination
// row below 32 bits per pixel, leaving every other pixel and the other bits of shared bytes as they were.
// Pixels go out in increasing x, each entry read before any byte of it is written, so the row may be
// spanBuffer itself.
using PixelWriterRoutine = SpanRoutine;

void Write1BppSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void Write4BppSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
// Paletted 8 bits by ditherType: below 2 ordered through the cube, 2 the same with greys dithered along the
// palette's grey ramp, above 2 the nearest-colour map without dither.
void Write8BppSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void Write8BppOrderedSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void Write8BppGreyRampSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void Write8BppNearestSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
void WriteGreySpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
// Runs outputCode, the writer PrepareDither16Code chose; "Invalid scanline routine" when none was prepared.
void ConvertSpanTo16Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);

// The 16-bit writer compiled per layout: the layout's dither units are built in, its quantisers are read
// from outputCodeState.
template <uint32_t Layout>
void Write16BppSpanOf(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
extern const PixelWriterRoutine Dither16WriterTable[4];

// Chooses the 16-bit writer for the current pixel16Layout (values above 3 act as 2) and stores its
// quantisers; run at every span selection for a 16-bit destination.
void PrepareDither16Code(Context& context);

// ---- Converters -------------------------------------------------------------------------------------------

// Runs convertedSpanRoutine into spanBuffer, then the writer on the same range into the row.
template <PixelWriterRoutine Writer>
void FillAndConvertSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    context.convertedSpanRoutine(context, reinterpret_cast<uint8_t*>(context.spanBuffer), firstX, endX, y);
    Writer(context, row, firstX, endX, y);
}

inline constexpr SpanRoutine FillAndConvertSpanTo1Bpp = FillAndConvertSpan<Write1BppSpan>;
inline constexpr SpanRoutine FillAndConvertSpanTo4Bpp = FillAndConvertSpan<Write4BppSpan>;
inline constexpr SpanRoutine FillAndConvertSpanTo8Bpp = FillAndConvertSpan<Write8BppSpan>;
inline constexpr SpanRoutine FillAndConvertSpanToGrey = FillAndConvertSpan<WriteGreySpan>;
inline constexpr SpanRoutine FillAndConvertSpanTo16Bpp = FillAndConvertSpan<ConvertSpanTo16Bpp>;

// By PixelFormat 0..5; 2 bits per pixel has no converter.
inline constexpr TableStorage<SpanRoutine, 6> FormatConverterStorage = {{
    FillAndConvertSpanTo1Bpp,
    RaiseInvalidScanlineRoutine<SpanRoutine>,
    FillAndConvertSpanTo4Bpp,
    FillAndConvertSpanTo8Bpp,
    FillAndConvertSpanToGrey,
    FillAndConvertSpanTo16Bpp,
}};
inline constexpr const SpanRoutine (&FormatConverterTable)[6] = FormatConverterStorage.entries;

}  // namespace gravure
