// The format converters: rows of 32-bit colours written into an 8-bit paletted and a 16-bit destination
// row, by dither type or layout and span width, reporting pixels per second.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "context/context.h"
#include "raster/format_converters.h"
#include "support/bench_support.h"

namespace {

using gravure::bench::BenchContext;

// The 32-bit colours are already in spanBuffer: the inner routine costs nothing, so only the writer is
// measured.
void LeaveSpanBuffer(gravure::Context&, uint8_t*, int32_t, int32_t, int32_t) {}

void FillSpanBuffer(gravure::Context& context) {
    std::mt19937 random(23);
    for (uint32_t& colour : context.spanBuffer) colour = static_cast<uint32_t>(random());
}

void RunConverter(benchmark::State& state, gravure::Context& context, uint32_t format, uint32_t bytesPerPixel) {
    const auto width = static_cast<int32_t>(state.range(1));
    std::vector<uint8_t> row(static_cast<size_t>(width + 3) * bytesPerPixel);
    double pixels = 0;
    int32_t y = 0;
    int32_t x0 = 0;
    for (auto _ : state) {
        gravure::FormatConverterTable[format](context, row.data(), x0, x0 + width, y);
        benchmark::DoNotOptimize(row.data());
        pixels += width;
        y = (y + 1) & 255;
        x0 = (x0 + 1) & 3;  // every dither phase in turn
    }
    state.counters["pixels/s"] = benchmark::Counter(pixels, benchmark::Counter::kIsRate);
}

void ConvertTo8Bpp(benchmark::State& state) {
    BenchContext bench(8, 8);
    gravure::Context& context = *bench.get();
    SetPalette(bench.get(), GetDefaultPalette(bench.get(), 0));
    SetDitherType(bench.get(), static_cast<uint8_t>(state.range(0)));
    FillSpanBuffer(context);
    context.convertedSpanRoutine = LeaveSpanBuffer;
    RunConverter(state, context, gravure::PixelFormat8BitPaletted, 1);
}

void ConvertTo16Bpp(benchmark::State& state) {
    BenchContext bench(8, 8);
    gravure::Context& context = *bench.get();
    context.pixel16Layout = static_cast<uint32_t>(state.range(0));
    gravure::PrepareDither16Code(context);
    FillSpanBuffer(context);
    context.convertedSpanRoutine = LeaveSpanBuffer;
    RunConverter(state, context, gravure::PixelFormat16Bit, 2);
}

BENCHMARK(ConvertTo8Bpp)->ArgNames({"ditherType", "width"})->ArgsProduct({{0, 2, 4}, {8, 64, 512}});
BENCHMARK(ConvertTo16Bpp)->ArgNames({"layout", "width"})->ArgsProduct({{0, 3}, {8, 64, 512}});

}  // namespace
