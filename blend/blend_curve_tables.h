// Constant curves of the contrast, soft-light and saturation blends, built at compile time from their rules.
#pragma once

#include <cmath>
#include <cstdint>

#include "tables/table_storage.h"

namespace gravure {

namespace blend_curve_detail {

// Halves away from zero; the values these tables round never fall on a half.
constexpr double RoundHalfAway(double value) { return value < 0 ? -std::floor(0.5 - value) : std::floor(value + 0.5); }

// The S-curve of strength k < 1 at x in 0..1: a power curve mirrored about the centre.
constexpr double ContrastCurve(double x, double k) {
    const double a = 1.0 - k;
    if (x < 0.5) return 0.5 * (1.0 - std::pow(1.0 - std::pow(2.0 * x, 1.0 / a), a));
    return 0.5 * (1.0 + std::pow(1.0 - std::pow(2.0 - 2.0 * x, 1.0 / a), a));
}

struct ContrastCurveRows {
    uint8_t rows[128][256];
};

constexpr ContrastCurveRows BuildContrastCurveRows() {
    ContrastCurveRows table{};
    for (int r = 0; r < 128; ++r) {
        const double k = (2.0 * r + 1.0) / 255.0;
        for (int i = 0; i < 256; ++i) {
            // Row 127 (k = 1) is the hard step at one half.
            const double value = r == 127 ? (i >= 128 ? 1.0 : 0.0) : ContrastCurve(i / 255.0, k);
            table.rows[r][i] = static_cast<uint8_t>(RoundHalfAway(255.0 * value));
        }
    }
    return table;
}

// The soft-light curve's lift above the identity.
constexpr double SoftLightLift(double x) { return (x <= 0.25 ? ((16.0 * x - 12.0) * x + 4.0) * x : std::sqrt(x)) - x; }

// The saturation factor A + B t (units of 2^-21) of a source luminance L, from g(L) = L / 127 up to 127 and
// 1 + (254 x + 256 x^2) / 255, x = (L - 128) / 127, from 128: A = 2^21 (256/255) g, B = (2^21/255)(1 - g),
// each rounded from its exact fraction.
struct SaturationFactor {
    int32_t a;
    int32_t b;
};

constexpr SaturationFactor GetSaturationFactor(int64_t luminance) {
    if (luminance <= 127) {
        return {static_cast<int32_t>(RoundDivide((int64_t{1} << 29) * luminance, 255 * 127)),
                static_cast<int32_t>(RoundDivide((int64_t{1} << 21) * (127 - luminance), 255 * 127))};
    }
    const int64_t k = luminance - 128;
    const int64_t denominator = 255 * 127 * 127;
    const int64_t lift = 254 * 127 * k + 256 * k * k;  // g - 1 = lift / denominator
    return {static_cast<int32_t>(RoundDivide((int64_t{1} << 29) * (denominator + lift), 255 * denominator)),
            static_cast<int32_t>(RoundDivide(-(int64_t{1} << 21) * lift, 255 * denominator))};
}

}  // namespace blend_curve_detail

// GCC folds the <cmath> functions these curves call at compile time; clang, which builds only the fuzz
// targets, cannot, and builds the two curves when the program starts.
#if defined(__clang__)
#define GRAVURE_CMATH_TABLE const
#else
#define GRAVURE_CMATH_TABLE constexpr
#endif

// Row r: the contrast S-curve for a source luminance of 128 + r; row 0 is the identity.
inline GRAVURE_CMATH_TABLE blend_curve_detail::ContrastCurveRows ContrastCurveStorage =
    blend_curve_detail::BuildContrastCurveRows();
inline constexpr const uint8_t (&ContrastCurveTable)[128][256] = ContrastCurveStorage.rows;

// round(65535 (D(i/255) - i/255)), D the soft-light curve: a cubic up to one quarter, the square root above.
inline GRAVURE_CMATH_TABLE TableStorage<uint16_t, 256> SoftLightCurveStorage = BuildTable<uint16_t, 256>(
    [](int64_t i) { return blend_curve_detail::RoundHalfAway(65535.0 * blend_curve_detail::SoftLightLift(i / 255.0)); });
inline constexpr const uint16_t (&SoftLightCurveTable)[256] = SoftLightCurveStorage.entries;
#undef GRAVURE_CMATH_TABLE

inline constexpr TableStorage<blend_curve_detail::SaturationFactor, 256> SaturationFactorStorage =
    BuildTable<blend_curve_detail::SaturationFactor, 256>(blend_curve_detail::GetSaturationFactor);
inline constexpr const blend_curve_detail::SaturationFactor (&SaturationFactorTable)[256] =
    SaturationFactorStorage.entries;

}  // namespace gravure
