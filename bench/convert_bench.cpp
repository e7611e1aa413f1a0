// Bitmap conversion: a 1024 x 1024 32-bit picture to 8, 4 and 1 bits per pixel by each method, reporting
// pixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "gravure/gravure.h"
#include "support/bench_support.h"

namespace {

using gravure::bench::BenchContext;

// Times ConvertBitmap on one cached picture. Each benchmark chooses a depth and a conversion
// palette and passes them to RunConversion, which sets up a small context, selects the palettes,
// sizes the destination and repeats the conversion with the method taken from the benchmark
// argument. The context's own 8 x 8 picture plays no part in the conversion, whose source and
// destination are separate buffers.
constexpr int32_t Side = 1024;

// Smooth ramps with a little noise, the kind of picture diffusion is for.
const std::vector<uint32_t>& Picture() {
    // Built on the first call and shared by all later runs, so generating the noise is never
    // timed.
    static const std::vector<uint32_t> pixels = [] {
        std::vector<uint32_t> p(static_cast<size_t>(Side) * Side);
        std::mt19937 random(5);
        std::uniform_int_distribution<int> noise(-8, 8);
        const auto level = [&](int v) {
            v += noise(random);
            // Noise can push a level to -8 or 263, and the clamp stops it from spilling into the
            // neighbouring channel once shifted.
            return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        };
        for (int32_t y = 0; y < Side; ++y) {
            for (int32_t x = 0; x < Side; ++x) {
                // Each ramp covers 0 to 255 over the picture. Before noise, x = 1000 and y = 24
                // give 250 in the low byte, 6 in the next and 1024 / 8 = 128 in the third.
                p[static_cast<size_t>(y) * Side + x] = level(x / 4) | level(y / 4) << 8 | level((x + y) / 8) << 16;
            }
        }
        return p;
    }();
    return pixels;
}

// Laid out like LOGPALETTE, whose declared entry array has length one, with room for 256 entries.
// The field order and types must stay as they are for the cast in get() to hold.
struct PaletteRecord {
    uint16_t version = 0x300;
    uint16_t count = 0;
    PALETTEENTRY entries[256] = {};
    const LOGPALETTE* get() const { return reinterpret_cast<const LOGPALETTE*>(this); }
};

void RunConversion(benchmark::State& state, uint16_t depth, const LOGPALETTE* conversionPalette) {
    BenchContext bench(8, 8);
    Context* context = bench.get();
    SetPalette(context, GetDefaultPalette(context, 0));
    SetConversionPalette(context, conversionPalette);
    std::vector<uint32_t> source = Picture();
    const BITMAPINFOHEADER sourceHeader = {sizeof(BITMAPINFOHEADER), Side, Side, 1, 32, 0, 0, 0, 0, 0, 0};
    const BITMAPINFOHEADER destinationHeader = {sizeof(BITMAPINFOHEADER), Side, Side, 1, depth, 0, 0, 0, 0, 0, 0};
    // Exact without row padding, since 1024 pixels take 1024, 512 or 128 bytes at 8, 4 and 1 bits,
    // all multiples of four. The whole buffer is 131072 bytes at 1 bit.
    std::vector<uint8_t> destination(static_cast<size_t>(Side) * Side * depth / 8);
    const auto method = static_cast<uint32_t>(state.range(0));
    double pixels = 0;
    for (auto _ : state) {
        if (ConvertBitmap(context, &sourceHeader, source.data(), &destinationHeader, destination.data(), method) != 0) {
            state.SkipWithError(GetErrorText(context));
            break;
        }
        benchmark::DoNotOptimize(destination.data());
        pixels += double{Side} * Side;
    }
    state.counters["pixels/s"] = benchmark::Counter(pixels, benchmark::Counter::kIsRate);
}

void ConvertBitmapTo8Bpp(benchmark::State& state) {
    static const LOGPALETTE* palette = nullptr;
    BenchContext bench(8, 8);
    palette = GetDefaultPalette(bench.get(), 0);
    RunConversion(state, 8, palette);
}

// The normalised arrangement of 16 colours, so the default method runs its level maps.
void ConvertBitmapTo4Bpp(benchmark::State& state) {
    static const PaletteRecord palette = [] {
        PaletteRecord p;
        const uint8_t colours[16][3] = {{0x55, 0x55, 0x55}, {0x80, 0x80, 0x00}, {0x80, 0x00, 0x80}, {0xff, 0x00, 0x00},
                                        {0x00, 0x80, 0x80}, {0x00, 0xff, 0x00}, {0x00, 0x00, 0xff}, {0x00, 0x00, 0x00},
                                        {0xff, 0xff, 0xff}, {0xff, 0xff, 0x00}, {0xff, 0x00, 0xff}, {0xff, 0x80, 0x80},
                                        {0x00, 0xff, 0xff}, {0x80, 0xff, 0x80}, {0x80, 0x80, 0xff}, {0xaa, 0xaa, 0xaa}};
        // The count doubles as the write index, so it ends at 16 and the remaining entries stay
        // zero.
        for (const auto& c : colours) p.entries[p.count++] = {c[0], c[1], c[2], 0};
        return p;
    }();
    RunConversion(state, 4, palette.get());
}

void ConvertBitmapTo1Bpp(benchmark::State& state) { RunConversion(state, 1, nullptr); }

BENCHMARK(ConvertBitmapTo8Bpp)->ArgName("method")->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertBitmapTo4Bpp)->ArgName("method")->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertBitmapTo1Bpp)->ArgName("method")->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

}  // namespace
