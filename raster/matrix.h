// The transformation from user units to device units, and the point transforms built on it.
//
// Every transform works on the pair of coordinates at once: the pair times the two rows, one horizontal add,
// then the translation, in that order, and one packed conversion in the host's rounding mode (out-of-range
// values become 0x80000000). The per-point forms are inline so the path walk pays no call.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "context/context.h"

namespace gravure {

struct DoublePoint {
    double x;
    double y;
};

inline constexpr double MatrixCoefficientScale = 0x1p-16;  // 16.16 coefficients and offsets x 65536
inline constexpr double MapUnitsPerDeviceUnit = 0.0625;    // 1/1024 pixel from 1/16384 pixel
inline constexpr double PixelsPerDeviceUnit = 0x1p-14;

// The linear part: (u·xRow[0] + v·xRow[1], u·yRow[0] + v·yRow[1]), each row's products summed first.
inline __m128d ApplyMatrixRows(const DoubleMatrix& matrix, __m128d uv) {
    const __m128d x = _mm_mul_pd(uv, _mm_loadu_pd(matrix.xRow));
    const __m128d y = _mm_mul_pd(uv, _mm_loadu_pd(matrix.yRow));
    return _mm_hadd_pd(x, y);
}

// The full mapping of a pair of doubles: offset added first, then the rows, then the translation.
inline __m128d ApplyMatrix(const DoubleMatrix& matrix, __m128d xy) {
    const __m128d uv = _mm_add_pd(xy, _mm_loadu_pd(matrix.preOffset));
    return _mm_add_pd(ApplyMatrixRows(matrix, uv), _mm_loadu_pd(matrix.translation));
}

inline __m128d LoadPointPair(const PathPoint& point) {
    return _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&point)));
}

// Both coordinates in the current rounding mode.
inline PathPoint ConvertPairToPoint(__m128d pair) {
    PathPoint result;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&result), _mm_cvtpd_epi32(pair));
    return result;
}

inline DoublePoint StorePair(__m128d pair) {
    DoublePoint result;
    _mm_storeu_pd(&result.x, pair);
    return result;
}

// Full mapping of a user point into device units (1/16384 pixel), rounded in the current rounding mode.
inline PathPoint TransformPoint(const Context& context, const PathPoint& point) {
    return ConvertPairToPoint(ApplyMatrix(context.matrix, LoadPointPair(point)));
}

// Full mapping into map units (1/1024 pixel), rounded after the scaling.
PathPoint TransformPointToMapUnits(const Context& context, const PathPoint& point);
// The same, x in the low half and y in the high half.
uint64_t TransformPointToMapUnitsPacked(const Context& context, const PathPoint& point);
// Linear part only, device units, rounded.
PathPoint TransformVector(const Context& context, const PathPoint& vector);
// Full mapping in pixels, not rounded.
DoublePoint TransformPointToPixels(const Context& context, const PathPoint& point);
DoublePoint TransformDoublePointToPixels(const Context& context, const DoublePoint& point);
// Linear part only, in pixels.
DoublePoint TransformVectorToPixels(const Context& context, const PathPoint& vector);

// Builds pointTransform for the stroker's frame: a working point q stands for the user point
// centre + q / 2^shift. The shift is 0 to 15.
void SetStrokeTransform(Context& context, uint32_t shift, int32_t centreX, int32_t centreY);

inline PathPoint TransformStrokePoint(const Context& context, const PathPoint& point) {
    return ConvertPairToPoint(ApplyMatrix(context.pointTransform, LoadPointPair(point)));
}

// The form the stroker uses for a segment's end point; the result is the same.
inline PathPoint TransformStrokeEndPoint(const Context& context, const PathPoint& point) {
    return TransformStrokePoint(context, point);
}

}  // namespace gravure
