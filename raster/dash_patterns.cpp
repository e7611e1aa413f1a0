#include "raster/dash_patterns.h"

#include <algorithm>
#include <cmath>

#include "context/context.h"
#include "context/export_frame.h"
#include "context/float_conversion.h"
#include "raster/curve_flattening.h"
#include "raster/matrix.h"
#include "raster/request.h"
#include "raster/stroker.h"

namespace gravure {
namespace {

inline DashState& Dash(Context& context) { return context.strokerState.dash; }

// start + (end - start) x distance / length on one axis; the product may pass 64 bits in a frame that spans
// the whole i32 range.
inline int32_t Interpolate(int32_t start, int32_t end, int64_t distance, int64_t length) {
    const __int128 offset = static_cast<__int128>(int64_t{end} - start) * distance / length;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(int64_t{start} + static_cast<int64_t>(offset))));
}

PathPoint MeasuredPoint(Context& context, PathPoint point) {
    StrokerState& state = context.strokerState;
    const double dx = static_cast<double>(int64_t{point.x} - state.measurePoint.x);
    const double dy = static_cast<double>(int64_t{point.y} - state.measurePoint.y);
    state.measuredLength += std::sqrt(dx * dx + dy * dy);
    state.measurePoint = point;
    return point;
}

// Distances from a segment's start, in working units: the boundaries from `from` to `to` may be stepped over.
struct Stretch {
    int64_t from, to;
};

// Narrows [t0, t1] (fractions of the segment) to where origin + t delta lies in [low, high]; false when
// nothing can be said.
bool KeepWithin(double origin, double delta, double low, double high, double& t0, double& t1) {
    const double below = low - origin, above = high - origin;
    if (!std::isfinite(below) || !std::isfinite(above) || !std::isfinite(delta)) return false;
    if (delta == 0.0) {
        if (below > 0.0 || above < 0.0) t1 = -1.0;
        return true;
    }
    t0 = std::max(t0, (delta > 0.0 ? below : above) / delta);
    t1 = std::min(t1, (delta > 0.0 ? above : below) / delta);
    return true;
}

// Where the interior pieces of a segment may be stepped over: where no figure of a piece there can reach the
// painting bounds, nor wrap past the i32 range in the working frame, nor convert outside it in device units.
// Such a piece (capped at both ends, no join) keeps within s + a v + b n of its centre line, |a| <= 1 with a
// square or round cap and 0 with a butt cap, |b| <= 1, v the direction and n its normal, both half the width
// long; its figure then lies in a convex set apart from the bounds and adds nothing inside them. Writes up to
// two stretches and returns how many; 0 also when nothing can be said, and every boundary is walked.
int FindSteppingStretches(const Context& context, PathPoint start, PathPoint end, int64_t length,
                          PathPoint direction, Stretch (&stretches)[2]) {
    const DoubleMatrix& transform = context.pointTransform;
    const double capReach = context.strokeCap != CapButt ? 1.0 : 0.0;
    const double v[2] = {static_cast<double>(direction.x), static_cast<double>(direction.y)};
    const double n[2] = {v[1], -v[0]};
    const DoublePoint first = StorePair(ApplyMatrix(transform, LoadPointPair(start)));
    const DoublePoint last = StorePair(ApplyMatrix(transform, LoadPointPair(end)));
    const IntRect bounds = GetPaintingBounds(context);
    const double unit = DeviceUnitsPerPixel;
    const double lows[2] = {static_cast<double>(bounds.x0) * unit, static_cast<double>(bounds.y0) * unit};
    const double highs[2] = {static_cast<double>(bounds.x1) * unit, static_cast<double>(bounds.y1) * unit};
    const double origins[2] = {first.x, first.y};
    const double deltas[2] = {last.x - first.x, last.y - first.y};
    const double workingOrigins[2] = {static_cast<double>(start.x), static_cast<double>(start.y)};
    const double workingDeltas[2] = {static_cast<double>(int64_t{end.x} - start.x),
                                     static_cast<double>(int64_t{end.y} - start.y)};
    const double* const rows[2] = {transform.xRow, transform.yRow};
    constexpr double low32 = static_cast<double>(INT32_MIN), high32 = static_cast<double>(INT32_MAX);
    double paint0 = 0.0, paint1 = 1.0, safe0 = 0.0, safe1 = 1.0;
    for (int axis = 0; axis < 2; ++axis) {
        const double* row = rows[axis];
        const double deviceV = std::fabs(row[0] * v[0] + row[1] * v[1]);
        const double deviceN = std::fabs(row[0] * n[0] + row[1] * n[1]);
        // Four pixels and four working units in any direction cover the rounding of every later step.
        const double slack = 4.0 * unit + 4.0 * (std::fabs(row[0]) + std::fabs(row[1]));
        const double margin = capReach * deviceV + deviceN + slack;
        const double workingMargin = capReach * std::fabs(v[axis]) + std::fabs(n[axis]) + 4.0;
        if (!KeepWithin(origins[axis], deltas[axis], lows[axis] - margin, highs[axis] + margin, paint0, paint1) ||
            !KeepWithin(origins[axis], deltas[axis], low32 + margin, high32 - margin, safe0, safe1) ||
            !KeepWithin(workingOrigins[axis], workingDeltas[axis], low32 + workingMargin, high32 - workingMargin,
                        safe0, safe1)) {
            return 0;
        }
    }
    if (safe1 < safe0) return 0;
    const double span = static_cast<double>(length);
    const auto distance = [span](double t) { return ConvertToInt64(t * span); };
    const int64_t safeFrom = distance(safe0) + 2, safeTo = distance(safe1) - 2;
    if (paint1 < paint0) {
        stretches[0] = {safeFrom, safeTo};
        return 1;
    }
    const int64_t paintFrom = distance(paint0) - 2, paintTo = distance(paint1) + 2;
    stretches[0] = {safeFrom, std::min(paintFrom, safeTo)};
    stretches[1] = {std::max(paintTo, safeFrom), safeTo};
    return 2;
}

