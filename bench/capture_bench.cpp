// The measuring requests over a 512 x 512 picture: the pixel statistics of random pixels and the luminance
// histogram of a linear graduation, each under a path covering the whole picture.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "support/bench_support.h"

namespace {

using gravure::bench::BenchContext;

constexpr int32_t Side = 512;

void FillRandom(std::vector<uint32_t>& pixels) {
    std::mt19937 random(151);
    for (uint32_t& pixel : pixels) pixel = random();
}

// A square a little larger than the picture, in the default units of 1/65536 pixel.
struct WholePicture {
    PathPoint points[4] = {{-65536, -65536}, {(Side + 1) << 16, -65536}, {(Side + 1) << 16, (Side + 1) << 16},
                           {-65536, (Side + 1) << 16}};
    uint8_t types[4] = {PT_MOVETO, PT_LINETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE};
};

void Statistics(benchmark::State& state) {
    BenchContext context(Side, Side);
    FillRandom(context.pixels());
    const WholePicture path;
    FillStatistics statistics;
    for (auto _ : state) {
        if (GetPathPixelStatistics(context.get(), path.points, path.types, 4, 0, &statistics) != 0) {
            state.SkipWithError("the statistics failed");
            break;
        }
        benchmark::DoNotOptimize(statistics);
    }
    state.counters["pixels/s"] = benchmark::Counter(double(state.iterations()) * Side * Side, benchmark::Counter::kIsRate);
}

// A linear graduation of 256 random colours down the picture, counted by luminance under the whole of it.
void LuminanceHistogram(benchmark::State& state) {
    BenchContext context(Side, Side);
    std::vector<uint32_t> table(3 + 256);
    table[0] = 256;
    std::mt19937 random(151);
    for (size_t i = 3; i < table.size(); ++i) table[i] = random();
    const PathPoint p0{0, 0}, p1{Side << 16, 0}, p2{0, Side << 16};
    SetGraduatedFill(context.get(), 0, reinterpret_cast<const GraduationTable*>(table.data()), &p0, &p1, &p2);
    const WholePicture path;
    ChannelHistogram histogram;
    for (auto _ : state) {
        if (GetPathHistogram(context.get(), path.points, path.types, 4, 0, &histogram, 3) != 0) {
            state.SkipWithError("the histogram failed");
            break;
        }
        benchmark::DoNotOptimize(histogram);
    }
    state.counters["pixels/s"] = benchmark::Counter(double(state.iterations()) * Side * Side, benchmark::Counter::kIsRate);
}

BENCHMARK(Statistics);
BENCHMARK(LuminanceHistogram);

}  // namespace
