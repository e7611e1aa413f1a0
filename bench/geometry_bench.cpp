// Point transforms and path bounds over 10^5 points.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "support/bench_support.h"

namespace {

// Times two whole-array geometry calls on the same seeded random points, scattered over 0 to 512
// pixels in 16.16 units. Points and types are prepared before the loop, so only the library call
// is measured.
constexpr int32_t PointCount = 100000;

std::vector<PathPoint> RandomPoints() {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int32_t> coordinate(0, 512 << 16);
    std::vector<PathPoint> points(PointCount);
    for (PathPoint& point : points) point = {coordinate(random), coordinate(random)};
    return points;
}

void TransformPointsBench(benchmark::State& state) {
    gravure::bench::BenchContext context(512, 512);
    const std::vector<PathPoint> points = RandomPoints();
    std::vector<PathPoint> device(points.size());
    for (auto _ : state) {
        TransformPoints(context.get(), points.data(), device.data(), PointCount);
        benchmark::DoNotOptimize(device.data());
    }
    state.counters["points/s"] = benchmark::Counter(double(PointCount) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(TransformPointsBench);

void GetPathBoundsBench(benchmark::State& state) {
    gravure::bench::BenchContext context(512, 512);
    const std::vector<PathPoint> points = RandomPoints();
    // The argument selects both the path and the flag: 0 measures straight lines, 1 measures
    // curves with exact bounds.
    std::vector<uint8_t> types(points.size(), static_cast<uint8_t>(state.range(0) ? PT_BEZIERTO : PT_LINETO));
    types[0] = PT_MOVETO;
    IntRect bounds;
    for (auto _ : state) {
        // A curve path needs one starting point plus whole groups of three. 99999 divides by
        // three, so all 100000 points are used; a count of 100001 would be cut to 100000.
        GetPathBounds(context.get(), points.data(), types.data(), PointCount - (PointCount - 1) % 3, &bounds,
                      static_cast<uint32_t>(state.range(0)));
        benchmark::DoNotOptimize(bounds);
    }
    state.counters["points/s"] = benchmark::Counter(double(PointCount) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(GetPathBoundsBench)->ArgName("exact")->Arg(0)->Arg(1);

}  // namespace
