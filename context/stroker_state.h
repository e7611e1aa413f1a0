// The stroker's records in the context: its settings' values, the segment history, the output and the dash
// position.
#pragma once

#include <cstdint>

#include "gravure/gravure.h"

namespace gravure {

struct Context;

inline constexpr uint32_t MaxDashLengths = 8;

struct DashState {
    uint32_t count;  // 0: dashing off for the whole call
    uint32_t index;  // the running element
    uint32_t startIndex;
    uint8_t on;  // the running element is a dash (else a gap)
    uint8_t startOn;
    uint8_t active;   // set at each figure start when count is not 0
    uint8_t inCurve;  // the pieces of a flattened curve are being stroked: no fitting
    int64_t lengths[MaxDashLengths];        // working lengths, fitted
    int64_t loadedLengths[MaxDashLengths];  // as loaded
    int64_t period;                         // sum of the loaded lengths, doubled for an odd count
    int64_t startRemaining;
    int64_t remaining;  // distance to the next boundary
};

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

}  // namespace gravure
