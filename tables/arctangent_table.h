// Angles of the conical graduations: entry k is the angle whose tangent is (k + 1/2) / 1024, in units of
// 2^-32 turn, rounded to an integer: atan((2k + 1) / 2048) x 2^31 / pi.
#pragma once

#include <cstdint>

#include "tables/table_storage.h"

namespace gravure {

namespace arctangent_rule {

inline constexpr long double Pi = 3.14159265358979323846264338327950288L;

// atan(x) for 0 <= x <= 1: reduced below tan(pi/8) by atan(x) = pi/4 + atan((x - 1) / (x + 1)), then the
// odd power series, whose terms fall by at least 0.18 each.
constexpr long double Arctangent(long double x) {
    long double offset = 0.0L;
    if (x > 0.41421356237309504880L) {
        offset = Pi / 4;
        x = (x - 1) / (x + 1);
    }
    long double term = x, sum = 0.0L;
    const long double square = x * x;
    for (int n = 0; n < 40; ++n) {
        sum += (n % 2 == 0 ? term : -term) / (2 * n + 1);
        term *= square;
    }
    return offset + sum;
}

constexpr uint32_t ArctangentEntry(int64_t k) {
    const long double angle = Arctangent(static_cast<long double>(2 * k + 1) / 2048.0L) * 2147483648.0L / Pi;
    return static_cast<uint32_t>(angle + 0.5L);
}

}  // namespace arctangent_rule

inline constexpr uint32_t ArctangentTableCount = 2048;
inline constexpr TableStorage<uint32_t, ArctangentTableCount> ArctangentTableStorage =
    BuildTable<uint32_t, ArctangentTableCount>(arctangent_rule::ArctangentEntry);
inline constexpr const uint32_t (&ArctangentTable)[ArctangentTableCount] = ArctangentTableStorage.entries;

}  // namespace gravure
