// Flat fills of random shapes, aliased and anti-aliased, on a 512 x 512 32-bit destination, by shape kind, size and rule.
#include <benchmark/benchmark.h>

#include "support/bench_support.h"
#include "support/shapes.h"

#include <vector>

namespace {

using gravure::bench::BenchContext;
using gravure::bench::FillShapes;
using gravure::bench::MakeShapes;
using gravure::bench::ShapeKind;

// Fills random shapes with one opaque colour as the plain case of the fill benchmarks. The painted
// pixels are counted before timing with the same rule that FillShapes then uses, so the counts fit
// the shapes as filled. Sizes supplies the arguments that are read here by position.
void FlatFill(benchmark::State& state, ShapeKind kind) {
    const double size = static_cast<double>(state.range(0));
    const uint32_t rule = static_cast<uint32_t>(state.range(1));
    BenchContext context(512, 512);
    SetAntialiasing(context.get(), static_cast<uint64_t>(state.range(2)));
    context.setColour(0x00336699);
    const auto shapes = MakeShapes(kind, size, 256);
    const std::vector<double> painted = context.CountPainted(shapes, rule);
    FillShapes(state, context.get(), shapes, painted, rule);
}

void Sizes(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"size", "nonzero", "aa"});
    // Sixteen runs per shape kind. The names and the values must keep the order size, rule,
    // anti-aliasing, or the results would be labelled wrongly.
    for (int antialiased : {0, 1})
        for (int rule : {0, 1})
            for (int size : {8, 32, 128, 256}) bench->Args({size, rule, antialiased});
}

BENCHMARK_CAPTURE(FlatFill, Rectangle, ShapeKind::Rectangle)->Apply(Sizes);
BENCHMARK_CAPTURE(FlatFill, RotatedRectangle, ShapeKind::RotatedRectangle)->Apply(Sizes);
BENCHMARK_CAPTURE(FlatFill, Triangle, ShapeKind::Triangle)->Apply(Sizes);
BENCHMARK_CAPTURE(FlatFill, Polygon10, ShapeKind::Polygon10)->Apply(Sizes);
BENCHMARK_CAPTURE(FlatFill, Polygon40, ShapeKind::Polygon40)->Apply(Sizes);
BENCHMARK_CAPTURE(FlatFill, RoundedRectangle, ShapeKind::RoundedRectangle)->Apply(Sizes);

}  // namespace
