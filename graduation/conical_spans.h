// Conical graduations: the entry of the direction in which a pixel lies from the origin, without a division
// or an arctangent per pixel. The diagonals through the origin cut the plane into four regions; in each the
// slope ratio (the smaller centre offset over the larger) picks the angle from that region's table. Within
// the row's centre region (|dx + 1/2| <= |dy + 1/2|) the ratio grows by a constant step per pixel; to the
// left and right each column keeps its own ratio, stepped once per row.
#pragma once

#include <cstdint>

#include "bitmapfill/texture_stepping.h"
#include "context/context.h"
#include "graduation/graduation_pixels.h"
#include "context/routine_kinds.h"
#include "tables/table_storage.h"

namespace gravure {

// Row routines of fill kind 15.
RowCursor StartConicalFill(Context& context);
void SetUpConicalFillRow(Context& context, RowCursor cursor);
uint8_t* StepConicalFill(Context& context, RowCursor cursor);
// Slot 1, chained to the colour fill's saved routines.
RowCursor StartConicalTransparency(Context& context);
void SetUpConicalTransparencyRow(Context& context, RowCursor cursor);
uint8_t* StepConicalTransparency(Context& context, RowCursor cursor);

// 2^42 (2 dx + 1) / (2 dy + 1): the centre region's ratio at pixel x of row y, and its step per pixel.
struct ConicalRatio {
    int64_t ratio;
    int64_t step;
};
ConicalRatio StartConicalSpan(const Context& context, uint32_t slot, int32_t x, int32_t y);

// fold(d) = d for d >= 0, -d - 1 below: fold(d) + 1/2 = |d + 1/2|.
constexpr int64_t FoldDistance(int64_t d) { return d >= 0 ? d : -d - 1; }

// Row j of a quarter-turn table from a 2^42-scaled ratio: its high 32 bits, kept inside the table's spare
// entries at -1025 and 1024.
inline uint32_t ConicalAngleRow(int64_t ratio) {
    int32_t j = static_cast<int32_t>(ratio >> 32);
    j = j < -static_cast<int32_t>(ConicalAngleMiddle) ? -static_cast<int32_t>(ConicalAngleMiddle) : j;
    j = j > static_cast<int32_t>(ConicalAngleMiddle) - 1 ? static_cast<int32_t>(ConicalAngleMiddle) - 1 : j;
    return static_cast<uint32_t>(j + static_cast<int32_t>(ConicalAngleMiddle));
}

// Calls write(x, table, row) for every pixel of a span: the centre region, then left, then right. The
// column ratios are read at the folded distance from the origin, entry index clamped to the arrays.
template <class Write>
void VisitConicalSpan(const Context& context, uint32_t slot, int32_t firstX, int32_t endX, int32_t y, Write write) {
    const ConicalColumns& columns = context.conicalColumns[slot];
    const int64_t ox = context.slots.slotOrigins[slot][0];
    const int64_t dy = int64_t{y} - context.slots.slotOrigins[slot][1];
    const int64_t a = FoldDistance(dy);
    const int64_t centreStart = ox - a - 1, centreEnd = ox + a + 1;

    const int64_t cs = centreStart > firstX ? centreStart : firstX, ce = centreEnd < endX ? centreEnd : endX;
    if (cs < ce) {
        ConicalRatio r = StartConicalSpan(context, slot, static_cast<int32_t>(cs), y);
        const uint32_t quarter = dy >= 0 ? 0 : 2;
        for (int64_t x = cs; x < ce; ++x) {
            write(static_cast<int32_t>(x), quarter, ConicalAngleRow(r.ratio));
            r.ratio = AddFixed(r.ratio, r.step);
        }
    }
    const auto column = [&](int64_t d) {
        int64_t k = d - columns.first;
        k = k >= columns.count ? columns.count - 1 : k;
        return ConicalAngleRow(columns.conicalColumnRatios[k < 0 ? 0 : k]);
    };
    for (int64_t x = firstX; x < (centreStart < endX ? centreStart : endX); ++x) {
        write(static_cast<int32_t>(x), 3u, column(ox - x - 1));
    }
    for (int64_t x = centreEnd > firstX ? centreEnd : firstX; x < endX; ++x) write(static_cast<int32_t>(x), 1u, column(x - ox));
}

template <GraduationLayout layout>
void ConicalGraduationSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    const uint32_t entries = EntriesOf(context.graduation.graduationTableLong != 0);
    const uint32_t* plane = GetPlaneEntries<layout>(context, y, entries);
    const auto& tables = context.graduation.conicalAngleTables;
    VisitConicalSpan(context, SlotFill, firstX, endX, y, [&](int32_t x, uint32_t quarter, uint32_t j) {
        WriteGraduationPixel<layout>(row, x, plane[tables[quarter][j]]);
    });
}

struct ConicalTransparencyGenerator {
    template <bool orForm, bool valueOnly>
    static void Run(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
        if constexpr (!valueOnly) context.fillSpanRoutine(context, row, firstX, endX, y);
        const auto& tables = context.graduation.conicalTransparencyAngleTables;
        VisitConicalSpan(context, SlotTransparency, firstX, endX, y, [&](int32_t x, uint32_t quarter, uint32_t j) {
            WriteTransparencyByte<orForm>(row, x, tables[quarter][j]);
        });
    }
};

SpanRoutine SetUpConicalTransparencyFill(Context& context);

// By pixel format.
inline constexpr SpanRoutine ConicalGraduationSpanTable[8] = {
    ConicalGraduationSpan<GraduationLayout::Bits1>,  RaisingRoutine<ErrorInvalidBitmapDepth, SpanRoutine>,
    ConicalGraduationSpan<GraduationLayout::Bits4>,  ConicalGraduationSpan<GraduationLayout::Bits8>,
    ConicalGraduationSpan<GraduationLayout::Bits8>,  ConicalGraduationSpan<GraduationLayout::Bits16>,
    ConicalGraduationSpan<GraduationLayout::Bits32>, ConicalGraduationSpan<GraduationLayout::Bits32>,
};

}  // namespace gravure
