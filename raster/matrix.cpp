// The matrix exports and the less frequent point transforms.
#include "raster/matrix.h"

#include "context/export_frame.h"

namespace gravure {

namespace {

// The working form of a record; the pre-offsets stay unscaled.
DoubleMatrix BuildDoubleMatrix(const MatrixRecord& record) {
    DoubleMatrix matrix;
    matrix.xRow[0] = static_cast<double>(record.a) * MatrixCoefficientScale;
    matrix.xRow[1] = static_cast<double>(record.c) * MatrixCoefficientScale;
    matrix.yRow[0] = static_cast<double>(record.b) * MatrixCoefficientScale;
    matrix.yRow[1] = static_cast<double>(record.d) * MatrixCoefficientScale;
    matrix.translation[0] = static_cast<double>(record.e) * MatrixCoefficientScale;
    matrix.translation[1] = static_cast<double>(record.f) * MatrixCoefficientScale;
    matrix.preOffset[0] = static_cast<double>(record.preX);
    matrix.preOffset[1] = static_cast<double>(record.preY);
    return matrix;
}

inline uint32_t Magnitude(int32_t value) {
    return value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
}

// The largest coefficient that keeps the farther of two coordinates, scaled and offset, within 2^50.
// Returns false when the axis sets no limit.
bool AxisScaleLimit(int64_t offset, int32_t low, int32_t high, uint32_t& limit) {
    constexpr uint64_t headroom = uint64_t{1} << 50;
    const uint64_t magnitude = offset < 0 ? 0 - static_cast<uint64_t>(offset) : static_cast<uint64_t>(offset);
    const uint64_t distance = magnitude < headroom ? headroom - magnitude : magnitude - headroom;
    const uint32_t larger = Magnitude(low) > Magnitude(high) ? Magnitude(low) : Magnitude(high);
    // Read as signed, so 2^31 sets no limit; being above the high half keeps the quotient within 32 bits.
    if (static_cast<int32_t>(larger) <= static_cast<int32_t>(distance >> 32)) return false;
    limit = static_cast<uint32_t>(distance / larger);
    return true;
}

}  // namespace

PathPoint TransformPointToMapUnits(const Context& context, const PathPoint& point) {
    const __m128d device = ApplyMatrix(context.matrix, LoadPointPair(point));
    return ConvertPairToPoint(_mm_mul_pd(device, _mm_set1_pd(MapUnitsPerDeviceUnit)));
}

uint64_t TransformPointToMapUnitsPacked(const Context& context, const PathPoint& point) {
    const PathPoint mapped = TransformPointToMapUnits(context, point);
    return static_cast<uint64_t>(static_cast<uint32_t>(mapped.x)) |
           static_cast<uint64_t>(static_cast<uint32_t>(mapped.y)) << 32;
}

PathPoint TransformVector(const Context& context, const PathPoint& vector) {
    return ConvertPairToPoint(ApplyMatrixRows(context.matrix, LoadPointPair(vector)));
}

DoublePoint TransformPointToPixels(const Context& context, const PathPoint& point) {
    const __m128d device = ApplyMatrix(context.matrix, LoadPointPair(point));
    return StorePair(_mm_mul_pd(device, _mm_set1_pd(PixelsPerDeviceUnit)));
}

DoublePoint TransformDoublePointToPixels(const Context& context, const DoublePoint& point) {
    const __m128d device = ApplyMatrix(context.matrix, _mm_loadu_pd(&point.x));
    return StorePair(_mm_mul_pd(device, _mm_set1_pd(PixelsPerDeviceUnit)));
}

DoublePoint TransformVectorToPixels(const Context& context, const PathPoint& vector) {
    const __m128d device = ApplyMatrixRows(context.matrix, LoadPointPair(vector));
    return StorePair(_mm_mul_pd(device, _mm_set1_pd(PixelsPerDeviceUnit)));
}

void SetStrokeTransform(Context& context, uint32_t shift, int32_t centreX, int32_t centreY) {
    const DoubleMatrix& matrix = context.matrix;
    DoubleMatrix& stroke = context.pointTransform;
    const double magnification = static_cast<double>(uint32_t{1} << (shift & 31));
    const double reduction = 1.0 / magnification;
    // In doubles, so centre + pre-offset cannot overflow; every step is exact.
    stroke.preOffset[0] = (static_cast<double>(centreX) + matrix.preOffset[0]) * magnification;
    stroke.preOffset[1] = (static_cast<double>(centreY) + matrix.preOffset[1]) * magnification;
    stroke.xRow[0] = matrix.xRow[0] * reduction;
    stroke.xRow[1] = matrix.xRow[1] * reduction;
    stroke.yRow[0] = matrix.yRow[0] * reduction;
    stroke.yRow[1] = matrix.yRow[1] * reduction;
    stroke.translation[0] = matrix.translation[0];
    stroke.translation[1] = matrix.translation[1];
}

}  // namespace gravure

using namespace gravure;

extern "C" {

int32_t SetMatrix(Context* context, const MatrixRecord* matrix) {
    return RunExport(context, [&](Context& c) {
        if (matrix == nullptr) RaiseError(c, ErrorBadParameters);
        // Through a local: the destination set-up passes the context's own record.
        const MatrixRecord record = *matrix;
        c.matrixRecord = record;
        c.matrix = BuildDoubleMatrix(record);
        return 0;
    });
}

// There is no context to hold an error, so missing arguments give 0: no scaling is the safe answer.
uint32_t GetMatrixScaleLimit(const MatrixRecord* matrix, const IntRect* rectangle) {
    if (matrix == nullptr || rectangle == nullptr) return 0;
    uint32_t limit = 0x7fffffff;
    uint32_t axisLimit;
    if (AxisScaleLimit(matrix->e, rectangle->x0, rectangle->x1, axisLimit)) limit = axisLimit;
    if (AxisScaleLimit(matrix->f, rectangle->y0, rectangle->y1, axisLimit) && axisLimit < limit) limit = axisLimit;
    return limit;
}

}  // extern "C"