// The period of the working (perhaps fitted) lengths: after it the position is in the same element and state.
int64_t WorkingPeriod(const DashState& dash) {
    int64_t period = 0;
    for (uint32_t i = 0; i < dash.count; ++i) period += dash.lengths[i];
    return (dash.count & 1) != 0 ? 2 * period : period;
}

// The boundaries before `target` go by whole periods at once: the position, the element and the dash state
// after a period are those before it. What is stepped over becomes one hidden piece, up to the start of the
// element the position is then in. Returns the number of periods stepped over.
int64_t StepOverPeriods(Context& context, PathPoint start, PathPoint end, int64_t length, PathPoint direction,
                        int64_t target, int64_t& boundary) {
    DashState& dash = Dash(context);
    const int64_t period = WorkingPeriod(dash);
    if (period <= 0 || target - dash.remaining < period) return 0;
    const int64_t periods = (target - dash.remaining) / period;
    dash.remaining += periods * period;
    const int64_t elementStart = dash.remaining - dash.lengths[dash.index];
    if (elementStart <= boundary) return periods;
    const PathPoint point{Interpolate(start.x, end.x, elementStart, length),
                          Interpolate(start.y, end.y, elementStart, length)};
    AddStrokeVertex(context, point, SegmentHidden, elementStart - boundary, direction);
    boundary = elementStart;
    return periods;
}

// Pieces per period: every element once, twice for an odd count; half of them dashes.
inline int64_t ElementsPerPeriod(const DashState& dash) { return (dash.count & 1) != 0 ? 2 * dash.count : dash.count; }

inline int64_t FloorDivide(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0); }

// The distance from a segment's start from which its boundary points' coordinate on one axis (from `origin`
// by `delta` over `length`, truncated as the boundaries are) has passed `level`: reached it going up, or gone
// below it going down. -1 when the segment does not get there.
int64_t FindCrossing(int64_t origin, int64_t delta, int64_t length, int64_t level) {
    // Going up, floor(delta d / L) >= level - origin; going down, floor(-delta d / L) >= origin - level + 1.
    const int64_t rise = delta > 0 ? level - origin : origin - level + 1;
    const int64_t run = delta > 0 ? delta : -delta;
    if (delta == 0 || rise <= 0 || rise > run) return -1;
    const __int128 product = static_cast<__int128>(rise) * length;
    return static_cast<int64_t>((product + run - 1) / run);
}

