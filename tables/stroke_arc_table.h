// Control distances of cubic arcs, by the cosine of the angle between the arc's end directions.
//
// Entry k (k = -256..256, the cosine k/256) is the control distance, as a fraction of the radius in 4.28 fixed
// point, of the cubic from P0 = (1, 0) with tangent (0, 1) to P3 = (c, s) with tangent (-s, c) that keeps
// |B(t)|^2 - 1 least in the mean square over t in [0, 1]. That sits slightly inside 4/3 tan(theta/4), which
// puts the curve's midpoint on the circle; the least-squares curve spreads the error over the whole arc.
#pragma once

#include <cstdint>

#include "tables/table_storage.h"

namespace gravure {

inline constexpr int32_t StrokeArcTableMiddle = 256;
inline constexpr size_t StrokeArcTableCount = 2 * StrokeArcTableMiddle + 1;
// The factor of a quarter turn (cosine 0), the two arcs of a round cap.
inline constexpr int32_t QuarterArcFactor = 0x08d4ded4;

namespace arc_rule {

constexpr double SquareRoot(double x) {
    if (x <= 0.0) return 0.0;
    double root = x < 1.0 ? 1.0 : x;
    for (int i = 0; i < 200; ++i) {
        const double next = 0.5 * (root + x / root);
        if (next == root) break;
        root = next;
    }
    return root;
}

// Seven-point Gauss-Legendre rule on [0, 1]: exact for the degree-12 integrands below.
inline constexpr double QuadratureNodes[7] = {
    0.02544604382862073773690516, 0.1292344072003027800680676, 0.2970774243113014165466968, 0.5,
    0.7029225756886985834533032,  0.8707655927996972199319324, 0.9745539561713792622630948,
};
inline constexpr double QuadratureWeights[7] = {
    0.06474248308443484663530572, 0.1398526957446383339507339, 0.1909150252525594724751849,
    0.208979591836734693877551,   0.1909150252525594724751849, 0.1398526957446383339507339,
    0.06474248308443484663530572,
};

// The control distance for the cosine k / 256. |B(t)|^2 - 1 = A + x B + x^2 C in the distance x, with
// u = 1 - c, s = sin, g = 3t^2 - 2t^3 and the Bernstein terms b1 = 3t(1-t)^2, b2 = 3t^2(1-t):
//   A = -2u g (1 - g),  B = 2s (b2 + g (b1 - b2)),  C = s^2 b2^2 + (b1 - c b2)^2,
// written so that nothing cancels near c = 1. The mean square is a quartic in x; its derivative, a cubic,
// is solved by Newton's method from 4/3 tan(theta/4).
constexpr double ArcControlDistance(int32_t k) {
    if (k >= StrokeArcTableMiddle) return 0.0;  // no turn: no bulge
    const double c = static_cast<double>(k) / 256.0;
    const double u = 1.0 - c;
    const double s = SquareRoot(u * (2.0 - u));
    double ab = 0.0, quadratic = 0.0, bc = 0.0, cc = 0.0;
    for (int i = 0; i < 7; ++i) {
        const double t = QuadratureNodes[i];
        const double m = 1.0 - t;
        const double b1 = 3.0 * t * m * m;
        const double b2 = 3.0 * t * t * m;
        const double g = t * t * (3.0 - 2.0 * t);
        const double a = -2.0 * u * g * (1.0 - g);
        const double b = 2.0 * s * (b2 + g * (b1 - b2));
        const double y1 = b1 - c * b2;
        const double cTerm = s * s * b2 * b2 + y1 * y1;
        const double w = QuadratureWeights[i];
        ab += w * (a * b);
        quadratic += w * (b * b + 2.0 * a * cTerm);
        bc += w * (b * cTerm);
        cc += w * (cTerm * cTerm);
    }
    // d/dx of the mean square, halved: ab + quadratic x + 3 bc x^2 + 2 cc x^3.
    double x = 4.0 / 3.0 * SquareRoot(u / 2.0) / (1.0 + SquareRoot((2.0 - u) / 2.0));
    for (int i = 0; i < 200; ++i) {
        const double value = ((2.0 * cc * x + 3.0 * bc) * x + quadratic) * x + ab;
        const double slope = (6.0 * cc * x + 6.0 * bc) * x + quadratic;
        const double next = x - value / slope;
        if (next == x) break;
        x = next;
    }
    return x;
}

// Rounded to nearest in 4.28; every entry lies well clear of a rounding boundary.
constexpr int32_t ArcFactor(int32_t k) {
    return static_cast<int32_t>(ArcControlDistance(k) * 268435456.0 + 0.5);
}

}  // namespace arc_rule

// The 513 factors, k = -256 at index 0; the library's exported StrokeArcTable is entry k = 0 of this array.
extern "C" const TableStorage<int32_t, StrokeArcTableCount> StrokeArcTableEntries;

// Entry k, k = -256..256.
inline constexpr const int32_t* StrokeArcFactors = StrokeArcTableEntries.entries + StrokeArcTableMiddle;

}  // namespace gravure
