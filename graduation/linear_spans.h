// Linear graduations: the table entry at the pixel's position across the frame, stepped in 32.32 along each
// span from one conversion at its first pixel. Three-point frames (fill kind 0) and four-point frames
// solved once per row (fill kind 1); the linear graduated transparency on slot 1 likewise.
#pragma once

#include <cstdint>

#include "bitmapfill/texture_stepping.h"
#include "context/context.h"
#include "context/export_frame.h"
#include "graduation/graduation_pixels.h"
#include "context/routine_kinds.h"
#include "tables/table_storage.h"

namespace gravure {

// 32.32 position of pixel x on the current row.
int64_t GetLinearFillSpanStart(const Context& context, int32_t x);
int64_t GetLinearTransparencySpanStart(const Context& context, int32_t x);

// Row routines of fill kinds 0 and 1.
RowCursor StartLinearFill(Context& context);
uint8_t* StepLinearFill(Context& context, RowCursor cursor);
RowCursor StartApproximatedLinearFill(Context& context);
void SetUpApproximatedLinearFillRow(Context& context, RowCursor cursor);
uint8_t* AdvanceApproximatedLinearRow(Context& context, RowCursor cursor);

// Slot 1, chained to the colour fill's saved routines.
RowCursor StartLinearTransparency(Context& context);
uint8_t* StepLinearTransparency(Context& context, RowCursor cursor);
RowCursor StartApproximatedLinearTransparency(Context& context);
void SetUpApproximatedLinearTransparencyRow(Context& context, RowCursor cursor);

template <uint32_t entries, bool repeat>
constexpr uint32_t LinearIndex(int64_t position) {
    const int32_t n = IntegerPart(position);
    return repeat ? RepeatIndex<entries>(n) : ClampIndex<entries>(n);
}

// The index of a whole position: clamped to the table, or its low bits (a saw-tooth).
template <uint32_t entries, bool repeat>
constexpr uint32_t LinearPositionIndex(int64_t n) {
    if constexpr (repeat) return static_cast<uint32_t>(static_cast<uint64_t>(n) & (entries - 1));
    return n < 0 ? 0u : n > int64_t{entries - 1} ? entries - 1 : static_cast<uint32_t>(n);
}

// Pixel x0 + k takes the entry at the span start's position plus k steps, added exactly.
template <GraduationLayout layout, bool longTable, bool repeat>
struct LinearGraduationSpan {
    static void Run(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
        constexpr uint32_t entries = EntriesOf(longTable);
        const uint32_t* plane = GetPlaneEntries<layout, entries>(context, y);
        const int64_t step = context.graduation.linearFillTerms.steps[0];
        int64_t position = GetLinearFillSpanStart(context, firstX);
        for (int32_t x = firstX; x < endX; ++x) {
            WriteGraduationPixel<layout>(row, x, plane[LinearIndex<entries, repeat>(position)]);
            position = AddFixed(position, step);
        }
    }
};

// The exact four-point frame: the position along v from one division per pixel; on the horizon entry 0.
template <uint32_t entries, bool repeat>
inline uint32_t LinearPerspectiveIndex(const PerspectiveSpan& span) {
    return LinearPositionIndex<entries, repeat>(PerspectiveCell64(span, 1));
}

template <GraduationLayout layout, bool longTable, bool repeat>
struct LinearPerspectiveSpan {
    static void Run(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
        constexpr uint32_t entries = EntriesOf(longTable);
        const uint32_t* plane = GetPlaneEntries<layout, entries>(context, y);
        VisitPerspectiveSpan(context, SlotFill, firstX, endX, [&](int32_t x, const PerspectiveSpan& span) {
            WriteGraduationPixel<layout>(row, x, plane[LinearPerspectiveIndex<entries, repeat>(span)]);
        });
    }
};

template <bool longTable, bool repeat>
using LinearPerspectiveTransparencyGenerator =
    PerspectiveTransparencyGenerator<LinearPerspectiveIndex<EntriesOf(longTable), repeat>>;

// The exact linear frames step the slot's perspective rows as every other exact kind does.
inline constexpr FillStartRoutine StartPerspectiveLinearFill = StartPerspectiveFill;
inline constexpr LineEndRoutine StepPerspectiveLinearFill = StepPerspectiveFill;
inline constexpr FillStartRoutine StartPerspectiveLinearTransparency = StartPerspectiveTransparency;
inline constexpr LineEndRoutine StepPerspectiveLinearTransparency = StepPerspectiveTransparency;

template <bool longTable, bool repeat>
SpanRoutine SetUpPerspectiveLinearTransparency(Context& context) {
    context.fillStartRoutine = StartPerspectiveLinearTransparency;
    context.lineEndRoutine = StepPerspectiveLinearTransparency;
    return SelectTransparencyGenerator<LinearPerspectiveTransparencyGenerator<longTable, repeat>>(context);
}

// The fourth byte of each buffer entry becomes (or, in the OR form, gains) the table's byte at the
// pixel's position; the full entry runs the colour fill first.
template <bool longTable, bool repeat>
struct LinearTransparencyGenerator {
    template <bool orForm, bool valueOnly>
    static void Run(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
        if constexpr (!valueOnly) context.fillSpanRoutine(context, row, firstX, endX, y);
        constexpr uint32_t entries = EntriesOf(longTable);
        const uint8_t* table = context.graduation.transparencyGraduationTable;
        const int64_t step = context.graduation.linearTransparencyTerms.steps[0];
        int64_t position = GetLinearTransparencySpanStart(context, firstX);
        for (int32_t x = firstX; x < endX; ++x) {
            WriteTransparencyByte<orForm>(row, x, table[LinearIndex<entries, repeat>(position)]);
            position = AddFixed(position, step);
        }
    }
};

template <bool longTable, bool repeat, bool approximated>
SpanRoutine SetUpLinearTransparency(Context& context) {
    if constexpr (approximated) {
        context.fillStartRoutine = StartApproximatedLinearTransparency;
        context.lineStartRoutine = SetUpApproximatedLinearTransparencyRow;
    } else {
        context.fillStartRoutine = StartLinearTransparency;
        context.lineEndRoutine = StepLinearTransparency;
    }
    return SelectTransparencyGenerator<LinearTransparencyGenerator<longTable, repeat>>(context);
}

// Span routines by the span index's offset within the family.
inline constexpr TableStorage<SpanRoutine, GraduationSpanFamilySize> LinearGraduationSpanStorage =
    BuildGraduationSpanTable<LinearGraduationSpan, LinearPerspectiveSpan>();
inline constexpr const SpanRoutine (&LinearGraduationSpanTable)[GraduationSpanFamilySize] =
    LinearGraduationSpanStorage.entries;

// Transparency set-ups by transparencyKind 0..12: 1 + 3 long + 6 repeat + m, m = 0 three points, 1 exact,
// 2 per row; kind 0 never runs.
inline constexpr uint32_t LinearTransparencyKindEnd = 13;
inline constexpr TransparencySetupRoutine LinearTransparencySetupTable[LinearTransparencyKindEnd] = {
    RaisingRoutine<ErrorInvalidScanlineRoutine, TransparencySetupRoutine>,
    SetUpLinearTransparency<false, false, false>, SetUpPerspectiveLinearTransparency<false, false>,
    SetUpLinearTransparency<false, false, true>,  SetUpLinearTransparency<true, false, false>,
    SetUpPerspectiveLinearTransparency<true, false>, SetUpLinearTransparency<true, false, true>,
    SetUpLinearTransparency<false, true, false>,  SetUpPerspectiveLinearTransparency<false, true>,
    SetUpLinearTransparency<false, true, true>,   SetUpLinearTransparency<true, true, false>,
    SetUpPerspectiveLinearTransparency<true, true>, SetUpLinearTransparency<true, true, true>,
};

}  // namespace gravure
