#include "raster/stroker.h"

#include <cmath>
#include <cstring>

#include "context/context.h"
#include "context/export_frame.h"
#include "context/float_conversion.h"
#include "context/memory.h"
#include "raster/curve_flattening.h"
#include "raster/dash_patterns.h"
#include "raster/edge_store.h"
#include "raster/matrix.h"
#include "tables/stroke_arc_table.h"

namespace gravure {
namespace {

// Working-frame arithmetic is 32-bit and wraps, as the frame's choice of shift keeps real strokes far from
// the limits; only a path spanning most of the i32 range gets there.
inline int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }
inline PathPoint Add(PathPoint a, PathPoint b) {
    return {Wrap(int64_t{a.x} + b.x), Wrap(int64_t{a.y} + b.y)};
}
inline PathPoint Subtract(PathPoint a, PathPoint b) {
    return {Wrap(int64_t{a.x} - b.x), Wrap(int64_t{a.y} - b.y)};
}
inline PathPoint Negate(PathPoint a) { return {Wrap(-int64_t{a.x}), Wrap(-int64_t{a.y})}; }
inline bool SamePoint(PathPoint a, PathPoint b) { return a.x == b.x && a.y == b.y; }
// n = (v.y, -v.x): the +n side is on the right of the direction of travel in a y-up frame.
inline PathPoint Normal(PathPoint v) { return {v.y, Wrap(-int64_t{v.x})}; }
// A 4.28 factor times a vector, 32-bit results.
inline PathPoint ScaleBy(int32_t factor, PathPoint v) {
    return {Wrap((int64_t{factor} * v.x) >> 28), Wrap((int64_t{factor} * v.y) >> 28)};
}

inline StrokerState& State(Context& context) { return context.strokerState; }

// --- Sinks: what becomes of each figure's points, by mode ---

// Adds the figure's edges: each from the new point back to the previous one, curves flattened.
struct EdgeSink {
    Context& context;

    void Move(PathPoint point) {
        StrokerState& state = State(context);
        state.edgeFigureStart = state.edgePreviousPoint = TransformStrokePoint(context, point);
        state.edgeWorkingPoint = point;
    }
    void Line(PathPoint point) {
        StrokerState& state = State(context);
        const PathPoint device = TransformStrokePoint(context, point);
        AddEdge(context, device, state.edgePreviousPoint);
        state.edgePreviousPoint = device;
        state.edgeWorkingPoint = point;
    }
    void Cubic(PathPoint control1, PathPoint control2, PathPoint end) {
        StrokerState& state = State(context);
        // The stroker may be inside the flattening of a path curve: its routine and guard come back after.
        const CurvePointRoutine savedRoutine = context.curvePointRoutine;
        const uint64_t savedLimit = context.stackLimit;
        context.curvePointRoutine = StrokeEdgePoint;
        FlattenCurve(context, CubicCurve{{state.edgeWorkingPoint, control1, control2, end}}, StrokeEdgeRoad(context));
        context.curvePointRoutine = savedRoutine;
        context.stackLimit = savedLimit;
        state.edgeWorkingPoint = end;
    }
    void Arcs(const PathPoint (&points)[6]) {
        Cubic(points[0], points[1], points[2]);
        Cubic(points[3], points[4], points[5]);
    }
    void Close() {
        const StrokerState& state = State(context);
        AddEdge(context, state.edgeFigureStart, state.edgePreviousPoint);
    }
    void Hairline(PathPoint start, PathPoint end) {
        AddEdge(context, TransformStrokePoint(context, start), TransformStrokeEndPoint(context, end));
    }
    void Bound(PathPoint) {}
    void BoundAround(PathPoint) {}
};

// EdgeSink's edges from points transformed and put on the row grid once each, without AddEdge's choice of
// record and grid per edge. Short records only.
template <int shift>
struct GridEdgeSink {
    Context& context;
    GridPoint first{};
    GridPoint previous{};
    PathPoint working{};

