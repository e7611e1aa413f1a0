// Semi-transparent flat fills of random shapes on a 512 x 512 32-bit destination, each shape with its own
// colour and transparency, by blend, shape kind and size, whole-pixel and anti-aliased: the mix, and the
// multiply, screen, overlay, soft light and saturation over every shape of the fill benchmarks.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "support/bench_support.h"
#include "support/shapes.h"

namespace {

using gravure::bench::BenchContext;
using gravure::bench::FillShapes;
using gravure::bench::MakeShapes;
using gravure::bench::ShapeKind;

// `type`: the plain transparency type, whose transparency is the colour's own fourth byte.
void BlendFill(benchmark::State& state, ShapeKind kind, uint32_t type) {
    const double size = static_cast<double>(state.range(0));
    const uint64_t antialias = static_cast<uint64_t>(state.range(1));
    BenchContext context(512, 512);
    SetAntialiasing(context.get(), antialias);
    const auto shapes = MakeShapes(kind, size, 256);
    const std::vector<double> painted = context.CountPainted(shapes, 0);
    // The transparency kept off the two ends.
    std::mt19937 random(17);
    std::vector<uint32_t> colours;
    for (size_t i = 0; i < shapes.size(); ++i) colours.push_back((random() & 0xffffff) | (1 + random() % 254) << 24);
    FillShapes(state, context.get(), shapes, painted, 0,
               [&](size_t index) { SetTransparentColour(context.get(), colours[index], type); });
}

void Sizes(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"size", "antialias"});
    for (int antialias : {0, 1})
        for (int size : {8, 32, 128, 256}) bench->Args({size, antialias});
}

constexpr uint32_t Mix = TransparencyTypeMix, Multiply = TransparencyTypeMultiply, Screen = TransparencyTypeScreen,
                   Overlay = TransparencyTypeOverlay, SoftLight = TransparencyTypeSoftLight,
                   Saturation = TransparencyTypeSaturation;

BENCHMARK_CAPTURE(BlendFill, MixRectangle, ShapeKind::Rectangle, Mix)->Apply(Sizes);
BENCHMARK_CAPTURE(BlendFill, MixPolygon10, ShapeKind::Polygon10, Mix)->Apply(Sizes);
BENCHMARK_CAPTURE(BlendFill, MixRoundedRectangle, ShapeKind::RoundedRectangle, Mix)->Apply(Sizes);

#define GRAVURE_BLEND_SHAPES(name, type)                                                                 \
    BENCHMARK_CAPTURE(BlendFill, name##Rectangle, ShapeKind::Rectangle, type)->Apply(Sizes);               \
    BENCHMARK_CAPTURE(BlendFill, name##RotatedRectangle, ShapeKind::RotatedRectangle, type)->Apply(Sizes); \
    BENCHMARK_CAPTURE(BlendFill, name##Triangle, ShapeKind::Triangle, type)->Apply(Sizes);                 \
    BENCHMARK_CAPTURE(BlendFill, name##Polygon10, ShapeKind::Polygon10, type)->Apply(Sizes);               \
    BENCHMARK_CAPTURE(BlendFill, name##Polygon40, ShapeKind::Polygon40, type)->Apply(Sizes);               \
    BENCHMARK_CAPTURE(BlendFill, name##RoundedRectangle, ShapeKind::RoundedRectangle, type)->Apply(Sizes)

GRAVURE_BLEND_SHAPES(Multiply, Multiply);
GRAVURE_BLEND_SHAPES(Screen, Screen);
GRAVURE_BLEND_SHAPES(Overlay, Overlay);
GRAVURE_BLEND_SHAPES(SoftLight, SoftLight);
GRAVURE_BLEND_SHAPES(Saturation, Saturation);

}  // namespace