// Bounds: what the dashes stepped over would have added. On each axis a point of a dash's figure is a boundary
// point plus an offset that every dash of the segment shares, and the boundary points run monotonically along
// it; so the points of one element's dashes run monotonically too, except that one of them may wrap past the
// i32 range once. The extremes are then those of the first and last dash of each element and of the dashes on
// either side of a wrap, and those dashes alone are emitted. The stepped pieces begin at `first`, the start
// of the current element, and fill `periods` periods.
void BoundSteppedDashes(Context& context, PathPoint start, PathPoint end, int64_t length, PathPoint direction,
                        int64_t first, int64_t periods) {
    const DashState& dash = Dash(context);
    const int64_t period = WorkingPeriod(dash);
    const int64_t elements = ElementsPerPeriod(dash);
    const auto emit = [&](int64_t offset, int64_t pieceLength, int64_t repeat) {
        if (repeat < 0 || repeat >= periods) return;
        const int64_t from = first + repeat * period + offset;
        const int64_t to = from + pieceLength;
        EmitCappedPiece(context, {Interpolate(start.x, end.x, from, length), Interpolate(start.y, end.y, from, length)},
                        {Interpolate(start.x, end.x, to, length), Interpolate(start.y, end.y, to, length)}, direction);
    };
    // Where any figure point can wrap: the offsets on each axis of every bounds point a cap can have.
    const int64_t v[2] = {direction.x, direction.y};
    const int64_t n[2] = {direction.y, static_cast<int32_t>(static_cast<uint32_t>(-int64_t{direction.x}))};
    const int64_t radius = context.strokerState.shiftedWidth >> 1;
    const int64_t origins[2] = {start.x, start.y};
    const int64_t deltas[2] = {int64_t{end.x} - start.x, int64_t{end.y} - start.y};
    int64_t crossings[2 * 9 * 2];
    int count = 0;
    for (int axis = 0; axis < 2; ++axis) {
        const int64_t c = v[axis], m = n[axis];
        const int64_t offsets[9] = {m, -m, m - c, -m - c, m + c, c - m, radius, -radius, 0};
        for (const int64_t offset : offsets) {
            for (const int64_t limit : {int64_t{INT32_MIN}, int64_t{INT32_MAX} + 1}) {
                const int64_t crossing = FindCrossing(origins[axis], deltas[axis], length, limit - offset);
                if (crossing >= 0) crossings[count++] = crossing;
            }
        }
    }
    uint32_t index = dash.index;
    int64_t offset = 0;
    for (int64_t piece = 0; piece < elements; ++piece) {
        const int64_t pieceLength = dash.lengths[index];
        if (((dash.on ^ piece) & 1) != 0) {
            emit(offset, pieceLength, 0);
            emit(offset, pieceLength, periods - 1);
            for (int i = 0; i < count; ++i) {
                const int64_t repeat = FloorDivide(crossings[i] - first - offset, period);
                for (int64_t near = repeat - 1; near <= repeat + 1; ++near) emit(offset, pieceLength, near);
            }
        }
        offset += pieceLength;
        index = index + 1 == dash.count ? 0 : index + 1;
    }
}

// Counting and bounding: how far whole periods may be stepped over, or -1 when not yet. The pieces stepped
// over lie between pieces of the same segment that are neither joined nor missing, so each is a dash capped
// at both ends or a gap: the count takes them arithmetically, the bounds by their extremes.
int64_t RepeatTarget(const Context& context, int64_t length, int64_t pieces) {
    const uint8_t mode = context.strokerState.mode;
    return (mode == StrokeModeCount || mode == StrokeModeBounds) && pieces >= 2 ? length : -1;
}

}  // namespace

void CheckDashPattern(Context& context, const DashPattern* pattern) {
    if (pattern == nullptr || pattern->count == 0) return;
    if (pattern->count > MaxDashLengths) RaiseError(context, ErrorBadParameters);
    for (uint32_t i = 0; i < pattern->count; ++i) {
        if (pattern->lengths[i] != 0) return;
    }
    RaiseError(context, ErrorBadParameters);
}

void LoadDashPattern(Context& context, const DashPattern* pattern, uint32_t shift) {
    DashState& dash = Dash(context);
    dash = DashState{};
    dash.on = dash.startOn = 1;
    if (pattern == nullptr || pattern->count == 0) return;
    const uint32_t count = pattern->count;
    dash.count = count;
    int64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        dash.loadedLengths[i] = dash.lengths[i] = static_cast<int64_t>(uint64_t{pattern->lengths[i]} << shift);
        sum += dash.loadedLengths[i];
    }
    // An odd count swaps dashes and gaps on its second pass: the pattern repeats after two.
    dash.period = (count & 1) != 0 ? 2 * sum : sum;

    // The position after whole periods is the start again, so a large offset is reduced first and the walk
    // takes at most two passes.
    int64_t offset = int64_t{pattern->offset} * (int64_t{1} << shift);
    if (offset >= 0) offset %= dash.period;
    uint32_t index = 0;
    uint8_t on = 1;
    for (;;) {
        offset -= dash.lengths[index];
        if (offset < 0) break;
        on ^= 1;
        index = index + 1 == count ? 0 : index + 1;
    }
    dash.startRemaining = -offset;
    dash.startIndex = index;
    dash.startOn = on;
}

void ResetDashPosition(Context& context) {
    DashState& dash = Dash(context);
    dash.remaining = dash.startRemaining;
    dash.index = dash.startIndex;
    dash.on = dash.startOn;
    dash.active = dash.count != 0 ? 1 : 0;
    dash.inCurve = 0;
}