    [[gnu::always_inline]] void Move(PathPoint point) {
        first = previous = PrepareGridPoint<shift>(TransformStrokePoint(context, point));
        working = point;
    }
    [[gnu::always_inline]] void Line(PathPoint point) {
        const GridPoint next = PrepareGridPoint<shift>(TransformStrokePoint(context, point));
        AddGridEdge<shift>(context, next, previous);
        previous = next;
        working = point;
    }
    // A round join's or cap's curve, its pieces walked straight into edges where the walk can be taken.
    void Cubic(PathPoint control1, PathPoint control2, PathPoint end) {
        StrokerState& state = State(context);
        // The stroker may be inside the flattening of a path curve: its guard comes back after.
        const uint64_t savedLimit = context.stackLimit;
        const auto emit = [this](PathPoint point) {
            const GridPoint next = PrepareGridPoint<shift>(TransformStrokePoint(context, point));
            AddGridEdge<shift>(context, next, previous);
            previous = next;
        };
        const bool walked = WalkCurvePieces(context, CubicCurve{{working, control1, control2, end}}, emit);
        context.stackLimit = savedLimit;
        if (!walked) {
            state.edgePreviousPoint = previous.device;
            state.edgeWorkingPoint = working;
            EdgeSink{context}.Cubic(control1, control2, end);
            previous = PrepareGridPoint<shift>(state.edgePreviousPoint);
        }
        state.edgePreviousPoint = previous.device;
        working = end;
    }
    void Arcs(const PathPoint (&points)[6]) {
        Cubic(points[0], points[1], points[2]);
        Cubic(points[3], points[4], points[5]);
    }
    void Close() { AddGridEdge<shift>(context, first, previous); }
    void Hairline(PathPoint, PathPoint) {}
    void Bound(PathPoint) {}
    void BoundAround(PathPoint) {}
};

// Writes points and types into the host's arrays; the capacity is taken before each group is written.
struct OutlineSink {
    Context& context;

    void Take(int64_t points) {
        StrokerIo& io = context.strokerIo;
        io.capacityLeft -= points;
        if (io.capacityLeft < 0) RaiseError(context, ErrorBufferFull);
    }
    void Put(PathPoint point, uint8_t type) {
        StrokerIo& io = context.strokerIo;
        *io.outputPoints++ = point;
        *io.outputTypes++ = type;
    }
    void Move(PathPoint point) {
        Take(1);
        Put(point, PT_MOVETO);
    }
    void Line(PathPoint point) {
        Take(1);
        Put(point, PT_LINETO);
    }
    void Cubic(PathPoint control1, PathPoint control2, PathPoint end) {
        Take(3);
        Put(control1, PT_BEZIERTO);
        Put(control2, PT_BEZIERTO);
        Put(end, PT_BEZIERTO);
    }
    void Arcs(const PathPoint (&points)[6]) {
        Take(6);
        for (const PathPoint& point : points) Put(point, PT_BEZIERTO);
    }
    void Close() { context.strokerIo.outputTypes[-1] |= PT_CLOSEFIGURE; }
    void Hairline(PathPoint start, PathPoint end) {
        Move(start);
        Line(end);
    }
    void Bound(PathPoint) {}
    void BoundAround(PathPoint) {}
};

// Counts what the outline sink would write. A count the i32 result cannot carry is an outline no host
// buffer could take.
struct CountSink {
    Context& context;

    void Count(int64_t points) {
        StrokerIo& io = context.strokerIo;
        io.capacityLeft += points;
        if (io.capacityLeft > INT32_MAX) RaiseError(context, ErrorBufferFull);
    }
    void Move(PathPoint) { Count(1); }
    void Line(PathPoint) { Count(1); }
    void Cubic(PathPoint, PathPoint, PathPoint) { Count(3); }
    void Arcs(const PathPoint (&)[6]) { Count(6); }
    void Close() {}
    void Hairline(PathPoint, PathPoint) { Count(2); }
    void Bound(PathPoint) {}
    void BoundAround(PathPoint) {}
};

// Widens fillBounds (inclusive) by the points that can lie outside the stroke's other points: the caps, and
// the outer side of the joins; a round part by the square of half the width around its centre. The
// figure's other points add nothing.
struct BoundsSink {
    Context& context;

