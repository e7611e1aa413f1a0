// The stroker: a path becomes the outline of its stroke, one small closed figure per visible straight piece
// with its cap or join material, delivered as edges, as an outline for the host, as a point count or as
// bounds.
//
// This header stays light: the context record holds the stroker's records defined here.
#pragma once

#include <cstdint>

#include "gravure/gravure.h"
#include "raster/dash_patterns.h"

namespace gravure {

struct Context;

enum CapStyle : uint32_t {
    CapButt = 0,
    CapRound = 1,
    CapSquare = 2,
};

enum JoinStyle : uint32_t {
    JoinMitre = 0,
    JoinRound = 1,
    JoinBevel = 2,
};

enum SegmentKind : uint8_t {
    SegmentNone = 0,    // no segment yet (start of a figure)
    SegmentJoined = 1,  // visible; its end meets the next segment with a join
    SegmentHidden = 2,  // a dash gap, or the closing segment of an open figure
    SegmentCapped = 3,  // visible; its end gets a cap
};

enum StrokeMode : uint8_t {
    StrokeModeEdges = 0,
    StrokeModeOutline = 1,
    StrokeModeCount = 2,
    StrokeModeBounds = 3,
};

// One straight piece in the working frame: its end, its direction (length about the half width) and length.
struct StrokeSegment {
    PathPoint end;
    PathPoint direction;
    int64_t length;
    uint8_t kind;
};

// The join at the vertex between a segment and the next one.
struct StrokeJoin {
    PathPoint mitre;          // vertex + mitre: where the offset lines on the -n side cross (0 when none)
    PathPoint nextDirection;  // the following segment's direction
    int64_t dot;              // of the two directions, for the arc factor of round joins
    uint8_t mitreApplies;
    uint8_t overrun;  // the crossing lies beyond one of the two segments
    uint8_t turnNegative;
};

// A visible segment as the emitters receive it; a null join means a cap at that end.
struct StrokeEmission {
    PathPoint start;
    PathPoint end;
    PathPoint direction;
    const StrokeJoin* startJoin;
    const StrokeJoin* endJoin;
};

using StrokeSegmentRoutine = void (*)(Context& context, const StrokeEmission& segment);

struct StrokerIo {
    const PathPoint* points;
    const uint8_t* types;
    int32_t remainingCount;
    PathPoint* outputStart;
    uint8_t* outputTypesStart;
    int64_t outputCapacity;  // negative: edges; 0: count or bounds; positive: outline points
    PathPoint* outputPoints;
    uint8_t* outputTypes;
    int64_t capacityLeft;  // counts down in outline mode, up in count mode
};

struct StrokeInputBounds {
    IntRect bounds;  // inclusive, path units
    PathPoint centre;
};

struct StrokerState {
    uint8_t mode;  // StrokeMode
    uint32_t shift;
    int32_t shiftedWidth;
    int32_t shiftedFlatness;
    double halfWidth;
    int64_t halfWidthSquared;
    double arcScale;  // 2^24 / h^2: the cosine of a turn times 256, in 16.16, from a dot product
    int64_t mitreThreshold;
    PathPoint current;
    PathPoint figureStart;
    uint32_t figurePieces;
    StrokeSegment history[3];  // segments n - 2, n - 1, n
    StrokeSegment first;
    StrokeSegment second;
    StrokeJoin joins[2];  // at the start and at the end of segment n - 1
    DashState dash;
    PathPoint edgeFigureStart;   // edges mode: the figure's first device point
    PathPoint edgePreviousPoint;  // the last device point an edge was added from
    PathPoint edgeWorkingPoint;   // the last working point, where a flattened piece starts
    double measuredLength;
    PathPoint measurePoint;
};

// Strokes the path with the context's stroke settings (strokeWidth, strokeCap, strokeJoin, mitreLimit,
// flatness, closeFigures, strokePixelSnapping, dashFitting, strokeOutputBounds). A negative capacity adds
// edges and returns the edge count; a positive one writes at most that many outline points and returns the
// number written; 0 returns the point count (or, with strokeOutputBounds, writes the bounds and returns 0).
int64_t BuildStrokeOutline(Context& context, const PathPoint* points, const uint8_t* types, int32_t count,
                           PathPoint* outPoints, uint8_t* outTypes, int64_t capacity, const DashPattern* dash);

// Adds one piece ending at `end` to the segment history and emits the piece before it.
void AddStrokeVertex(Context& context, PathPoint end, uint8_t kind, int64_t length, PathPoint direction);

// By StrokeMode, then width 0 (hairline).
extern const StrokeSegmentRoutine StrokeEmitterTable[4][2];

}  // namespace gravure