bool FitDashPattern(Context& context, int64_t length) {
    DashState& dash = Dash(context);
    dash.index = dash.startIndex;
    dash.on = dash.startOn;
    const int64_t periods = ((2 * length + dash.period) / dash.period) >> 1;
    if (periods != 0) {
        const uint64_t scale =
            (static_cast<uint64_t>(length) << 16) / (static_cast<uint64_t>(periods) * static_cast<uint64_t>(dash.period));
        int64_t fitted[MaxDashLengths];
        int64_t fittedSum = 0;
        for (uint32_t i = 0; i < dash.count; ++i) {
            fitted[i] = static_cast<int64_t>((static_cast<unsigned __int128>(dash.loadedLengths[i]) * scale) >> 16);
            fittedSum += fitted[i];
        }
        // Lengths squeezed to nothing would never move the position on: such a fit is not made.
        if (fittedSum != 0) {
            for (uint32_t i = 0; i < dash.count; ++i) dash.lengths[i] = fitted[i];
            dash.remaining =
                static_cast<int64_t>((static_cast<unsigned __int128>(dash.startRemaining) * scale) >> 16);
            return true;
        }
    }
    // No fit: the position is the pattern's start, so that what follows is drawn in the start state and no
    // boundary is ever looked for behind the current point.
    dash.remaining = dash.startRemaining;
    return false;
}

int64_t MeasureCurveLength(Context& context, const CubicCurve& curve) {
    StrokerState& state = context.strokerState;
    const CurvePointRoutine savedRoutine = context.curvePointRoutine;
    state.measuredLength = 0.0;
    state.measurePoint = curve.points[0];
    context.curveFlatness = state.shiftedFlatness;
    context.curvePointRoutine = MeasuredPoint;
    FlattenCurve(context, curve);
    context.curvePointRoutine = savedRoutine;
    return ConvertToInt64(state.measuredLength);
}

void SplitStrokeSegment(Context& context, PathPoint start, PathPoint end, int64_t length, PathPoint direction,
                        uint8_t kind) {
    DashState& dash = Dash(context);
    int64_t boundary = 0;  // distance of the last boundary from the start
    const bool split = context.dashFitting == 0 || dash.inCurve != 0 || FitDashPattern(context, length);
    // Painting: the boundaries whose pieces cannot reach the painting bounds are stepped over, so the work
    // follows what can be seen and not the length of the path. The first piece may be joined: it is walked.
    Stretch stretches[2];
    const int stretchCount = split && context.strokerState.mode == StrokeModeEdges &&
                                         (context.referenceRoads & ReferenceDashWalk) == 0
                                 ? FindSteppingStretches(context, start, end, length, direction, stretches)
                                 : 0;
    const bool stepOver = stretchCount != 0;
    if (split) {
        int64_t pieces = 0;  // added by this segment
        while (length >= dash.remaining) {
            if (stepOver && pieces != 0) {
                for (int i = 0; i < stretchCount; ++i) {
                    const Stretch& stretch = stretches[i];
                    if (boundary >= stretch.from && dash.remaining < stretch.to) {
                        StepOverPeriods(context, start, end, length, direction, std::min(stretch.to, length), boundary);
                        break;
                    }
                }
            } else if (!stepOver) {
                const int64_t target = RepeatTarget(context, length, pieces);
                if (target > dash.remaining) {
                    const int64_t first = boundary;
                    const int64_t periods = StepOverPeriods(context, start, end, length, direction, target, boundary);
                    if (periods != 0 && context.strokerState.mode == StrokeModeCount) {
                        CountRepeatedDashes(context, periods * (ElementsPerPeriod(dash) / 2));
                    } else if (periods != 0) {
                        BoundSteppedDashes(context, start, end, length, direction, first, periods);
                    }
                }
            }
            const PathPoint point{Interpolate(start.x, end.x, dash.remaining, length),
                                  Interpolate(start.y, end.y, dash.remaining, length)};
            dash.on ^= 1;
            // The piece up to the boundary was a dash when the new state is a gap.
            AddStrokeVertex(context, point, dash.on == 0 ? SegmentCapped : SegmentHidden, dash.remaining - boundary,
                            direction);
            ++pieces;
            boundary = dash.remaining;
            dash.index = dash.index + 1 == dash.count ? 0 : dash.index + 1;
            dash.remaining += dash.lengths[dash.index];
        }
    }
    dash.remaining -= length;
    // A boundary exactly on the end leaves nothing of the final piece.
    if (length > boundary) {
        const uint8_t finalKind = dash.on != 0 ? kind : uint8_t{SegmentHidden};
        AddStrokeVertex(context, end, finalKind, length - boundary, direction);
    }
}

}  // namespace gravure