    void Move(PathPoint) {}
    void Line(PathPoint) {}
    void Cubic(PathPoint, PathPoint, PathPoint) {}
    void Arcs(const PathPoint (&)[6]) {}
    void Close() {}
    void Hairline(PathPoint start, PathPoint end) {
        Bound(start);
        Bound(end);
    }
    void Bound(PathPoint point) {
        IntRect& box = context.fillBounds;
        if (point.x < box.x0) box.x0 = point.x;
        if (point.x > box.x1) box.x1 = point.x;
        if (point.y < box.y0) box.y0 = point.y;
        if (point.y > box.y1) box.y1 = point.y;
    }
    void BoundAround(PathPoint centre) {
        const int32_t radius = State(context).shiftedWidth >> 1;
        Bound({Wrap(int64_t{centre.x} - radius), Wrap(int64_t{centre.y} - radius)});
        Bound({Wrap(int64_t{centre.x} + radius), Wrap(int64_t{centre.y} + radius)});
    }
};

// Two quarter arcs around `centre` from centre + a through centre + b to centre - a, b being a turned a
// quarter towards the arcs' middle.
void HalfCircle(PathPoint centre, PathPoint a, PathPoint b, PathPoint (&points)[6]) {
    const PathPoint c = Negate(a);
    points[0] = Add(Add(centre, a), ScaleBy(QuarterArcFactor, b));
    points[1] = Add(Add(centre, b), ScaleBy(QuarterArcFactor, a));
    points[2] = Add(centre, b);
    points[3] = Add(Add(centre, b), ScaleBy(QuarterArcFactor, c));
    points[4] = Add(Add(centre, c), ScaleBy(QuarterArcFactor, b));
    points[5] = Add(centre, c);
}

// The control distance of a round join, from the cosine of its turn.
int32_t InterpolateArcFactor(const StrokerState& state, int64_t dot) {
    constexpr int64_t lowest = -int64_t{StrokeArcTableMiddle} << 16;
    constexpr int64_t highest = int64_t{StrokeArcTableMiddle} << 16;
    // The rounded directions can make |dot| a little above h^2; an unrepresentable position (a width too
    // thin for an arc scale) converts to the most negative value and lands on the lowest entry.
    int64_t position = ConvertToInt64(static_cast<double>(dot) * state.arcScale);
    position = position < lowest ? lowest : position > highest ? highest : position;
    const int64_t index = position >> 16;
    const int64_t fraction = position & 0xffff;
    const int32_t* table = StrokeArcFactors;
    if (index == StrokeArcTableMiddle) return table[index];
    return Wrap(table[index] + (((int64_t{table[index + 1]} - table[index]) * fraction) >> 16));
}

bool UsesMitre(const Context& context, const StrokeJoin& join) {
    return context.strokeJoin == JoinMitre && join.mitreApplies != 0;
}

// The figure of one visible segment: its start side, then its end side, closed. The points a stroke's
// bounds take are marked as such: a capped start's, the end cap's and a join's outer ones. A joined start
// adds none, the previous segment's end having covered it.
template <class Sink>
[[gnu::always_inline]] inline void BuildSegmentFigure(Context& context, Sink& sink, const StrokeEmission& segment) {
    const PathPoint s = segment.start;
    const PathPoint e = segment.end;
    const PathPoint v = segment.direction;
    const PathPoint n = Normal(v);
    const auto outerMove = [&sink](PathPoint point) {
        sink.Move(point);
        sink.Bound(point);
    };
    const auto outerLine = [&sink](PathPoint point) {
        sink.Line(point);
        sink.Bound(point);
    };

    if (const StrokeJoin* join = segment.startJoin) {
        const PathPoint m = join->mitre;
        const bool turnPositive = join->turnNegative == 0;
        if (UsesMitre(context, *join)) {
            if (join->overrun == 0) {
                sink.Move(Subtract(s, m));
                sink.Line(Add(s, m));
            } else if (turnPositive) {
                sink.Move(Add(s, n));
                sink.Line(s);
                sink.Line(Add(s, m));
            } else {
                sink.Move(Subtract(s, m));
                sink.Line(s);
                sink.Line(Subtract(s, n));
            }
        } else if (join->overrun == 0) {
            if (turnPositive) {
                sink.Move(Subtract(s, m));
                sink.Line(Subtract(s, n));
            } else {
                sink.Move(Add(s, n));
                sink.Line(Add(s, m));
            }
        } else {
            sink.Move(Add(s, n));
            sink.Line(s);
            sink.Line(Subtract(s, n));
        }
    } else if (context.strokeCap == CapRound) {
        PathPoint arcs[6];
        HalfCircle(s, n, Negate(v), arcs);
        sink.Move(Add(s, n));
        sink.Arcs(arcs);
        sink.BoundAround(s);
    } else if (context.strokeCap == CapSquare) {
        outerMove(Add(Subtract(s, v), n));
        outerLine(Subtract(Subtract(s, v), n));
    } else {
        outerMove(Add(s, n));
        outerLine(Subtract(s, n));
    }

    if (const StrokeJoin* join = segment.endJoin) {
        const PathPoint m = join->mitre;
        const PathPoint w = join->nextDirection;
        const PathPoint nw = Normal(w);
        const bool turnPositive = join->turnNegative == 0;
        if (UsesMitre(context, *join)) {
            if (join->overrun == 0) {
                sink.Line(Add(e, m));
                sink.Line(Subtract(e, m));
            } else if (turnPositive) {
                sink.Line(Add(e, m));
                sink.Line(e);
                sink.Line(Add(e, n));
            } else {
                sink.Line(Subtract(e, n));
                sink.Line(e);
                sink.Line(Subtract(e, m));
            }
            sink.Bound(turnPositive ? Add(e, m) : Subtract(e, m));
        } else {
            const bool round = context.strokeJoin == JoinRound;
            const int32_t f = round ? InterpolateArcFactor(State(context), join->dot) : 0;
            // A bevel's two outer corners; a round join's arc stays within the square around e.
            const auto joinLine = [&sink, round](PathPoint point) {
                sink.Line(point);
                if (!round) sink.Bound(point);
            };
            if (round) sink.BoundAround(e);
            if (turnPositive) {
                joinLine(Subtract(e, n));
                if (round) {
                    sink.Cubic(Add(Subtract(e, n), ScaleBy(f, v)), Subtract(Subtract(e, nw), ScaleBy(f, w)),
                               Subtract(e, nw));
                } else {
                    joinLine(Subtract(e, nw));
                }
                if (join->overrun == 0) {
                    sink.Line(Subtract(e, m));
                } else {
                    sink.Line(e);
                    sink.Line(Add(e, n));
                }
            } else {
                if (join->overrun == 0) {
                    sink.Line(Add(e, m));
                } else {
                    sink.Line(Subtract(e, n));
                    sink.Line(e);
                }
                joinLine(Add(e, nw));
                if (round) {
                    sink.Cubic(Subtract(Add(e, nw), ScaleBy(f, w)), Add(Add(e, n), ScaleBy(f, v)), Add(e, n));
                } else {
                    joinLine(Add(e, n));
                }
            }
        }
    } else if (context.strokeCap == CapRound) {
        PathPoint arcs[6];
        HalfCircle(e, Negate(n), v, arcs);
        sink.Line(Subtract(e, n));
        sink.Arcs(arcs);
        sink.BoundAround(e);
    } else if (context.strokeCap == CapSquare) {
        outerLine(Subtract(Add(e, v), n));
        outerLine(Add(Add(e, v), n));
    } else {
        outerLine(Subtract(e, n));
        outerLine(Add(e, n));
    }
    sink.Close();
}

template <class Sink>
void EmitFigure(Context& context, const StrokeEmission& segment) {
    Sink sink{context};
    BuildSegmentFigure(context, sink, segment);
}

template <class Sink>
void EmitHairline(Context& context, const StrokeEmission& segment) {
    Sink sink{context};
    sink.Hairline(segment.start, segment.end);
}

// --- Joins, segments and figures ---

StrokeJoin ComputeJoin(const StrokerState& state, const StrokeSegment& segment, const StrokeSegment& next) {
    const int64_t v1x = segment.direction.x, v1y = segment.direction.y;
    const int64_t v2x = next.direction.x, v2y = next.direction.y;
    // Directions are at most the half width (below 2^30), so these stay well inside 64 bits.
    const int64_t cross = v2x * v1y - v2y * v1x;
    const int64_t dot = v2x * v1x + v2y * v1y;
    const int64_t sum = dot + state.halfWidthSquared;
    StrokeJoin join{};
    join.nextDirection = next.direction;
    join.dot = dot;
    join.turnNegative = cross < 0 ? 1 : 0;
    if (sum <= 0 || sum < state.mitreThreshold) {
        join.overrun = 1;  // a reversal, or a mitre longer than the limit allows
        return join;
    }
    const double k = static_cast<double>(cross) / static_cast<double>(sum);
    join.mitre = {Wrap(int64_t{ConvertToInt32(k * static_cast<double>(v1x))} - v1y),
                  Wrap(int64_t{ConvertToInt32(k * static_cast<double>(v1y))} + v1x)};
    join.mitreApplies = 1;
    // 2 round(|k h|) above either length; an unrepresentable reach is an overrun too.
    const int64_t reach = ConvertToInt64(std::fabs(k * state.halfWidth));
    join.overrun = reach < 0 || reach > segment.length / 2 || reach > next.length / 2 ? 1 : 0;
    return join;
}

void Emit(Context& context, const StrokeEmission& segment) { context.strokeSegmentRoutine(context, segment); }

// (p - c) 2^s.
PathPoint ToWorkingFrame(const Context& context, PathPoint point) {
    const uint32_t shift = context.strokerState.shift;
    const PathPoint offset = Subtract(point, context.strokeInputBounds.centre);
    return {static_cast<int32_t>(static_cast<uint32_t>(offset.x) << shift),
            static_cast<int32_t>(static_cast<uint32_t>(offset.y) << shift)};
}

// Back to path units: shifted down, rounded half up by the last bit shifted out, plus the centre.
int32_t ToPathUnits(int32_t value, uint32_t shift, int32_t centre) {
    int64_t result = value;
    if (shift != 0) result = (result >> shift) + ((result >> (shift - 1)) & 1);
    return Wrap(result + centre);
}

// The direction (length about h) and the rounded length of a straight piece.
void AddStrokeSegment(Context& context, PathPoint end, uint8_t kind) {
    StrokerState& state = State(context);
    const PathPoint start = state.current;
    if (SamePoint(start, end)) return;
    const double dx = static_cast<double>(int64_t{end.x} - start.x);
    const double dy = static_cast<double>(int64_t{end.y} - start.y);
    const int64_t length = ConvertToInt64(std::sqrt(dx * dx + dy * dy));
    const double scale = state.halfWidth / static_cast<double>(length);
    const PathPoint direction{ConvertToInt32(dx * scale), ConvertToInt32(dy * scale)};
    if (state.dash.active != 0) {
        SplitStrokeSegment(context, start, end, length, direction, kind);
    } else {
        AddStrokeVertex(context, end, kind, length, direction);
    }
    state.current = end;
}

PathPoint StrokeCurvePoint(Context& context, PathPoint point) {
    AddStrokeSegment(context, point, SegmentJoined);
    return point;
}

// A path curve from the current point: flattened, and each piece stroked as a straight segment.
void AddStrokeCurve(Context& context, const PathPoint* controls) {
    StrokerState& state = State(context);
    const CubicCurve curve{{state.current, ToWorkingFrame(context, controls[0]), ToWorkingFrame(context, controls[1]),
                            ToWorkingFrame(context, controls[2])}};
    if (state.dash.active != 0 && context.dashFitting != 0) FitDashPattern(context, MeasureCurveLength(context, curve));
    const PathPoint* p = curve.points;
    if (SamePoint(p[0], p[1]) && SamePoint(p[0], p[2]) && SamePoint(p[0], p[3])) return;
    const CurvePointRoutine savedRoutine = context.curvePointRoutine;
    context.curveFlatness = state.shiftedFlatness;
    context.curvePointRoutine = StrokeCurvePoint;
    state.dash.inCurve = 1;
    FlattenCurve(context, curve);
    state.dash.inCurve = 0;
    context.curvePointRoutine = savedRoutine;
}

void StartFigure(Context& context, PathPoint start) {
    StrokerState& state = State(context);
    state.current = start;
    state.figureStart = start;
    state.figurePieces = 0;
    for (StrokeSegment& segment : state.history) segment = StrokeSegment{start, {0, 0}, 0, SegmentNone};
    state.first = state.history[0];
    state.second = state.history[0];
    ResetDashPosition(context);
}

void EndFigure(Context& context, bool closed) {
    StrokerState& state = State(context);
    const DashState& dash = state.dash;
    if (state.figurePieces == 0) {
        // A dot: a zero-length segment, capped at both ends, which only a round cap makes visible.
        if (state.shiftedWidth != 0 && context.strokeCap == CapRound && dash.startOn != 0) {
            const StrokeEmission dot{state.figureStart, state.figureStart, {state.shiftedWidth >> 1, 0}, nullptr,
                                     nullptr};
            Emit(context, dot);
        }
        return;
    }
    if (closed) {
        // A pattern that starts in a gap ends the closing segment with a cap: the first piece is hidden.
        AddStrokeSegment(context, state.figureStart, dash.startOn != 0 ? SegmentJoined : SegmentCapped);
    } else {
        state.dash.active = 0;
        // The open end gets its cap. A piece that ended on a dash boundary is already capped or hidden and
        // keeps its kind: a gap must not turn into a dash, nor a dash into a gap.
        StrokeSegment& last = state.history[2];
        if (last.kind == SegmentJoined) last.kind = SegmentCapped;
        if (state.figurePieces == 1) state.first.kind = last.kind;
        AddStrokeSegment(context, state.figureStart, SegmentHidden);
    }
    // The first piece again, so that the closing piece and the first one are emitted with their joins.
    const StrokeSegment first = state.first;
    const StrokeSegment second = state.second;
    AddStrokeVertex(context, first.end, first.kind, first.length, first.direction);
    AddStrokeVertex(context, second.end, SegmentNone, second.length, second.direction);
}

void WalkStrokePath(Context& context, const PathPoint* points, const uint8_t* types, int32_t count) {
    if ((types[0] & PT_MOVETO) != PT_MOVETO) RaiseError(context, ErrorBadPath);
    int32_t i = 0;
    while (i < count) {
        StartFigure(context, ToWorkingFrame(context, points[i]));
        ++i;
        bool closed = false;
        while (i < count && (types[i] & PT_MOVETO) != PT_MOVETO) {
            uint8_t lastType;
            if ((types[i] & PT_LINETO) != 0) {
                AddStrokeSegment(context, ToWorkingFrame(context, points[i]), SegmentJoined);
                lastType = types[i];
                ++i;
            } else {
                if (count - i < 3) RaiseError(context, ErrorBadPath);
                AddStrokeCurve(context, &points[i]);
                lastType = types[i + 2];
                i += 3;
            }
            if ((lastType & PT_CLOSEFIGURE) != 0) {
                if (i < count && (types[i] & PT_MOVETO) != PT_MOVETO) RaiseError(context, ErrorBadPath);
                closed = true;
                break;
            }
        }
        context.strokerIo.remainingCount = count - i;
        EndFigure(context, closed || context.closeFigures != 0);
    }
}

// The number of doublings that bring v to 2^27 or above, at most 15; values at or above 2^27 (negative
// ones included) need none.
uint32_t WorkingShift(uint64_t v) {
    uint32_t shift = 0;
    while (shift < 15 && v < (uint64_t{1} << 27)) {
        v <<= 1;
        ++shift;
    }
    return shift;
}

// The frame and the quantities derived from the width.
void SetUpWorkingFrame(Context& context) {
    StrokerState& state = State(context);
    const IntRect& bounds = context.strokeInputBounds.bounds;
    const int64_t width = context.strokeWidth;
    const int64_t limit = context.mitreLimit;
    // The mitre can reach the width times the limit; below a limit of 1.0 the width itself.
    const int64_t extent = limit > 0x10000 ? (width * limit) >> 16 : width;
    const int64_t v = (extent + (int64_t{bounds.x1} - bounds.x0)) | (extent + (int64_t{bounds.y1} - bounds.y0)) |
                      int64_t{context.flatness};
    const uint32_t shift = WorkingShift(static_cast<uint64_t>(v));
    state.shift = shift;
    state.shiftedWidth = Wrap(static_cast<int64_t>(static_cast<uint64_t>(width) << shift));
    state.shiftedFlatness = Wrap(static_cast<int64_t>(static_cast<uint64_t>(int64_t{context.flatness}) << shift));

    const double w = static_cast<double>(state.shiftedWidth);
    const double h = w / 2.0;
    state.halfWidth = h;
    state.halfWidthSquared = ConvertToInt64(h * h);
    // No division by 0 (a host may unmask the exception): a width whose h^2 rounds to 0 has no arc scale.
    state.arcScale = state.halfWidthSquared == 0 ? 0.0 : 16777216.0 / static_cast<double>(state.halfWidthSquared);
    // 2 h^2 / lambda^2. A limit of 0, or a quotient past the 64-bit range, is a mitre no join can satisfy:
    // every join falls back to the bevel, the limit's own meaning as it tends to 0.
    state.mitreThreshold = INT64_MAX;
    if (context.mitreLimit != 0) {
        const double l = static_cast<double>(context.mitreLimit);
        const double threshold = static_cast<double>(state.halfWidthSquared) * 8589934592.0 / (l * l);
        if (threshold < 0x1p63) state.mitreThreshold = ConvertToInt64(threshold);
    }
}

}  // namespace

