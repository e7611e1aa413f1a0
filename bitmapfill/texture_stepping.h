// Texture stepping: the row routines that keep a source slot's 32.32 texel position from row to row, the
// texel of a span's first pixel, the reduction of steps for repeating tiles and the tile wraps.
//
// A pixel column x is sampled at map position (x << 10) + 512; a slot's row start (rowU, rowV) is the
// texel of the current row at map x = the slot's origin x. The transparency routines step slot 1 and then
// continue in the colour fill's saved routine of the same kind.
#pragma once

#include <cstdint>

#include "context/context.h"
#include "context/routine_kinds.h"

namespace gravure {

// A 32.32 step per 1/1024 pixel from a step per pixel: 2^32 units per 1024 map units.
inline constexpr double FixedPerMapUnit = 0x1p22;

// 32.32 texel coordinates and their integer parts.
struct SpanStartTexel {
    int64_t u;
    int64_t v;
    int32_t column;
    int32_t row;
};

// Map position of a pixel's centre relative to an origin, in 32-bit wrap-around arithmetic.
inline int32_t MapOffset(int32_t pixel, int32_t origin) {
    return static_cast<int32_t>((static_cast<uint32_t>(pixel) << 10) + 512u - static_cast<uint32_t>(origin));
}

// 64-bit addition and subtraction of 32.32 values, wrapping (the integer indefinite a conversion gives may
// be either operand).
inline int64_t AddFixed(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t SubtractFixed(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

constexpr int32_t IntegerPart(int64_t fixed) { return static_cast<int32_t>(fixed >> 32); }
constexpr int32_t IntegerPart(uint64_t fixed) { return static_cast<int32_t>(fixed >> 32); }
// A whole number of texels as a 32.32 value.
constexpr uint64_t WholeTexels(int32_t n) { return static_cast<uint64_t>(static_cast<int64_t>(n)) << 32; }
// Outside [0, size), negative texels included.
constexpr bool OutsideTile(int32_t texel, int32_t size) { return static_cast<uint32_t>(texel) >= static_cast<uint32_t>(size); }

SpanStartTexel GetSlotSpanStartTexel(const Context& context, uint32_t slot, int32_t x);
// Only u is computed; v's integer part is that of the row start.
SpanStartTexel GetSlotSpanStartTexelHorizontal(const Context& context, uint32_t slot, int32_t x);
inline SpanStartTexel GetFillSpanStartTexel(const Context& context, int32_t x) {
    return GetSlotSpanStartTexel(context, SlotFill, x);
}
inline SpanStartTexel GetTransparencySpanStartTexel(const Context& context, int32_t x) {
    return GetSlotSpanStartTexel(context, SlotTransparency, x);
}
inline SpanStartTexel GetMask1SpanStartTexel(const Context& context, int32_t x) {
    return GetSlotSpanStartTexel(context, SlotMask1, x);
}
inline SpanStartTexel GetMask2SpanStartTexel(const Context& context, int32_t x) {
    return GetSlotSpanStartTexel(context, SlotMask2, x);
}
inline SpanStartTexel GetFillSpanStartTexelHorizontal(const Context& context, int32_t x) {
    return GetSlotSpanStartTexelHorizontal(context, SlotFill, x);
}
inline SpanStartTexel GetTransparencySpanStartTexelHorizontal(const Context& context, int32_t x) {
    return GetSlotSpanStartTexelHorizontal(context, SlotTransparency, x);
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

// n / d as the division gives it with exceptions masked, without raising one: the infinity of the quotient's
// sign where it would divide by zero or overflow (a quotient that large is beyond every texel anyway), NaN
// for 0 / 0, infinity / infinity and NaN operands.
inline double DivideQuietly(double n, double d) {
    if (__builtin_isnan(n) || __builtin_isnan(d) || (n == 0.0 && d == 0.0) || (__builtin_isinf(n) && __builtin_isinf(d))) {
        return __builtin_nan("");
    }
    const double magnitude = __builtin_fabs(d);
    if (magnitude < 1.0 && __builtin_fabs(n) >= magnitude * 0x1p1000) {
        return __builtin_signbit(n) != __builtin_signbit(d) ? -__builtin_inf() : __builtin_inf();
    }
    return n / d;
}

// The row start of the first row of the request from the slot's y steps.
void StartSlotAffineRows(Context& context, uint32_t slot, int32_t firstRow);
// The per-row solve of the four-point form whose denominator has no x term.
void SetUpSlotApproximatedRow(Context& context, uint32_t slot, int32_t y);

// The four-point exact form: the running numerators M and denominator D of the first row, at its centre, and
// their steps per row. Across the row the slot's coordinates are A + M / (x + 1/2 + D).
void StartSlotPerspectiveRows(Context& context, uint32_t slot, int32_t firstRow);
void StepSlotPerspectiveRow(Context& context, uint32_t slot);

// Row routines: fill kinds 19 (three points) and 20 (four points, per row), and the square, three- and
// four-colour graduations on the same frames.
RowCursor StartAffineBitmapFill(Context& context);
uint8_t* StepAffineBitmapFill(Context& context, RowCursor cursor);
RowCursor StartApproximatedBitmapFill(Context& context);
void SetUpApproximatedBitmapRow(Context& context, RowCursor cursor);
uint8_t* StepApproximatedBitmapFill(Context& context, RowCursor cursor);
// Every exact four-point kind but the linear one.
RowCursor StartPerspectiveFill(Context& context);
uint8_t* StepPerspectiveFill(Context& context, RowCursor cursor);
// Slot 1, chained to the colour fill's saved routines.
RowCursor StartAffineTransparency(Context& context);
uint8_t* StepAffineTransparency(Context& context, RowCursor cursor);
RowCursor StartApproximatedTransparency(Context& context);
void SetUpApproximatedTransparencyRow(Context& context, RowCursor cursor);
RowCursor StartPerspectiveTransparency(Context& context);
uint8_t* StepPerspectiveTransparency(Context& context, RowCursor cursor);

// A 32.32 step brought into [-period/2, period/2) modulo the tile period (the size, twice the size when
// mirrored), so one correction per pixel keeps a coordinate in the tile.
int64_t ReduceStep(int64_t step, uint64_t period);
// The four steps of a slot, by its tile style (repeat or mirror).
void ReduceSlotSteps(Context& context, uint32_t slot);
inline void ReduceFillSteps(Context& context) { ReduceSlotSteps(context, SlotFill); }
inline void ReduceTransparencySteps(Context& context) { ReduceSlotSteps(context, SlotTransparency); }
inline void ReduceMask1Steps(Context& context) { ReduceSlotSteps(context, SlotMask1); }
inline void ReduceMask2Steps(Context& context) { ReduceSlotSteps(context, SlotMask2); }

// An integer texel brought into [0, period) (floor modulo); a period below 1 gives 0.
int32_t WrapTexel(int32_t texel, int32_t period);
struct WrappedTexel {
    int32_t column;
    int32_t row;
};
// Repeat: into the tile. Mirror: into twice the tile; the caller reflects the second half.
WrappedTexel WrapSlotTileRepeat(const Context& context, uint32_t slot, int32_t column, int32_t row);
WrappedTexel WrapSlotTileMirror(const Context& context, uint32_t slot, int32_t column, int32_t row);
inline WrappedTexel WrapFillTileRepeat(const Context& c, int32_t u, int32_t v) { return WrapSlotTileRepeat(c, SlotFill, u, v); }
inline WrappedTexel WrapFillTileMirror(const Context& c, int32_t u, int32_t v) { return WrapSlotTileMirror(c, SlotFill, u, v); }
inline WrappedTexel WrapTransparencyTileRepeat(const Context& c, int32_t u, int32_t v) {
    return WrapSlotTileRepeat(c, SlotTransparency, u, v);
}
inline WrappedTexel WrapTransparencyTileMirror(const Context& c, int32_t u, int32_t v) {
    return WrapSlotTileMirror(c, SlotTransparency, u, v);
}
inline WrappedTexel WrapMask1TileRepeat(const Context& c, int32_t u, int32_t v) { return WrapSlotTileRepeat(c, SlotMask1, u, v); }
inline WrappedTexel WrapMask1TileMirror(const Context& c, int32_t u, int32_t v) { return WrapSlotTileMirror(c, SlotMask1, u, v); }
inline WrappedTexel WrapMask2TileRepeat(const Context& c, int32_t u, int32_t v) { return WrapSlotTileRepeat(c, SlotMask2, u, v); }
inline WrappedTexel WrapMask2TileMirror(const Context& c, int32_t u, int32_t v) { return WrapSlotTileMirror(c, SlotMask2, u, v); }

}  // namespace gravure
