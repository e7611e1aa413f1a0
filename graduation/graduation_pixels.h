// How a graduation table entry becomes destination pixels, and the index rules beyond the table's ends;
// shared by the graduation span families.
//
// At 32 bits per pixel an entry is the pixel. Below, the entry is a pattern row of plane y mod 4 and pixel x
// takes its part of it: rows start on 4-byte boundaries, so the part is chosen by x alone.
#pragma once

#include <cstdint>
#include <cstring>

#include "context/context.h"
#include "context/export_frame.h"
#include "context/float_conversion.h"
#include "graduation/graduation_state.h"
#include "raster/flat_plotters.h"
#include "context/routine_kinds.h"
#include "tables/table_storage.h"

namespace gravure {

enum class GraduationLayout : uint32_t { Bits1, Bits4, Bits8, Bits16, Bits32 };

// The entries of row y's plane (below 32 bits) or the entries themselves.
template <GraduationLayout layout, uint32_t entries>
inline const uint32_t* GetPlaneEntries(const Context& context, int32_t y) {
    const uint32_t* table = context.graduation.graduationTable;
    if constexpr (layout == GraduationLayout::Bits32) {
        return table;
    } else {
        return table + (static_cast<uint32_t>(y) & 3) * entries;
    }
}

// The same for a table whose size is known only while painting.
template <GraduationLayout layout>
inline const uint32_t* GetPlaneEntries(const Context& context, int32_t y, uint32_t entries) {
    const uint32_t* table = context.graduation.graduationTable;
    return layout == GraduationLayout::Bits32 ? table : table + (static_cast<uint32_t>(y) & 3) * entries;
}

// The flat plotter of a layout, and the pattern word it takes for one entry: below 8 bits an entry holds
// its pixels in two halves (bytes 0 and 1 of one phase, 2 and 3 of the other), which the pattern joins.
template <GraduationLayout layout>
inline void FillGraduationRun(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y,
                              uint32_t entry) {
    constexpr FillerRoutine fillers[5] = {FillSpan1Bpp, FillSpan4Bpp, FillSpan8Bpp, FillSpan16Bpp, FillSpan32Bpp};
    constexpr bool halves = layout == GraduationLayout::Bits1 || layout == GraduationLayout::Bits4;
    const uint32_t pattern = halves ? entry | (entry << 16 | entry >> 16) : entry;
    fillers[static_cast<uint32_t>(layout)](context, row, firstX, endX, y, pattern);
}

// Writes pixel x of a row from its entry; below 8 bits the other pixels of the byte are kept.
template <GraduationLayout layout>
inline void WriteGraduationPixel(uint8_t* row, int32_t x, uint32_t entry) {
    const uint32_t ux = static_cast<uint32_t>(x);
    if constexpr (layout == GraduationLayout::Bits32) {
        std::memcpy(row + 4 * size_t{ux}, &entry, 4);
    } else if constexpr (layout == GraduationLayout::Bits16) {
        const uint16_t pixel = static_cast<uint16_t>((ux & 1) != 0 ? entry >> 16 : entry);
        std::memcpy(row + 2 * size_t{ux}, &pixel, 2);
    } else if constexpr (layout == GraduationLayout::Bits8) {
        row[ux] = static_cast<uint8_t>(entry >> (8 * (ux & 3)));
    } else if constexpr (layout == GraduationLayout::Bits4) {
        // Columns 0, 1, 2, 3 take bytes 0, 2, 1, 3, whose other nibble the table builder has cleared.
        constexpr uint32_t byteOfColumn[4] = {0, 2, 1, 3};
        const uint8_t part = static_cast<uint8_t>(entry >> (8 * byteOfColumn[ux & 3]));
        uint8_t& target = row[ux / 2];
        target = static_cast<uint8_t>((target & ((ux & 1) != 0 ? 0xf0 : 0x0f)) | part);
    } else {
        const uint8_t bit = static_cast<uint8_t>(0x80u >> (ux & 7));
        uint8_t& target = row[ux / 8];
        target = static_cast<uint8_t>((target & ~bit) | (static_cast<uint8_t>(entry) & bit));
    }
}

// Entry 0 below the table, the last entry above it.
template <uint32_t entries>
constexpr uint32_t ClampIndex(int32_t n) {
    return n < 0 ? 0u : n >= static_cast<int32_t>(entries) ? entries - 1 : static_cast<uint32_t>(n);
}

// A saw-tooth: n mod entries.
template <uint32_t entries>
constexpr uint32_t RepeatIndex(int32_t n) {
    return static_cast<uint32_t>(n) & (entries - 1);
}

// The table entry count of a variant.
constexpr uint32_t EntriesOf(bool longTable) { return longTable ? LongGraduationTableEntries : GraduationTableEntries; }

// The fourth byte of span-buffer entry x becomes `value`, or gains its bits in the OR form.
template <bool orForm>
inline void WriteTransparencyByte(uint8_t* row, int32_t x, uint8_t value) {
    uint8_t& fourth = row[4 * size_t{static_cast<uint32_t>(x)} + 3];
    fourth = orForm ? static_cast<uint8_t>(fourth | value) : value;
}

template <bool orForm>
inline void WriteTransparencyRun(uint8_t* row, int32_t firstX, int32_t endX, uint8_t value) {
    for (int32_t x = firstX; x < endX; ++x) WriteTransparencyByte<orForm>(row, x, value);
}

// A transparency generator's entry by the style bits: bit 31 the OR form, bit 30 the value-only entry
// (without the colour fill). Generator::Run<orForm, valueOnly>; `orIsFull` where the OR form has no
// value-only entry.
template <class Generator, bool orIsFull = false>
SpanRoutine SelectTransparencyGenerator(const Context& context) {
    const bool orForm = (context.transparencyStyle & (1u << 31)) != 0;
    const bool valueOnly = (context.transparencyStyle & (1u << 30)) != 0;
    if (orForm) {
        return valueOnly && !orIsFull ? Generator::template Run<true, true> : Generator::template Run<true, false>;
    }
    return valueOnly ? Generator::template Run<false, true> : Generator::template Run<false, false>;
}

// The exact four-point mapping along a span: coordinate j of pixel x0 + k is M_j / (w + k) + B_j, divided
// then added, with w sampled at the pixel's centre and B = A - 1/2, so converting to the nearest integer is
// the floor but at whole numbers.
struct PerspectiveSpan {
    double w;
    double numerator[2];
    double offset[2];
};
inline PerspectiveSpan StartPerspectiveSpan(const Context& context, uint32_t slot, int32_t x) {
    const MappingBlock& m = context.slots.mappingNumerators[slot];
    return {static_cast<double>(x) + 0.5 + m.runningDenominator,
            {m.runningNumerator[0], m.runningNumerator[1]},
            {m.termX[0] - 0.5, m.termX[1] - 0.5}};
}

// On the horizon (w = 0) the quotient is not finite and converts to the most negative integer.
inline int64_t PerspectiveCell64(const PerspectiveSpan& span, uint32_t j) {
    return span.w == 0.0 ? INT64_MIN : ConvertToInt64(span.numerator[j] / span.w + span.offset[j]);
}
inline int32_t PerspectiveCell32(const PerspectiveSpan& span, uint32_t j) {
    return span.w == 0.0 ? INT32_MIN : ConvertToInt32(span.numerator[j] / span.w + span.offset[j]);
}

// Calls pixel(x, span) for each pixel of a span, the denominator w stepped by 1.0 (accumulated).
template <class Pixel>
inline void VisitPerspectiveSpan(const Context& context, uint32_t slot, int32_t firstX, int32_t endX, Pixel pixel) {
    PerspectiveSpan span = StartPerspectiveSpan(context, slot, firstX);
    for (int32_t x = firstX; x < endX; ++x) {
        pixel(x, span);
        span.w += 1.0;
    }
}

// The exact four-point transparency generators: the table's byte at index(span) for each pixel on slot 1.
template <uint32_t (*index)(const PerspectiveSpan&)>
struct PerspectiveTransparencyGenerator {
    template <bool orForm, bool valueOnly>
    static void Run(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
        if constexpr (!valueOnly) context.fillSpanRoutine(context, row, firstX, endX, y);
        const uint8_t* table = context.graduation.transparencyGraduationTable;
        VisitPerspectiveSpan(context, SlotTransparency, firstX, endX, [&](int32_t x, const PerspectiveSpan& span) {
            WriteTransparencyByte<orForm>(row, x, table[index(span)]);
        });
    }
};

// A family's span routines by the span index's offset from the family's base: format + 8 mapping variant +
// 24 long table + 48 repeat. The affine and per-row variants share a routine, the exact variant 2 has its
// own family. Formats 3 and 4 share the 8-bit routine, 6 and 7 the 32-bit one; format 1 has none.
inline constexpr uint32_t GraduationSpanFamilySize = 96;

template <GraduationLayout, bool, bool>
struct PendingExactSpan {
    static constexpr SpanRoutine Run = RaisingRoutine<ErrorUnimplemented, SpanRoutine>;
};

template <template <GraduationLayout, bool, bool> class Family, bool longTable, bool repeat>
constexpr SpanRoutine GraduationSpanOfFormat(uint32_t format) {
    switch (format) {
    case PixelFormat1Bit: return Family<GraduationLayout::Bits1, longTable, repeat>::Run;
    case PixelFormat2Bit: return RaisingRoutine<ErrorInvalidBitmapDepth, SpanRoutine>;
    case PixelFormat4Bit: return Family<GraduationLayout::Bits4, longTable, repeat>::Run;
    case PixelFormat8BitPaletted:
    case PixelFormat8BitGrey: return Family<GraduationLayout::Bits8, longTable, repeat>::Run;
    case PixelFormat16Bit: return Family<GraduationLayout::Bits16, longTable, repeat>::Run;
    default: return Family<GraduationLayout::Bits32, longTable, repeat>::Run;
    }
}

template <template <GraduationLayout, bool, bool> class Family>
constexpr SpanRoutine GraduationSpanOfVariant(uint32_t format, bool longTable, bool repeat) {
    if (longTable) {
        return repeat ? GraduationSpanOfFormat<Family, true, true>(format)
                      : GraduationSpanOfFormat<Family, true, false>(format);
    }
    return repeat ? GraduationSpanOfFormat<Family, false, true>(format)
                  : GraduationSpanOfFormat<Family, false, false>(format);
}

template <template <GraduationLayout, bool, bool> class Family,
          template <GraduationLayout, bool, bool> class ExactFamily = PendingExactSpan>
constexpr TableStorage<SpanRoutine, GraduationSpanFamilySize> BuildGraduationSpanTable() {
    return BuildTable<SpanRoutine, GraduationSpanFamilySize>([](int64_t offset) {
        const uint32_t format = static_cast<uint32_t>(offset % 8);
        const bool longTable = offset / 24 % 2 != 0, repeat = offset / 48 != 0;
        if (format == PixelFormat2Bit) return RaisingRoutine<ErrorInvalidBitmapDepth, SpanRoutine>;
        if (offset / 8 % 3 == 2) return GraduationSpanOfVariant<ExactFamily>(format, longTable, repeat);
        return GraduationSpanOfVariant<Family>(format, longTable, repeat);
    });
}

}  // namespace gravure
