// Square graduations: the table entry at max(|u|, |v|), u and v the pixel's frame coordinates in table
// entries on source slot 0 (N at the ends of the axes). Three-point frames (fill kind 16) and four-point
// frames solved per row (kind 17) share the routines; they differ only in the slot's row routines.
#pragma once

#include <cstdint>

#include "bitmapfill/texture_stepping.h"
#include "context/context.h"
#include "graduation/graduation_pixels.h"
#include "context/routine_kinds.h"
#include "tables/table_storage.h"

namespace gravure {

// A cell number folded about -1/2: cells -1 and 0 give 0, -2 and 1 give 1.
constexpr uint32_t FoldCell(int32_t n) { return n >= 0 ? static_cast<uint32_t>(n) : ~static_cast<uint32_t>(n); }

// The mirrored repeat 0, 1, .., N - 1, N - 1, .., 0 with period 2N cells, symmetric about -1/2 too.
template <uint32_t entries>
constexpr uint32_t MirrorCell(int32_t n) {
    const uint32_t r = static_cast<uint32_t>(n) & (2 * entries - 1);
    return r < entries ? r : 2 * entries - 1 - r;
}

template <uint32_t entries, bool repeat>
constexpr uint32_t SquareCellIndex(int32_t nu, int32_t nv) {
    if constexpr (repeat) {
        const uint32_t a = MirrorCell<entries>(nu), b = MirrorCell<entries>(nv);
        return a > b ? a : b;
    } else {
        const uint32_t a = FoldCell(nu), b = FoldCell(nv);
        const uint32_t larger = a > b ? a : b;
        return larger < entries ? larger : entries - 1;
    }
}

template <uint32_t entries, bool repeat>
constexpr uint32_t SquareIndex(int64_t u, int64_t v) {
    return SquareCellIndex<entries, repeat>(IntegerPart(u), IntegerPart(v));
}

// u and v of the span's first pixel from one product each, then the slot's per-pixel steps, exactly.
template <GraduationLayout layout, bool longTable, bool repeat>
struct SquareGraduationSpan {
    static void Run(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
        constexpr uint32_t entries = EntriesOf(longTable);
        const uint32_t* plane = GetPlaneEntries<layout, entries>(context, y);
        const SlotStep& steps = context.slots.slotSteps[SlotFill];
        const SpanStartTexel start = GetFillSpanStartTexel(context, firstX);
        int64_t u = start.u, v = start.v;
        for (int32_t x = firstX; x < endX; ++x) {
            WriteGraduationPixel<layout>(row, x, plane[SquareIndex<entries, repeat>(u, v)]);
            u = AddFixed(u, steps.duDx);
            v = AddFixed(v, steps.dvDx);
        }
    }
};

// The exact four-point frame: the cells from one division per coordinate and pixel (a horizon pixel's cell
// is the most negative one: the last entry clamped, entry 0 repeating).
template <uint32_t entries, bool repeat>
inline uint32_t SquarePerspectiveIndex(const PerspectiveSpan& span) {
    return SquareCellIndex<entries, repeat>(PerspectiveCell32(span, 0), PerspectiveCell32(span, 1));
}

template <GraduationLayout layout, bool longTable, bool repeat>
struct SquarePerspectiveSpan {
    static void Run(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
        constexpr uint32_t entries = EntriesOf(longTable);
        const uint32_t* plane = GetPlaneEntries<layout, entries>(context, y);
        VisitPerspectiveSpan(context, SlotFill, firstX, endX, [&](int32_t x, const PerspectiveSpan& span) {
            WriteGraduationPixel<layout>(row, x, plane[SquarePerspectiveIndex<entries, repeat>(span)]);
        });
    }
};

inline constexpr TableStorage<SpanRoutine, GraduationSpanFamilySize> SquareGraduationSpanStorage =
    BuildGraduationSpanTable<SquareGraduationSpan, SquarePerspectiveSpan>();
inline constexpr const SpanRoutine (&SquareGraduationSpanTable)[GraduationSpanFamilySize] =
    SquareGraduationSpanStorage.entries;

}  // namespace gravure
