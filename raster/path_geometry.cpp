// Path geometry without painting: bounds, transformation into device units and pixel snapping.
#include <cmath>
#include <cstdint>

#include "context/export_frame.h"
#include "context/float_conversion.h"
#include "raster/matrix.h"
#include "raster/request.h"

namespace gravure {

namespace {

void WidenRange(int32_t& low, int32_t& high, int32_t value) {
    if (value < low) low = value;
    if (value > high) high = value;
}

void WidenBox(IntRect& box, const PathPoint& point) {
    WidenRange(box.x0, box.x1, point.x);
    WidenRange(box.y0, box.y1, point.y);
}

IntRect BoundsOfPoints(const PathPoint* points, int32_t count) {
    IntRect box = EmptyBox;
    for (int32_t i = 0; i < count; ++i) WidenBox(box, points[i]);
    return box;
}

double Smaller(double first, double second) { return second < first ? second : first; }
double Larger(double first, double second) { return second > first ? second : first; }

// One axis of a cubic from p0 (already in the range) to p3: widens the range by the curve's extremes.
void WidenRangeByCurve(int32_t& low, int32_t& high, int32_t p0, int32_t p1, int32_t p2, int32_t p3) {
    WidenRange(low, high, p3);
    if (p1 >= low && p1 <= high && p2 >= low && p2 <= high) return;  // the hull, so the curve, is inside
    const double q0 = p0, q1 = p1, q2 = p2, q3 = p3;
    const double c = 3.0 * (q1 - q0);
    const double b = 3.0 * (q2 - q1) - c;
    const double a = q3 - q0 - 3.0 * (q2 - q1);
    double roots[2];
    int rootCount = 0;
    if (a == 0.0) {
        if (b == 0.0) return;
        roots[rootCount++] = -c / (2.0 * b);
    } else {
        const double discriminant = b * b - 3.0 * a * c;
        if (discriminant < 0.0) return;
        const double root = std::sqrt(discriminant);
        roots[rootCount++] = (-b + root) / (3.0 * a);
        roots[rootCount++] = -(b + root) / (3.0 * a);
    }
    // The curve stays in its hull; holding B(t) there keeps a rounding error near the i32 limits from
    // converting to 0x80000000.
    const double hullLow = Smaller(Smaller(q0, q1), Smaller(q2, q3));
    const double hullHigh = Larger(Larger(q0, q1), Larger(q2, q3));
    for (int i = 0; i < rootCount; ++i) {
        const double t = roots[i];
        if (!(t >= 0.0 && t < 1.0)) continue;
        const double value = a * t * t * t + b * t * t + c * t + q0;
        WidenRange(low, high, ConvertToInt32(Larger(hullLow, Smaller(value, hullHigh))));
    }
}

IntRect ExactPathBounds(Context& context, const PathPoint* points, const uint8_t* types, int32_t count) {
    IntRect box = EmptyBox;
    for (int32_t i = 0; i < count;) {
        const uint8_t type = types[i];
        if ((type & 2) != 0 || (type & 4) == 0) {
            WidenBox(box, points[i]);
            ++i;
            continue;
        }
        if (i == 0 || count - i < 3) RaiseError(context, ErrorBadPath);
        const PathPoint& p0 = points[i - 1];
        const PathPoint& p1 = points[i];
        const PathPoint& p2 = points[i + 1];
        const PathPoint& p3 = points[i + 2];
        WidenRangeByCurve(box.x0, box.x1, p0.x, p1.x, p2.x, p3.x);
        WidenRangeByCurve(box.y0, box.y1, p0.y, p1.y, p2.y, p3.y);
        i += 3;
    }
    return box;
}

// --- Pixel snapping ---

constexpr uint64_t PixelInSnapUnits = uint64_t{1} << 30;  // (x + pre) · coefficient + offset
constexpr uint64_t HalfPixelInSnapUnits = PixelInSnapUnits >> 1;

struct SnapAxis {
    int32_t PathPoint::*coordinate;
    int64_t coefficient;  // never 0: the axis check sees to it
    int64_t offset;
    int64_t preOffset;
    bool centres;  // to pixel centres, else to pixel boundaries
};

// The products wrap in 64 bits for extreme records; the division and the result cannot overflow, and the
// result is held in the i32 range rather than wrapped to the far side of it.
int32_t SnapCoordinate(const SnapAxis& axis, int32_t value) {
    const uint64_t offset = static_cast<uint64_t>(axis.offset);
    const uint64_t device =
        static_cast<uint64_t>(value + axis.preOffset) * static_cast<uint64_t>(axis.coefficient) + offset;
    const uint64_t snapped = axis.centres ? (device & ~(PixelInSnapUnits - 1)) + HalfPixelInSnapUnits
                                          : (device + HalfPixelInSnapUnits) & ~(PixelInSnapUnits - 1);
    const int64_t numerator = static_cast<int64_t>(snapped - offset);
    const int64_t quotient = axis.coefficient == -1 ? static_cast<int64_t>(0 - static_cast<uint64_t>(numerator))
                                                    : numerator / axis.coefficient;
    const int64_t result =
        static_cast<int64_t>(static_cast<uint64_t>(quotient) - static_cast<uint64_t>(axis.preOffset));
    if (result > INT32_MAX) return INT32_MAX;
    if (result < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(result);
}

bool IsMove(uint8_t type) { return (type & 6) == 6; }
bool IsLine(uint8_t type) { return (type & 6) == 2; }

// One axis over the whole path, figure by figure. Runs are judged on the coordinates as they were before
// this pass; every point of a run takes the run's one snapped value.
void SnapPathAxis(Context& context, PathPoint* points, const uint8_t* types, int32_t count, const SnapAxis& axis,
                  bool closeAll) {
    const auto at = [&](int32_t index) -> int32_t& { return points[index].*axis.coordinate; };
    int32_t i = 0;
    while (i < count) {
        const int32_t first = i;
        const int32_t firstOriginal = at(first);
        int32_t last = first;
        int32_t lastOriginal = firstOriginal;
        bool inRun = false;
        int32_t runValue = 0;
        for (++i; i < count && !IsMove(types[i]);) {
            if (IsLine(types[i])) {
                const int32_t original = at(i);
                if (original == lastOriginal) {
                    if (!inRun) {
                        runValue = SnapCoordinate(axis, original);
                        at(last) = runValue;
                        inRun = true;
                    }
                    at(i) = runValue;
                } else {
                    inRun = false;
                }
                last = i;
                lastOriginal = original;
                ++i;
                continue;
            }
            if (count - i < 2) RaiseError(context, ErrorBadPath);
            if (count - i < 3) return;
            const int32_t control1 = at(i);
            const int32_t control2 = at(i + 1);
            const int32_t end = at(i + 2);
            if (control1 == lastOriginal) {
                if (!inRun) {
                    runValue = SnapCoordinate(axis, control1);
                    at(last) = runValue;
                }
                at(i) = runValue;
            }
            inRun = control2 == end;
            if (inRun) {
                runValue = SnapCoordinate(axis, end);
                at(i + 1) = runValue;
                at(i + 2) = runValue;
            }
            last = i + 2;
            lastOriginal = end;
            i += 3;
        }
        if (!closeAll && (types[last] & 1) == 0) continue;
        if (lastOriginal != firstOriginal) continue;
        if (inRun) {
            at(first) = runValue;
        } else if (points[last].x == points[first].x && points[last].y == points[first].y) {
            at(last) = at(first);
        } else {
            const int32_t value = SnapCoordinate(axis, firstOriginal);
            at(first) = value;
            at(last) = value;
        }
    }
}

void CheckPath(Context& context, const PathPoint* points, const uint8_t* types, int32_t count) {
    if (points == nullptr || types == nullptr || count <= 0) RaiseError(context, ErrorBadParameters);
}

// Both axes when the matrix keeps them apart; `unit` is the user length whose image decides that (and, for
// strokes, whether each axis snaps to centres).
void SnapPath(Context& context, PathPoint* points, const uint8_t* types, int32_t count, int32_t unit,
              bool forStroke) {
    const PathPoint across = TransformVector(context, PathPoint{unit, 0});
    const PathPoint down = TransformVector(context, PathPoint{0, unit});
    if (across.x == 0 || across.y != 0 || down.x != 0 || down.y == 0) return;
    // Odd whole pixels (or under half a pixel) put the stroke's edges on boundaries when its centre line sits
    // on a pixel centre.
    const auto oddPixels = [](int32_t width) {
        const int64_t magnitude = width < 0 ? -int64_t{width} : int64_t{width};
        const int64_t distance = magnitude - 8192;
        return ((distance < 0 ? -distance : distance) & 0x4000) == 0;
    };
    const MatrixRecord& record = context.matrixRecord;
    const bool closeAll = context.closeFigures != 0;
    const SnapAxis xAxis{&PathPoint::x, record.a, record.e, record.preX, forStroke && oddPixels(across.x)};
    const SnapAxis yAxis{&PathPoint::y, record.d, record.f, record.preY, forStroke && oddPixels(down.y)};
    SnapPathAxis(context, points, types, count, xAxis, closeAll);
    SnapPathAxis(context, points, types, count, yAxis, closeAll);
}

}  // namespace

}  // namespace gravure

using namespace gravure;

extern "C" {

int32_t GetPointsBounds(const PathPoint* points, int32_t count, IntRect* bounds) {
    if (bounds == nullptr || count < 0 || (points == nullptr && count > 0)) return -1;
    *bounds = BoundsOfPoints(points, count);
    return 0;
}

int32_t GetPathBounds(Context* context, const PathPoint* points, const uint8_t* types, int32_t count,
                      IntRect* bounds, uint32_t exact) {
    return RunExport(context, [&](Context& c) {
        if (bounds == nullptr || count < 0) RaiseError(c, ErrorBadParameters);
        if (count > 0 && (points == nullptr || (exact != 0 && types == nullptr))) RaiseError(c, ErrorBadParameters);
        *bounds = exact != 0 ? ExactPathBounds(c, points, types, count) : BoundsOfPoints(points, count);
        return 0;
    });
}

int32_t TransformPoints(Context* context, const PathPoint* source, PathPoint* destination, int32_t count) {
    return RunExport(context, [&](Context& c) {
        if (source == nullptr || destination == nullptr || count <= 0) RaiseError(c, ErrorBadParameters);
        for (int32_t i = 0; i < count; ++i) destination[i] = TransformPoint(c, source[i]);
        return 0;
    });
}

int32_t SnapPathToPixels(Context* context, PathPoint* points, const uint8_t* types, int32_t count) {
    return RunExport(context, [&](Context& c) {
        CheckPath(c, points, types, count);
        c.closeFigures = 0xff;
        SnapPath(c, points, types, count, 0x10000, false);
        return 0;
    });
}

int32_t SnapStrokePathToPixels(Context* context, PathPoint* points, const uint8_t* types, int32_t count,
                               uint8_t closeFigures, int32_t width) {
    return RunExport(context, [&](Context& c) {
        CheckPath(c, points, types, count);
        c.closeFigures = closeFigures;
        if (width != 0) SnapPath(c, points, types, count, width, true);
        return 0;
    });
}

}  // extern "C"
