// Bitmap fills of a 256 x 256 32-bit source on the fill benchmark's shapes, placed at identity, scaled and
// rotated, in each tile style, aliased and anti-aliased, on a 512 x 512 32-bit destination.
#include <benchmark/benchmark.h>

#include <vector>

#include "support/bench_support.h"
#include "support/shapes.h"

namespace {

using gravure::bench::BenchContext;
using gravure::bench::FillShapes;
using gravure::bench::MakeShapes;
using gravure::bench::ShapeKind;

constexpr int32_t Unit = 65536;  // user units per pixel
constexpr int32_t SourceSize = 256;

// A frame of the source by placement: 0 identity at (100, 100), 1 scaled by 1.6, 2 rotated by atan(1/2)
// and scaled; the default matrix puts y downwards, so the axes are given top-down.
void GetFrame(int64_t placement, PathPoint (&frame)[3]) {
    const PathPoint frames[3][3] = {
        {{100 * Unit, 100 * Unit}, {356 * Unit, 100 * Unit}, {100 * Unit, 356 * Unit}},
        {{100 * Unit, 100 * Unit}, {510 * Unit, 100 * Unit}, {100 * Unit, 510 * Unit}},
        {{128 * Unit, 64 * Unit}, {352 * Unit, 176 * Unit}, {16 * Unit, 288 * Unit}},
    };
    for (int k = 0; k < 3; ++k) frame[k] = frames[placement][k];
}

std::vector<uint32_t> MakeSource() {
    std::vector<uint32_t> texels(size_t{SourceSize} * SourceSize);
    for (int32_t y = 0; y < SourceSize; ++y) {
        for (int32_t x = 0; x < SourceSize; ++x) texels[size_t(y * SourceSize + x)] = uint32_t(x) << 16 | uint32_t(y) << 8 | uint32_t(x ^ y);
    }
    return texels;
}

// The road: the nearest texel, the four texels smoothed, or the nearest texel on four corners whose mapping
// divides per pixel (the frame's parallelogram with its far corner drawn in by a fifth).
enum class Road { Nearest, Smoothed, Perspective };

void BitmapFill(benchmark::State& state, ShapeKind kind, Road road = Road::Nearest) {
    const double size = static_cast<double>(state.range(0));
    const uint32_t tile = static_cast<uint32_t>(state.range(1));
    const int64_t placement = state.range(2);
    const bool antialiased = state.range(3) != 0;
    BenchContext context(512, 512);
    SetAntialiasing(context.get(), antialiased ? 1 : 0);
    const auto shapes = MakeShapes(kind, size, 256);
    const std::vector<double> painted = context.CountPainted(shapes, 0);

    const std::vector<uint32_t> source = MakeSource();
    const BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), SourceSize, SourceSize, 1, 32, 0, 0, 0, 0, 0, 0};
    PathPoint frame[3];
    GetFrame(placement, frame);
    SetBitmapSmoothing(context.get(), road == Road::Smoothed ? 1 : 0);
    if (road == Road::Perspective) {
        const PathPoint far{frame[1].x + (frame[2].x - frame[0].x) * 4 / 5, frame[1].y + (frame[2].y - frame[0].y) * 4 / 5};
        SetPerspectiveBitmapFill(context.get(), &header, source.data(), tile, &frame[0], &frame[1], &far, &frame[2],
                                 0x00808080, nullptr, nullptr, nullptr, nullptr, nullptr);
    } else {
        SetBitmapFill(context.get(), &header, source.data(), tile, &frame[0], &frame[1], &frame[2], 0x00808080, nullptr,
                      nullptr, nullptr, nullptr, nullptr);
    }

    FillShapes(state, context.get(), shapes, painted, 0);
}

void Sizes(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"size", "tile", "frame", "aa"});
    for (int antialiased : {0, 1})
        for (int placement : {0, 1, 2})
            for (int tile : {0, 1, 2, 3})
                for (int size : {32, 256}) bench->Args({size, tile, placement, antialiased});
}

BENCHMARK_CAPTURE(BitmapFill, Rectangle, ShapeKind::Rectangle)->Apply(Sizes);
BENCHMARK_CAPTURE(BitmapFill, Polygon10, ShapeKind::Polygon10)->Apply(Sizes);

// The smoothed and perspective roads: scaled and rotated frames, clamp and repeat, 256-pixel shapes.
void RoadSizes(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"size", "tile", "frame", "aa"});
    for (int antialiased : {0, 1})
        for (int placement : {1, 2})
            for (int tile : {0, 2}) bench->Args({256, tile, placement, antialiased});
}

BENCHMARK_CAPTURE(BitmapFill, SmoothedRectangle, ShapeKind::Rectangle, Road::Smoothed)->Apply(RoadSizes);
BENCHMARK_CAPTURE(BitmapFill, SmoothedPolygon10, ShapeKind::Polygon10, Road::Smoothed)->Apply(RoadSizes);
BENCHMARK_CAPTURE(BitmapFill, PerspectiveRectangle, ShapeKind::Rectangle, Road::Perspective)->Apply(RoadSizes);

}  // namespace
