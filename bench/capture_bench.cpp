// The measuring requests over a 512 x 512 picture of random pixels: pixel statistics under a path covering
// the whole picture, and the luminance histogram counters over every row of it.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "blend/histogram_counters.h"
#include "context/context.h"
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

// The picture's rows as the colour fill of a span request would give them.
const std::vector<uint32_t>* picture = nullptr;
void CopyPictureRow(gravure::Context&, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    for (int32_t x = firstX; x < endX; ++x) reinterpret_cast<uint32_t*>(row)[x] = (*picture)[y * Side + x];
}

// The counters themselves, run as the span selection runs them: no fill kind paints spans into them yet.
void LuminanceHistogram(benchmark::State& state) {
    BenchContext context(Side, Side);
    std::vector<uint32_t> pixels(Side * Side);
    FillRandom(pixels);
    picture = &pixels;
    gravure::Context& c = *context.get();
    ChannelHistogram histogram{};
    c.histogramBuffer = histogram.counts;
    c.colourGeneratorRoutine = CopyPictureRow;
    for (auto _ : state) {
        for (int32_t y = 0; y < Side; ++y) gravure::HistogramLuminanceSpan(c, nullptr, 0, Side, y);
        benchmark::DoNotOptimize(histogram);
    }
    state.counters["pixels/s"] = benchmark::Counter(double(state.iterations()) * Side * Side, benchmark::Counter::kIsRate);
}

BENCHMARK(Statistics);
BENCHMARK(LuminanceHistogram);

}  // namespace