void AddStrokeVertex(Context& context, PathPoint end, uint8_t kind, int64_t length, PathPoint direction) {
    StrokerState& state = State(context);
    StrokeSegment* history = state.history;
    history[0] = history[1];
    history[1] = history[2];
    history[2] = StrokeSegment{end, direction, length, kind};
    ++state.figurePieces;
    state.joins[0] = state.joins[1];
    if (history[1].kind == SegmentJoined && state.shiftedWidth != 0) {
        state.joins[1] = ComputeJoin(state, history[1], history[2]);
    }
    if (history[1].kind == SegmentNone) {
        state.first = history[2];
        return;
    }
    if (history[0].kind == SegmentNone) {
        state.second = history[2];
        return;
    }
    if (history[1].kind == SegmentHidden) return;
    const StrokeEmission segment{history[0].end, history[1].end, history[1].direction,
                                 history[0].kind == SegmentJoined ? &state.joins[0] : nullptr,
                                 history[1].kind == SegmentJoined ? &state.joins[1] : nullptr};
    Emit(context, segment);
}

PathPoint StrokeEdgePoint(Context& context, PathPoint point) {
    StrokerState& state = State(context);
    const PathPoint device = TransformStrokePoint(context, point);
    AddEdge(context, device, state.edgePreviousPoint);
    state.edgePreviousPoint = device;
    return device;
}

