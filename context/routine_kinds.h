// The kinds of routine the pipeline calls through the context's slots.
#pragma once

#include <cstdint>

#include "gravure/gravure.h"

namespace gravure {

struct Context;

// A row of the request: its number and the address of its pixel 0.
struct RowCursor {
    uint8_t* address;
    int32_t row;
};

// Writes pixels (or span-buffer entries) [firstX, endX) of the row at `row`, never an empty span.
using SpanRoutine = void (*)(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
// Once per request: the first row of the fill and its address.
using FillStartRoutine = RowCursor (*)(Context& context);
// Before each row's spans.
using LineStartRoutine = void (*)(Context& context, RowCursor cursor);
// After each row, painted or not: returns the next row's address.
using LineEndRoutine = uint8_t* (*)(Context& context, RowCursor cursor);
// Once, after the last row.
using FillEndRoutine = void (*)(Context& context);
using FillStyleSetupRoutine = void (*)(Context& context, uint32_t pixelFormat);
using SpanSetupRoutine = void (*)(Context& context);
// Installs a transparency fill's row routines and returns its generator.
using TransparencySetupRoutine = SpanRoutine (*)(Context& context);
// Adds one sub-row span, in device units, to the coverage bytes.
using CoverageAddRoutine = void (*)(Context& context, int32_t start, int32_t end);
// Mixes [firstX, endX) of a row into the destination by its coverage bytes.
using CoveragePlotRoutine = void (*)(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
using SubScanlineWalkRoutine = void (*)(Context& context, int32_t subRow);
// Receives each point of a flattened curve; returns the new current device point.
using CurvePointRoutine = PathPoint (*)(Context& context, PathPoint point);

}  // namespace gravure
