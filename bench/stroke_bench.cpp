// Strokes of random 10-vertex polylines and curves on a 512 x 512 32-bit destination, by width, join, dashes
// and anti-aliasing.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "support/bench_support.h"
#include "support/shapes.h"

namespace {

using gravure::bench::BenchContext;
using gravure::bench::Shape;

// Measures how many random figures per second can be stroked, either onto a bitmap or into an
// outline path. MakeStrokeShapes builds the 64 figures before timing starts, and the timed loops
// stroke one per iteration, going round the list. Stroke takes its width, join, dash and
// anti-aliasing arguments from Settings, while StrokeOutline keeps those fixed and varies only the
// figure type.
constexpr int32_t PixelUnits = 65536;  // user units per pixel under the default matrix

// Ten vertices about 128 pixels across: straight lines, or curves through them.
std::vector<Shape> MakeStrokeShapes(bool curves, int count, uint32_t randomStart = 11) {
    // The seed is fixed, so cases with the same figure type stroke the same figures and their
    // timings can be compared.
    std::mt19937 random(randomStart);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto user = [](double pixels) { return static_cast<int32_t>(pixels * PixelUnits); };
    std::vector<Shape> shapes;
    for (int n = 0; n < count; ++n) {
        Shape shape;
        // The origin lies between 16 and 368 pixels and a vertex adds up to 128, so coordinates
        // stay between 16 and 496 on the 512-pixel destination.
        const double x0 = 16 + unit(random) * 352, y0 = 16 + unit(random) * 352;
        const auto vertex = [&] { return PathPoint{user(x0 + unit(random) * 128), user(y0 + unit(random) * 128)}; };
        shape.points.push_back(vertex());
        shape.types.push_back(PT_MOVETO);
        for (int i = 1; i < 10; ++i) {
            if (curves) {
                // A Bézier segment takes two control points and an end point, so a curved figure
                // has 1 + 9 * 3 = 28 points against 10 for a polyline.
                for (int k = 0; k < 3; ++k) {
                    shape.points.push_back(vertex());
                    shape.types.push_back(PT_BEZIERTO);
                }
            } else {
                shape.points.push_back(vertex());
                shape.types.push_back(PT_LINETO);
            }
        }
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

void Stroke(benchmark::State& state, bool curves) {
    const int32_t width = static_cast<int32_t>(state.range(0)) * PixelUnits;
    const uint32_t join = static_cast<uint32_t>(state.range(1));
    const bool dashed = state.range(2) != 0;
    BenchContext context(512, 512);
    context.setColour(0x00336699);
    SetAntialiasing(context.get(), static_cast<uint64_t>(state.range(3)));
    const auto shapes = MakeStrokeShapes(curves, 64);
    // The dash lengths are 6 and 3 pixels at every width, so they do not grow with the stroke.
    const DashPattern dash{2, 0, {static_cast<uint32_t>(6 * PixelUnits), static_cast<uint32_t>(3 * PixelUnits)}};
    size_t next = 0;
    for (auto _ : state) {
        const Shape& shape = shapes[next];
        const int32_t result = StrokePath(context.get(), shape.points.data(), shape.types.data(),
                                          static_cast<int32_t>(shape.points.size()), 0, width, 1, join,
                                          dashed ? &dash : nullptr);
        if (result != 0) {
            // SkipWithError only marks the case as failed; the break is what leaves the loop.
            state.SkipWithError(GetErrorText(context.get()));
            break;
        }
        next = (next + 1) % shapes.size();
    }
    state.counters["shapes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void Settings(benchmark::internal::Benchmark* bench) {
    // The names follow the order in which Stroke reads range(0) to range(3), and Args below must
    // keep it. The loops give 2 * 2 * 2 * 3 = 24 cases.
    bench->ArgNames({"width", "join", "dashed", "aa"});
    for (int aa : {0, 1})
        for (int dashed : {0, 1})
            for (int join : {0, 1})  // mitre, round
                for (int width : {1, 2, 8}) bench->Args({width, join, dashed, aa});
}

BENCHMARK_CAPTURE(Stroke, Polyline10, false)->Apply(Settings);
BENCHMARK_CAPTURE(Stroke, Curves10, true)->Apply(Settings);

void StrokeOutline(benchmark::State& state) {
    BenchContext context(512, 512);
    const auto shapes = MakeStrokeShapes(state.range(0) != 0, 64);
    // The buffers are allocated once, outside the timing. Their size is also passed to the call as
    // 1 << 16, so the two must change together.
    std::vector<PathPoint> points(1 << 16);
    std::vector<uint8_t> types(1 << 16);
    size_t next = 0;
    for (auto _ : state) {
        const Shape& shape = shapes[next];
        const int32_t written = StrokePathToOutline(context.get(), shape.points.data(), shape.types.data(),
                                                    static_cast<int32_t>(shape.points.size()), points.data(),
                                                    types.data(), 1 << 16, 0, 2 * PixelUnits, 1, 1, nullptr);
        benchmark::DoNotOptimize(written);
        next = (next + 1) % shapes.size();
    }
    state.counters["shapes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(StrokeOutline)->ArgName("curves")->Arg(0)->Arg(1);

}  // namespace