CurveRoad StrokeEdgeRoad(const Context& context) {
    return context.referenceRoads == 0 ? CurveRoad{&context.pointTransform, &context.strokerState.edgePreviousPoint.y}
                                       : CurveRoadPlain;
}

void EmitCappedPiece(Context& context, PathPoint start, PathPoint end, PathPoint direction) {
    Emit(context, StrokeEmission{start, end, direction, nullptr, nullptr});
}

void CountRepeatedDashes(Context& context, int64_t dashes) {
    StrokerIo& io = context.strokerIo;
    const int64_t before = io.capacityLeft;
    EmitCappedPiece(context, {0, 0}, {0, 0}, {State(context).shiftedWidth >> 1, 0});
    const int64_t each = io.capacityLeft - before;
    io.capacityLeft = before;
    CountSink{context}.Count(each * dashes);
}

constexpr StrokeSegmentRoutine StrokeEmitterTable[4][2] = {
    {EmitFigure<EdgeSink>, EmitHairline<EdgeSink>},
    {EmitFigure<OutlineSink>, EmitHairline<OutlineSink>},
    {EmitFigure<CountSink>, EmitHairline<CountSink>},
    {EmitFigure<BoundsSink>, EmitHairline<BoundsSink>},
};

namespace {

// The edges mode's figures of a stroke with width on the prepared points' road, by grid: pixel rows, coarse and
// fine sub-rows.
constexpr StrokeSegmentRoutine GridEdgeEmitterTable[3] = {
    EmitFigure<GridEdgeSink<14>>,
    EmitFigure<GridEdgeSink<12>>,
    EmitFigure<GridEdgeSink<11>>,
};

StrokeSegmentRoutine ChooseEmitter(const Context& context, const StrokerState& state) {
    const bool hairline = state.shiftedWidth == 0;
    if (state.mode == StrokeModeEdges && !hairline && context.referenceRoads == 0) {
        switch (ShortEdgeGridShift(context)) {
        case 14: return GridEdgeEmitterTable[0];
        case 12: return GridEdgeEmitterTable[1];
        case 11: return GridEdgeEmitterTable[2];
        default: break;
        }
    }
    return StrokeEmitterTable[state.mode][hairline ? 1 : 0];
}

}  // namespace

