// The stroker: a path becomes the outline of its stroke, one small closed figure per visible straight piece
// with its cap or join material, delivered as edges, as an outline for the host, as a point count or as
// bounds.
#pragma once

#include <cstdint>

#include "context/context.h"
#include "raster/dash_patterns.h"

namespace gravure {

// Strokes the path with the context's stroke settings (strokeWidth, strokeCap, strokeJoin, mitreLimit,
// flatness, closeFigures, strokePixelSnapping, dashFitting, strokeOutputBounds). A negative capacity adds
// edges and returns the edge count; a positive one writes at most that many outline points and returns the
// number written; 0 returns the point count (or, with strokeOutputBounds, writes the bounds and returns 0).
int64_t BuildStrokeOutline(Context& context, const PathPoint* points, const uint8_t* types, int32_t count,
                           PathPoint* outPoints, uint8_t* outTypes, int64_t capacity, const DashPattern* dash);

// Adds one piece ending at `end` to the segment history and emits the piece before it.
void AddStrokeVertex(Context& context, PathPoint end, uint8_t kind, int64_t length, PathPoint direction);

// A visible piece capped at both ends, through the mode's emitter.
void EmitCappedPiece(Context& context, PathPoint start, PathPoint end, PathPoint direction);
// Count mode: adds the points of `dashes` dash pieces each capped at both ends, as the emitter counts one.
void CountRepeatedDashes(Context& context, int64_t dashes);

// By StrokeMode, then width 0 (hairline).
extern const StrokeSegmentRoutine StrokeEmitterTable[4][2];

}  // namespace gravure
