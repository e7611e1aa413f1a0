// Linear, radial, conical and square graduations on the fill benchmark's shapes, opaque and faded by a linear graduated
// transparency, aliased and anti-aliased, on a 512 x 512 32-bit destination.
#include <benchmark/benchmark.h>

#include <vector>

#include "support/bench_support.h"
#include "support/shapes.h"

namespace {

using gravure::bench::BenchContext;
using gravure::bench::FillShapes;
using gravure::bench::MakeShapes;
using gravure::bench::ShapeKind;

// Frame coordinates are 16.16 fixed point, so 128 * Unit is 8388608, pixel 128 exactly.
constexpr int32_t Unit = 65536;  // user units per pixel

void GraduatedFill(benchmark::State& state, ShapeKind kind, uint32_t shape) {
    const double size = static_cast<double>(state.range(0));
    const bool antialiased = state.range(1) != 0;
    const bool faded = state.range(2) != 0;
    BenchContext context(512, 512);
    SetAntialiasing(context.get(), antialiased ? 1 : 0);
    context.setColour(0x00336699);
    const auto shapes = MakeShapes(kind, size, 256);
    // The count is taken while the context still holds the flat colour, before the graduation is
    // set. It belongs to this shape list, so the same list has to go to FillShapes below.
    const std::vector<double> painted = context.CountPainted(shapes, 0);

    // Three header words come before the 256 entries, one word each. The entry count goes in the
    // first word before the table is built.
    std::vector<uint32_t> words(3 + 256);
    words[0] = 256;
    auto* table = reinterpret_cast<GraduationTable*>(words.data());
    BuildGraduationTable(context.get(), 0x0000ff, 0xff8000, 0, table);
    uint8_t transparency[256];
    BuildTransparencyTable(context.get(), 0, 255, transparency);
    // A rotated frame over the whole destination; the transparency across it the other way.
    const PathPoint p0{128 * Unit, 128 * Unit}, p1{200 * Unit, 160 * Unit}, p2{96 * Unit, 200 * Unit};
    // The low byte picks the graduation's shape, and fading adds 0x700: a faded conical fill has
    // style 2 | 0x700 = 0x702.
    const uint32_t style = shape | (faded ? 7u << 8 : 0u);
    SetGraduatedFill(context.get(), style, table, &p0, &p1, &p2);
    // The last two points are exchanged, which gives the same frame with its axes swapped.
    if (faded) SetGraduatedTransparency(context.get(), 0, transparency, &p0, &p2, &p1);

    FillShapes(state, context.get(), shapes, painted, 0);
}

void Sizes(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"size", "aa", "faded"});
    // Two fades, two edge modes and four sizes make 16 runs for each capture. The argument order
    // must match state.range(0) to state.range(2) in GraduatedFill.
    for (int faded : {0, 1})
        for (int antialiased : {0, 1})
            for (int size : {8, 32, 128, 256}) bench->Args({size, antialiased, faded});
}

// The last argument is the shape part of the style word: 0 linear, 1 radial, 2 conical, 3 square.
BENCHMARK_CAPTURE(GraduatedFill, LinearRectangle, ShapeKind::Rectangle, 0)->Apply(Sizes);
BENCHMARK_CAPTURE(GraduatedFill, LinearPolygon10, ShapeKind::Polygon10, 0)->Apply(Sizes);
BENCHMARK_CAPTURE(GraduatedFill, RadialRectangle, ShapeKind::Rectangle, 1)->Apply(Sizes);
BENCHMARK_CAPTURE(GraduatedFill, RadialPolygon10, ShapeKind::Polygon10, 1)->Apply(Sizes);
BENCHMARK_CAPTURE(GraduatedFill, ConicalRectangle, ShapeKind::Rectangle, 2)->Apply(Sizes);
BENCHMARK_CAPTURE(GraduatedFill, ConicalPolygon10, ShapeKind::Polygon10, 2)->Apply(Sizes);
BENCHMARK_CAPTURE(GraduatedFill, SquareRectangle, ShapeKind::Rectangle, 3)->Apply(Sizes);
BENCHMARK_CAPTURE(GraduatedFill, SquarePolygon10, ShapeKind::Polygon10, 3)->Apply(Sizes);

}  // namespace
