// Conversions from floating point to integers as the processor makes them: in the current rounding mode
// (the host's), with the most negative integer for NaN and out-of-range values. A C++ cast would truncate,
// or be undefined out of range, so every fixed-point result of the library goes through these.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace gravure {

inline int32_t ConvertToInt32(double value) { return _mm_cvtsd_si32(_mm_set_sd(value)); }
inline int64_t ConvertToInt64(double value) { return _mm_cvtsd_si64(_mm_set_sd(value)); }
inline int32_t ConvertToInt32(float value) { return _mm_cvtss_si32(_mm_set_ss(value)); }
inline int64_t ConvertToInt64(float value) { return _mm_cvtss_si64(_mm_set_ss(value)); }

inline int32_t TruncateToInt32(double value) { return _mm_cvttsd_si32(_mm_set_sd(value)); }
inline int64_t TruncateToInt64(double value) { return _mm_cvttsd_si64(_mm_set_sd(value)); }
inline int32_t TruncateToInt32(float value) { return _mm_cvttss_si32(_mm_set_ss(value)); }
inline int64_t TruncateToInt64(float value) { return _mm_cvttss_si64(_mm_set_ss(value)); }

// ConvertToInt32 for any value, without raising the invalid-operation exception: NaN and values that round
// outside the 32-bit range give the most negative integer, as the processor's conversion does.
inline int32_t ConvertToInt32Quietly(double value) {
    // The conversion always sees a value in range, since a compiler may convert before it tests.
    const bool inRange = __builtin_isless(__builtin_fabs(value), 0x1p62);
    const int64_t wide = ConvertToInt64(inRange ? value : 0.0);
    return inRange && wide == static_cast<int32_t>(wide) ? static_cast<int32_t>(wide) : INT32_MIN;
}

// Both halves of a pair at once, x in the low half.
inline void ConvertPairToInt32(__m128d pair, int32_t& x, int32_t& y) {
    const __m128i converted = _mm_cvtpd_epi32(pair);
    x = _mm_cvtsi128_si32(converted);
    y = _mm_cvtsi128_si32(_mm_shuffle_epi32(converted, 1));
}

}  // namespace gravure