int64_t BuildStrokeOutline(Context& context, const PathPoint* points, const uint8_t* types, int32_t count,
                           PathPoint* outPoints, uint8_t* outTypes, int64_t capacity, const DashPattern* dash) {
    if (count <= 0) RaiseError(context, ErrorBadPath);
    CheckDashPattern(context, dash);
    StrokerState& state = State(context);
    state.mode = context.strokeOutputBounds != nullptr ? StrokeModeBounds
                 : capacity < 0                        ? StrokeModeEdges
                 : capacity == 0                       ? StrokeModeCount
                                                       : StrokeModeOutline;

    if (context.strokePixelSnapping != 0 && context.strokeWidth != 0 && context.strokeOutputBounds == nullptr) {
        PathPoint* copy = CopyPointsForSnapping(context, points, count);
        const uint8_t closeFigures = context.closeFigures;
        const int32_t width = context.strokeWidth;
        CallNested(context, [&] { return SnapStrokePathToPixels(&context, copy, types, count, closeFigures, width); });
        points = copy;
    }

    StrokerIo& io = context.strokerIo;
    io = StrokerIo{points, types, count, outPoints, outTypes, capacity, outPoints, outTypes, 0};
    if (state.mode == StrokeModeOutline) io.capacityLeft = capacity;

    StrokeInputBounds& input = context.strokeInputBounds;
    GetPointsBounds(points, count, &input.bounds);
    input.centre = {static_cast<int32_t>((int64_t{input.bounds.x0} + input.bounds.x1) >> 1),
                    static_cast<int32_t>((int64_t{input.bounds.y0} + input.bounds.y1) >> 1)};
    SetUpWorkingFrame(context);
    if (state.mode == StrokeModeEdges) {
        SetStrokeTransform(context, state.shift, input.centre.x, input.centre.y);
        ResetEdgeStore(context);
    }
    LoadDashPattern(context, dash, state.shift);
    context.strokeSegmentRoutine = ChooseEmitter(context, state);
    context.curveFlatness = state.shiftedFlatness;

    WalkStrokePath(context, points, types, count);

    void* copy = context.pointCopy;
    context.pointCopy = nullptr;
    FreeMemory(context, copy);

    switch (state.mode) {
    case StrokeModeEdges:
        return BuildEdgePointerList(context);
    case StrokeModeOutline: {
        const int64_t written = io.outputPoints - io.outputStart;
        for (PathPoint* point = io.outputStart; point != io.outputPoints; ++point) {
            *point = {ToPathUnits(point->x, state.shift, input.centre.x),
                      ToPathUnits(point->y, state.shift, input.centre.y)};
        }
        return written;
    }
    case StrokeModeCount:
        return io.capacityLeft;
    default: {
        const IntRect box = context.fillBounds;
        if (box.x0 > box.x1 || box.y0 > box.y1) return 0;  // nothing to bound: the caller's empty box stays
        *context.strokeOutputBounds = {
            ToPathUnits(box.x0, state.shift, input.centre.x), ToPathUnits(box.y0, state.shift, input.centre.y),
            ToPathUnits(box.x1, state.shift, input.centre.x), ToPathUnits(box.y1, state.shift, input.centre.y)};
        return 0;
    }
    }
}

}  // namespace gravure
